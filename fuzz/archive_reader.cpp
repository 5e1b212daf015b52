// Feeds arbitrary bytes to the object-list archive reader, which creates the registered list
// classes by name. A malformed archive must fail with one of the archive errors and leak nothing;
// whatever reads must write an archive that reads back and writes the same bytes again. The same
// bytes are also walked value by value, so that every tag's decoder sees them.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "lists/PersistentClasses.h"
#include "lists/VectorLists.h"

using namespace vantor;

namespace {

// Frees what it read, whether or not reading finished.
struct TOwningList : TPersistentObjectList {
    ~TOwningList() override { FreeItems(); }
};

// Reads values by their tags until the data ends or a tag is not a value; floats must survive a
// write and a second read.
void WalkValues(const std::string& archive) {
    std::istringstream in(archive);
    TBinaryReader reader(in);
    try {
        for (;;) {
            switch (reader.PeekTag()) {
            case atListStart: reader.GetListStart(); break;
            case atListEnd: reader.GetListEnd(); break;
            case atInt8:
            case atInt16:
            case atInt32: reader.GetInteger(); break;
            case atFalse:
            case atTrue: reader.GetBoolean(); break;
            case atString:
            case atLongString:
            case atWideString:
            case atUtf8String: reader.GetString(); break;
            case atExtended: {
                const double value = reader.GetFloat();
                std::ostringstream out;
                TBinaryWriter(out).PutFloat(value);
                std::istringstream back(out.str());
                const double again = TBinaryReader(back).GetFloat();
                if (std::bit_cast<std::uint64_t>(again) != std::bit_cast<std::uint64_t>(value) &&
                    !(std::isnan(value) && std::isnan(again)))
                    std::abort();
                break;
            }
            default: return;
            }
        }
    } catch (const EReadError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string archive(reinterpret_cast<const char*>(data), size);
    WalkValues(archive);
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
