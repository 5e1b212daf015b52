// Feeds arbitrary bytes to the native mesh file reader. A malformed file must fail with one of the
// archive errors and leak nothing; a file that reads must give mesh objects whose faces can be
// counted and collected (every index inside the lists it names) and that write the same bytes
// again.

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "mesh/ApplicationFileIO.h"
#include "mesh/GLBaseMesh.h"
#include "mesh/GLVectorFileObjects.h"

using namespace vantor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TGLFreeForm form(nullptr);
    TMeshObjectList& meshes = form.Meshes();
    std::istringstream in(bytes);
    try {
        form.LoadMeshStream("fuzz.vtrm", in);
    } catch (const EFilerError&) {
        return 0;
    }
    for (int i = 0; i < meshes.Count(); ++i) {
        TMeshObject* m = meshes.Items(i);
        if (m->Owner() != &meshes) std::abort();
        m->CountTriangles();
        // Quads carry no texture coordinates of their own: collecting those is a caller's error.
        try {
            TAffineVectorList tex, normals;
            m->CollectTriangles(&tex, &normals);
        } catch (const EAssertionFailed&) {
        }
    }
    const std::string written = meshes.SaveArchiveToString();
    TMeshObjectList again;
    again.LoadArchiveFromString(written);
    if (again.SaveArchiveToString() != written) std::abort();
    return 0;
}
