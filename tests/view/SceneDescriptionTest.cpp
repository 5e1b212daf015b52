// Scenes that vantor-view reads from the engine's own text form.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "materials/GLMaterialLibrary.h"
#include "mesh/GLBaseMesh.h"
#include "platform/FormWriter.h"
#include "scene/Camera.h"
#include "support/TempPath.h"
#include "view/SceneDescription.h"

using namespace vantor;

namespace {

// The example is found through the source folder, not the working folder, so the test passes
// whichever folder it runs from.
const std::string kExample = std::string(VANTOR_SOURCE_DIR) + "/examples/scene.form";

// Returns null both when no component has that name and when it has another class, so the null
// checks that follow catch either case.
template <class T> T* Find(TComponent& root, const std::string& name) {
    return dynamic_cast<T*>(root.FindComponent(name));
}

class SceneDescriptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the current test, and TempPath adds the process id, so tests
        // and concurrent runs never share files.
        dir = test::TempPath(std::string("scene-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    // TearDown also runs after a failed assertion, so the folder is removed either way.
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (dir / name).string();
        // Binary mode writes the text byte for byte. The temporary stream closes at the end of the
        // statement, so the file is complete before the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::filesystem::path dir;
    // Read scenes are owned by this component; the bad-description test checks that a failed read
    // leaves it with no components.
    TComponent owner{nullptr};
};

TEST_F(SceneDescriptionTest, TheExampleSceneComesWithItsCameraMaterialsAndMeshFile) {
    ASSERT_TRUE(IsSceneDescription(kExample));
    TComponent* root = ReadSceneDescription(kExample, &owner);
    TGLCamera* camera = FirstCamera(root);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->Name(), "Camera");
    ASSERT_NE(camera->TargetObject(), nullptr);
    EXPECT_EQ(camera->TargetObject()->Name(), "Centre");
    auto* library = Find<TGLMaterialLibrary>(*root, "Materials");
    ASSERT_NE(library, nullptr);
    EXPECT_NE(library->Materials()->ItemByName("Brass"), nullptr);

    // The mesh file is read from beside the description, not from the working folder.
    auto* pyramid = Find<TGLFreeForm>(*root, "Pyramid");
    ASSERT_NE(pyramid, nullptr);
    ASSERT_EQ(pyramid->Meshes().Count(), 1);
    EXPECT_EQ(pyramid->Meshes().Items(0)->CountTriangles(), 6);
    // FileName ends up as the description's folder joined with the relative name given in the
    // text.
    EXPECT_EQ(pyramid->FileName(), std::string(VANTOR_SOURCE_DIR) + "/examples/pyramid.obj");

    // What the form writer makes of it reads back into the same scene.
    const std::string written = WriteComponent(root);
    EXPECT_NE(written.find("FileName = '"), std::string::npos);
    TComponent again(nullptr);
    // The copy is read into its own owner and written again; identical text means the round trip
    // kept everything the writer records.
    TComponent* copy = ReadSceneDescription(Write("copy.form", written), &again);
    EXPECT_EQ(WriteComponent(copy), written);
}

TEST_F(SceneDescriptionTest, AFreeFormLoadsItsFileOnceTheFormIsReadWithTheLibraryItNames) {
    // The material file and material names here are the ones the library is expected to pick up
    // once the form is read.
    Write("quad.obj", "mtllib quad.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl Red\nf 1 2 3\n");
    Write("quad.mtl", "newmtl Red\nKd 1 0 0\n");
    // The library is named before it exists in the text, and the file before the library.
    const std::string path = Write("scene.form", R"(object Root: TComponent
  object Scene: TVantor
    object Mesh: TGLFreeForm
      FileName = 'quad.obj'
      MaterialLibrary = Library
    end
  end
  object Library: TGLMaterialLibrary
  end
end
)");
    // The relative names quad.obj and quad.mtl resolve beside scene.form in the test's folder.
    TComponent* root = ReadSceneDescription(path, &owner);
    EXPECT_EQ(Find<TGLFreeForm>(*root, "Mesh")->Meshes().Count(), 1);
    EXPECT_NE(Find<TGLMaterialLibrary>(*root, "Library")->Materials()->ItemByName("Red"), nullptr);
}

TEST_F(SceneDescriptionTest, ABadDescriptionRaisesNamingTheFileAndLeavesNothing) {
    const struct {
        const char* name;
        const char* text;
        const char* expected;
    } rows[] = {
        {"missing-mesh.form", "object Root: TComponent\n  object Scene: TVantor\n    object Mesh: TGLFreeForm\n"
                              "      FileName = 'nowhere.obj'\n    end\n  end\nend\n",
         "nowhere.obj"},
        {"bad-syntax.form", "object Root: TComponent\n  Tag = \n", "Value expected"},
        {"unknown-class.form", "object Root: TNoSuchThing\nend\n", "TNoSuchThing"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = Write(row.name, row.text);
        try {
            ReadSceneDescription(path, &owner);
            // Reached only when the read returned without throwing.
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            // The message must hold the full path and the row's fragment: the missing mesh file's
            // name, the parser's complaint, or the unknown class name.
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(row.expected), std::string::npos) << e.what();
        }
        // Checked after every row, so a partial tree left behind by any one failure shows up at
        // that row.
        EXPECT_EQ(owner.ComponentCount(), 0);
    }
    EXPECT_THROW(ReadSceneDescription((dir / "absent.form").string(), &owner), Exception);
}

TEST_F(SceneDescriptionTest, OnlyTextsThatStartWithAnObjectAreDescriptions) {
    const struct {
        const char* name;
        const char* text;
        bool scene;
    } rows[] = {{"a.form", "object A: TComponent\nend\n", true},
                {"indented.txt", "\xEF\xBB\xBF  \n object A: TComponent\nend\n", true},
                {"a.obj", "o object\nv 0 0 0\n", false},
                {"objects.obj", "objects\n", false},
                {"empty.form", "", false}};
    // A text still counts when it opens with three non-ASCII bytes, a line of spaces and an
    // indented object line. "o object" and "objects" do not count, and neither does an empty file.
    for (const auto& row : rows) EXPECT_EQ(IsSceneDescription(Write(row.name, row.text)), row.scene) << row.name;
    // A missing file gives false here rather than the exception that ReadSceneDescription throws
    // for the same kind of path.
    EXPECT_FALSE(IsSceneDescription((dir / "absent.form").string()));
}

} // namespace
