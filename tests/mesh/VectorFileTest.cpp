#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "mesh/ApplicationFileIO.h"
#include "mesh/GLVectorFileObjects.h"

using namespace vantor;

namespace {

class TReadOnlyFile : public TVectorFile {
public:
    using TVectorFile::TVectorFile;
    const char* ClassName() const override { return "TReadOnlyFile"; }
    void LoadFromStream(std::istream&) override {}
};

} // namespace

TEST(VectorFileTest, FormatsByExtension) {
    EXPECT_EQ(FindFormatForFile("/tmp/a.VTRM").FormatDescription, "Vantor Mesh");
    try {
        FindFormatForFile("model.abc");
        FAIL();
    } catch (const EInvalidVectorFile& e) {
        EXPECT_STREQ(e.what(), "Unknown file extension (abc), maybe you forgot to add the support unit to your "
                               "uses? (GLFileABC?)");
    }
    RegisterMeshFormat("Abc", "first", &CreateVectorFile<TReadOnlyFile>);
    RegisterMeshFormat("abc", "second", &CreateVectorFile<TReadOnlyFile>);
    EXPECT_EQ(FindFormatForFile("model.abc").FormatDescription, "second");

    TMeshObjectList meshes;
    const auto file = FindFormatForFile("x.abc").FileClass(&meshes);
    EXPECT_FALSE(file->FileCapabilities().Contains(dfcWrite));
    std::ostringstream out;
    try {
        file->SaveToStream(out);
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("Export for TReadOnlyFile to "), std::string::npos) << e.what();
    }
}

TEST(VectorFileTest, NativeFileRoundTripAndMissingFile) {
    const std::string name = (std::filesystem::temp_directory_path() / "vantor_mesh_test.vtrm").string();
    TMeshObjectList meshes;
    TMeshObject* m = TMeshObject::CreateInList(&meshes);
    m->SetMode(mlFaceGroups);
    for (int i = 0; i < 3; ++i) m->Vertices().Add(float(i), 1, 0);
    TFGVertexIndexList::CreateInList(&m->FaceGroups())->VertexIndices().Add3(0, 1, 2);
    const auto writer = FindFormatForFile(name).FileClass(&meshes);
    writer->SaveToFile(name);
    EXPECT_EQ(writer->ResourceName(), "vantor_mesh_test.vtrm");

    TMeshObjectList loaded;
    FindFormatForFile(name).FileClass(&loaded)->LoadFromFile(name);
    EXPECT_EQ(loaded.SaveArchiveToString(), meshes.SaveArchiveToString());
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.Items(0)->CountTriangles(), 1);
    std::filesystem::remove(name);

    try {
        FindFormatForFile(name).FileClass(&loaded)->LoadFromFile(name);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()), "File not found: \"" + name + "\"");
    }
}
