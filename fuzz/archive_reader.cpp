// Feeds arbitrary bytes to the object-list archive reader, which creates the registered list
// classes by name. A malformed archive must fail with one of the archive errors and leak nothing;
// whatever reads must write an archive that reads back and writes the same bytes again.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "lists/PersistentClasses.h"
#include "lists/VectorLists.h"

using namespace vantor;

namespace {

// Frees what it read, whether or not reading finished.
struct TOwningList : TPersistentObjectList {
    ~TOwningList() override { FreeItems(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string archive(reinterpret_cast<const char*>(data), size);
    TOwningList list;
    try {
        list.LoadArchiveFromString(archive);
    } catch (const EFilerError&) {
        return 0;  // EReadError, EFilerException, EInvalidFileSignature, EClassNotFound
    }
    const std::string written = list.SaveArchiveToString();
    TOwningList again;
    again.LoadArchiveFromString(written);
    if (again.SaveArchiveToString() != written) std::abort();
    return 0;
}
