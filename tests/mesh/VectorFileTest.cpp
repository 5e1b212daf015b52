/*
 * Checks the mesh file layer: finding a format by file extension, registering formats and their
 * classes, the rule that a file's owner be a mesh, and a save and reload of the native format
 * through a temporary file. TReadOnlyFile serves as a test format whose load does nothing and
 * which never overrides saving. The last test feeds a crafted vertex count to a native-format load
 * and expects a filer error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "mesh/ApplicationFileIO.h"
#include "mesh/GLBaseMesh.h"
#include "support/AddressSpaceLimit.h"
#include "support/TempPath.h"

using namespace vantor;

namespace {

// With no save override, this class lacks write capability, so saving raises an assertion that
// names it.
class TReadOnlyFile : public TVectorFile {
public:
    VANTOR_CLASS(TReadOnlyFile)
    using TVectorFile::TVectorFile;
    void LoadFromStream(std::istream&) override {}
};

const TClassInfo& TReadOnlyFile::StaticClass() {
    // The class info is built once, on first use, as a function-local static.
    static const TClassInfo info = DefineVectorFileClass<TReadOnlyFile, TVectorFile>("TReadOnlyFile");
    return info;
}

} // namespace

TEST(VectorFileTest, FormatsByExtension) {
    // The uppercase extension still finds the native format, so matching ignores case.
    EXPECT_EQ(FindFormatForFile("/tmp/a.VTRM").FormatDescription, "Vantor Mesh");
    try {
        FindFormatForFile("model.abc");
        FAIL();
    } catch (const EInvalidVectorFile& e) {
        EXPECT_STREQ(e.what(), "Unknown file extension (abc), maybe you forgot to add the support unit to your "
                               "uses? (GLFileABC?)");
    }
    // The class cannot be found by name before its format is registered.
    EXPECT_EQ(GetClass("TReadOnlyFile"), nullptr);
    RegisterMeshFormat("Abc", "first", TReadOnlyFile::StaticClass());
    RegisterMeshFormat("abc", "second", TReadOnlyFile::StaticClass());
    // A later registration of the same extension in different case replaces the earlier one.
    EXPECT_EQ(FindFormatForFile("model.abc").FormatDescription, "second");
    // Registering a format registers its file class by name, the native one included.
    EXPECT_EQ(GetClass("TReadOnlyFile"), &TReadOnlyFile::StaticClass());
    EXPECT_EQ(GetClass("TGLVTRMVectorFile"), &TGLVTRMVectorFile::StaticClass());

    TGLFreeForm mesh(nullptr);
    // The new file is owned by the mesh and works on that mesh's own mesh list.
    const auto file = FindFormatForFile("x.abc").NewFile(&mesh);
    EXPECT_EQ(file->Owner(), &mesh);
    EXPECT_EQ(&file->Meshes(), &mesh.Meshes());
    EXPECT_FALSE(file->FileCapabilities().Contains(dfcWrite));
    std::ostringstream out;
    try {
        file->SaveToStream(out);
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("Export for TReadOnlyFile to "), std::string::npos) << e.what();
    }
}

TEST(VectorFileTest, OwnerMustBeAMesh) {
    TComponent notAMesh(nullptr);
    // Both a component that is not a mesh and a null owner must fail construction.
    for (TComponent* owner : {&notAMesh, static_cast<TComponent*>(nullptr)}) {
        try {
            TGLVTRMVectorFile file(owner);
            ADD_FAILURE() << "no error";
        } catch (const EAssertionFailed& e) {
            // The assertion carries the vector file objects unit as its origin.
            EXPECT_EQ(e.Unit(), kVectorFileObjectsUnit);
        }
    }
}

TEST(VectorFileTest, NativeFileRoundTripAndMissingFile) {
    const std::filesystem::path path = test::TempPath("mesh_test.vtrm");
    const std::string name = path.string();
    TGLFreeForm source(nullptr);
    TMeshObject* m = TMeshObject::CreateInList(&source.Meshes());
    m->SetMode(mlFaceGroups);
    for (int i = 0; i < 3; ++i) m->Vertices().Add(float(i), 1, 0);
    TFGVertexIndexList::CreateInList(&m->FaceGroups())->VertexIndices().Add3(0, 1, 2);
    const auto writer = FindFormatForFile(name).NewFile(&source);
    writer->SaveToFile(name);
    // The resource name keeps only the file name, without its directory.
    EXPECT_EQ(writer->ResourceName(), path.filename().string());

    TGLFreeForm loaded(nullptr);
    FindFormatForFile(name).NewFile(&loaded)->LoadFromFile(name);
    // Equal archives show the reloaded mesh matches the source exactly.
    EXPECT_EQ(loaded.Meshes().SaveArchiveToString(), source.Meshes().SaveArchiveToString());
    ASSERT_EQ(loaded.Meshes().Count(), 1);
    EXPECT_EQ(loaded.Meshes().Items(0)->CountTriangles(), 1);
    std::filesystem::remove(name);

    try {
        FindFormatForFile(name).NewFile(&loaded)->LoadFromFile(name);
        FAIL();
    } catch (const EFOpenError& e) {
        // A missing file raises an open error that quotes the full path.
        EXPECT_EQ(std::string(e.what()), "File not found: \"" + name + "\"");
    }
}

// A mesh file whose vertex list claims 2^31 - 1 vertices, with a dozen bytes behind the claim:
// refused when the data runs out, having allocated no more than the data that was there.
TEST(VectorFileTest, HostileVertexCountIsRefusedBeforeAllocating) {
    TGLFreeForm source(nullptr);
    TMeshObject::CreateInList(&source.Meshes())->Vertices().Add(1, 2, 3);
    std::string file = source.Meshes().SaveArchiveToString();
    // The vertex list: version 0, count 1, item size 12, then its 12 bytes.
    const std::string list = std::string("\x02\x00\x02\x01\x02\x0C", 6);
    const std::size_t at = file.find(list);
    ASSERT_NE(at, std::string::npos);
    file = file.substr(0, at) + std::string("\x02\x00\x04\xFF\xFF\xFF\x7F\x02\x0C", 9) +
           file.substr(at + list.size(), 12);
    // The load runs inside the helper with EFilerError as the expected refusal.
    vantor::test::ExpectRefusedWithinAddressSpace<EFilerError>([&] {
        TGLFreeForm loaded(nullptr);
        std::istringstream in(file);
        FindFormatForFile("hostile.vtrm").NewFile(&loaded)->LoadFromStream(in);
    });
}

