// Mesh files of other programs read into free forms through the mesh file registry, and OBJ and
// STL files written from them.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/importerdesc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "materials/GLMaterialLibrary.h"
#include "materials/GLTextureImage.h"
#include "math/VectorGeometry.h"
#include "mesh/GLBaseMesh.h"
#include "mesh/GLFileAssimp.h"
#include "mesh/GLVectorFileObjects.h"
#include "platform/Graphics.h"
#include "support/TempPath.h"

using namespace vantor;

namespace {

// Gives each test a folder of its own under the temporary path and one free form, mesh, that every
// load in the test replaces or adds to.
class ImportedMeshFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name in the folder keeps tests from sharing files.
        dir = test::TempPath(std::string("import-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    // The whole folder goes, with every file a test wrote or saved.
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = (dir / name).string();
        // Binary mode keeps bytes such as STL records as given, and the temporary stream is closed
        // at the end of the statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    struct Counts {
        int meshes = 0, vertices = 0, triangles = 0;
    };
    // Sums vertices and triangles over every mesh object; a mesh of points or lines adds vertices
    // but no triangles.
    Counts CountsOf(const TGLBaseMesh& mesh) {
        Counts c;
        c.meshes = mesh.Meshes().Count();
        for (int i = 0; i < c.meshes; ++i) {
            c.vertices += mesh.Meshes().Items(i)->Vertices().Count();
            c.triangles += mesh.Meshes().Items(i)->CountTriangles();
        }
        return c;
    }

    std::filesystem::path dir;
    TGLFreeForm mesh{nullptr};
};

// Four corners, one texture coordinate each and one shared normal, with material Red from
// quad.mtl; the single quad face is expected to load as 2 triangles.
const char* const kQuadObj =
    "mtllib quad.mtl\n"
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "vn 0 0 1\n"
    "usemtl Red\n"
    "f 1/1/1 2/2/1 3/3/1 4/4/1\n";

// One triangle, moved 5 along z by its node.
const char* const kTranslatedTriangleGltf =
    R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
         "nodes":[{"mesh":0,"translation":[0,0,5]}],
         "meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],
         "buffers":[{"byteLength":44,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAABAAIAAAA="}],
         "bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6}],
         "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",
                       "min":[0,0,0],"max":[1,1,0]},
                      {"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}]})";

// Builds a binary STL: an 80 byte header of spaces, the declared facet count as 4 bytes in host
// byte order, then written records of 50 bytes each. The declared and written counts may differ to
// make files that claim more than they hold; BinaryStl(2, 2) is 84 + 2 * 50 = 184 bytes.
std::string BinaryStl(std::uint32_t declared, int written) {
    std::string s(80, ' ');
    s.append(reinterpret_cast<const char*>(&declared), 4);
    // One normal and three corners, the same for every record.
    const float facet[12] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (int i = 0; i < written; ++i) {
        s.append(reinterpret_cast<const char*>(facet), sizeof facet);
        // The two byte attribute field that ends each record.
        s.append(2, '\0');
    }
    return s;
}

} // namespace

TEST_F(ImportedMeshFileTest, EachFormatLoadsItsTriangles) {
    Write("quad.mtl", "newmtl Red\nKd 1 0 0\n");
    struct Row {
        const char* file;
        std::string bytes;
        int vertices, triangles;
    };
    // binary.STL holds two identical facets, whose corners are expected to be shared, hence 3
    // vertices for 2 triangles.
    const Row rows[] = {
        {"quad.obj", kQuadObj, 4, 2},
        {"facet.stl",
         "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
         "endloop\nendfacet\nendsolid t\n",
         3, 1},
        {"binary.STL", BinaryStl(2, 2), 3, 2},
        {"tetra.ply",
         "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
         "property float z\nelement face 4\nproperty list uchar int vertex_indices\nend_header\n"
         "0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n",
         4, 4},
        {"triangle.gltf", kTranslatedTriangleGltf,
         3, 1},
        // Formats beyond the first five, registered from what Assimp reads.
        {"tetra.off", "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n", 4, 4},
        {"quad.x",
         "xof 0303txt 0032\nMesh {\n4;\n0;0;0;,\n1;0;0;,\n1;1;0;,\n0;1;0;;\n1;\n4;0,1,2,3;;\n}\n", 4, 2},
    };
    // The same form is loaded again for each row; each load replaces the previous meshes, so one
    // mesh object is expected every time.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        mesh.LoadMeshFile(Write(row.file, row.bytes));
        const Counts c = CountsOf(mesh);
        EXPECT_EQ(c.meshes, 1);
        EXPECT_EQ(c.vertices, row.vertices);
        EXPECT_EQ(c.triangles, row.triangles);
        const TMeshObject& m = *mesh.Meshes().Items(0);
        // Every format, including those without normals in the file, must give one normal per
        // vertex.
        EXPECT_EQ(m.Normals().Count(), m.Vertices().Count());
    }
}

TEST_F(ImportedMeshFileTest, NodeTransformationsAreApplied) {
    mesh.LoadMeshFile(Write("triangle.gltf", kTranslatedTriangleGltf));
    // The node's translation of 5 along z is added to the triangle's z of 0.
    EXPECT_EQ(mesh.Meshes().Items(0)->Vertices()[1].z, 5);
}

TEST_F(ImportedMeshFileTest, ObjKeepsTextureCoordinatesNormalsAndMaterials) {
    Write("quad.mtl", "newmtl Red\nKd 1 0 0\n");
    const std::string path = Write("quad.obj", kQuadObj);
    // The library lives on the stack here and is detached from the form before the inverted load.
    TGLMaterialLibrary library(nullptr);
    mesh.SetMaterialLibrary(&library);
    mesh.LoadMeshFile(path);
    const TMeshObject& m = *mesh.Meshes().Items(0);
    ASSERT_EQ(m.TexCoords().Count(), 4);
    for (int i = 0; i < 4; ++i) {
        // Each corner keeps its own texture coordinate: (0,0) (1,0) (1,1) (0,1) at x, y.
        EXPECT_EQ(m.TexCoords()[i].x, m.Vertices()[i].x);
        EXPECT_EQ(m.TexCoords()[i].y, m.Vertices()[i].y);
        EXPECT_EQ(m.Normals()[i].z, 1);
    }
    ASSERT_EQ(m.FaceGroups().Count(), 1);
    // The face group keeps the OBJ's usemtl name.
    EXPECT_EQ(m.FaceGroups().Items(0)->MaterialName(), "Red");
    TGLLibMaterial* red = library.Materials()->ItemByName("Red");
    ASSERT_NE(red, nullptr);
    const TVec4 diffuse = red->Material()->FrontProperties()->Diffuse()->Color();
    EXPECT_EQ(diffuse.x, 1);
    EXPECT_EQ(diffuse.y, 0);
    EXPECT_EQ(library.Materials()->Count(), 1 + 1);  // and Assimp's default material
    // Loading again adds no second "Red".
    mesh.LoadMeshFile(path);
    EXPECT_EQ(library.Materials()->Count(), 2);
    // The last load needs no materials, so the library is detached before it.
    mesh.SetMaterialLibrary(nullptr);

    // Inverted normals are turned round.
    mesh.SetNormalsOrientation(mnoInvert);
    mesh.LoadMeshFile(path);
    // The file's normal of z = 1 comes back as -1.
    EXPECT_EQ(mesh.Meshes().Items(0)->Normals()[0].z, -1);
}

namespace {

// A 2 x 1 picture: blue then red (B, G, R order).
const std::uint8_t kTwoPixels[6] = {255, 0, 0, 0, 0, 255};

// Makes a 2 by 1 image and writes kTwoPixels into its only row, to be saved as PNG by the callers.
std::unique_ptr<TPngImage> TwoPixelPng() {
    auto png = std::make_unique<TPngImage>();
    png->SetSize(2, 1);
    std::memcpy(png->ScanLine(0), kTwoPixels, sizeof kTwoPixels);
    return png;
}

// Whether the library material of that name shows a texture of the two pixels.
::testing::AssertionResult ShowsTheTwoPixels(const TGLMaterialLibrary& library, const std::string& name) {
    // Each check returns a failure with its own reason, in order: no material, no enabled texture,
    // no 2 by 1 bitmap, other bytes.
    const TGLLibMaterial* item = library.Materials()->ItemByName(name);
    if (!item) return ::testing::AssertionFailure() << "no material " << name;
    const TGLTexture& texture = *item->Material()->Texture();
    if (!item->Material()->HasTexture() || texture.Disabled()) return ::testing::AssertionFailure() << "no texture";
    const auto* image = dynamic_cast<const TGLPictureImage*>(texture.Image());
    const auto* bitmap = image ? dynamic_cast<const TBitmap*>(image->Picture()->Graphic()) : nullptr;
    if (!bitmap || bitmap->Width() != 2 || bitmap->Height() != 1)
        return ::testing::AssertionFailure() << "no 2 x 1 picture";
    if (std::memcmp(bitmap->ScanLine(0), kTwoPixels, sizeof kTwoPixels) != 0)
        return ::testing::AssertionFailure() << "other pixels";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_F(ImportedMeshFileTest, MaterialTexturesAreReadFromTheModelsFolder) {
    std::filesystem::create_directories(dir / "maps");
    TwoPixelPng()->SaveToFile((dir / "maps" / "two.png").string());
    // The texture path uses a backslash and is relative to the model's folder; the picture sits in
    // the maps folder beside the model.
    Write("quad.mtl", "newmtl Red\nKd 1 0 0\nmap_Kd maps\\two.png\n");
    const std::string path = Write("quad.obj", kQuadObj);

    TGLMaterialLibrary library(nullptr);
    mesh.SetMaterialLibrary(&library);
    mesh.LoadMeshFile(path);
    EXPECT_TRUE(ShowsTheTwoPixels(library, "Red"));
    // The default material names no texture and gets none.
    EXPECT_EQ(library.Materials()->Count(), 2);
    // Finds whichever of the two materials is not Red, since their order is not checked.
    const int other = library.Materials()->Items(0)->Name() == "Red" ? 1 : 0;
    EXPECT_TRUE(library.Materials()->Items(other)->Material()->Texture()->Disabled());
}

namespace {

// A binary glTF of one textured triangle whose picture (png, as it stands) is held in the file.
std::string TexturedTriangleGlb(const std::string& png) {
    // The binary chunk holds 9 floats of positions (36 bytes), then 6 floats of texture
    // coordinates (24 bytes), so the picture starts at 36 + 24 = 60, the offsets the JSON below
    // names.
    std::string bin;
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float texCoords[6] = {0, 0, 1, 0, 0, 1};
    bin.append(reinterpret_cast<const char*>(positions), sizeof positions);
    bin.append(reinterpret_cast<const char*>(texCoords), sizeof texCoords);
    bin += png;
    // Chunks are padded to a multiple of 4 bytes, with zeros for the binary one: 60 bytes plus a
    // 67 byte picture, 127, become 128.
    bin.resize((bin.size() + 3) / 4 * 4, '\0');
    std::string json =
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
            "meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1},"material":0}]}],
            "materials":[{"name":"Painted","pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],
            "textures":[{"source":0}],"images":[{"bufferView":2,"mimeType":"image/png"}],
            "buffers":[{"byteLength":)" + std::to_string(bin.size()) + R"(}],
            "bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":24},
                           {"buffer":0,"byteOffset":60,"byteLength":)" + std::to_string(png.size()) + R"(}],
            "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},
                         {"bufferView":1,"componentType":5126,"count":3,"type":"VEC2"}]})";
    // The JSON chunk is padded with spaces instead.
    json.resize((json.size() + 3) / 4 * 4, ' ');
    std::string glb;
    const auto word = [&glb](std::uint32_t value) { glb.append(reinterpret_cast<const char*>(&value), 4); };
    glb += "glTF";
    word(2);
    // The total length counts the 12 byte header, each chunk's 8 byte header and both padded
    // chunks.
    word(std::uint32_t(12 + 8 + json.size() + 8 + bin.size()));
    word(std::uint32_t(json.size()));
    glb += "JSON" + json;
    word(std::uint32_t(bin.size()));
    // Building the tag from 4 characters keeps its trailing NUL, which a plain literal would end
    // before.
    glb += std::string("BIN\0", 4) + bin;
    return glb;
}

} // namespace

TEST_F(ImportedMeshFileTest, TexturesHeldInTheFileAreShown) {
    std::ostringstream pngBytes;
    TwoPixelPng()->SaveToStream(pngBytes);

    TGLMaterialLibrary library(nullptr);
    mesh.SetMaterialLibrary(&library);
    mesh.LoadMeshFile(Write("painted.glb", TexturedTriangleGlb(pngBytes.str())));
    EXPECT_TRUE(ShowsTheTwoPixels(library, "Painted"));

    // A picture in the file that cannot be read is reported as a missing file's would be.
    TGLFreeForm other(nullptr);
    TGLMaterialLibrary otherLibrary(nullptr);
    other.SetMaterialLibrary(&otherLibrary);
    try {
        // The picture bytes begin like a PNG but cannot be read; the load must fail with the file
        // and the texture index in the message.
        other.LoadMeshFile(Write("broken.glb", TexturedTriangleGlb("\x89PNG not really")));
        FAIL() << "no error";
    } catch (const EInvalidVectorFile& e) {
        EXPECT_NE(std::string(e.what()).find("broken.glb: texture *0"), std::string::npos) << e.what();
    }
    // The failed load adds no material to the library.
    EXPECT_EQ(otherLibrary.Materials()->Count(), 0);
}

TEST_F(ImportedMeshFileTest, AMissingTextureIsAnErrorUnlessIgnored) {
    Write("quad.mtl", "newmtl Red\nKd 1 0 0\nmap_Kd gone.png\n");
    const std::string path = Write("quad.obj", kQuadObj);
    TGLMaterialLibrary library(nullptr);
    mesh.SetMaterialLibrary(&library);
    try {
        mesh.LoadMeshFile(path);
        FAIL() << "no error";
    } catch (const EInvalidVectorFile& e) {
        // The message holds the full path where the texture was looked for, in the model's folder.
        EXPECT_NE(std::string(e.what()).find((dir / "gone.png").string()), std::string::npos) << e.what();
    }
    // Nothing was added.
    EXPECT_EQ(mesh.Meshes().Count(), 0);
    EXPECT_EQ(library.Materials()->Count(), 0);

    // With missing textures ignored, the same file loads: Red keeps its diffuse colour and gets a
    // disabled texture.
    mesh.SetIgnoreMissingTextures(true);
    mesh.LoadMeshFile(path);
    EXPECT_EQ(CountsOf(mesh).triangles, 2);
    TGLLibMaterial* red = library.Materials()->ItemByName("Red");
    ASSERT_NE(red, nullptr);
    EXPECT_TRUE(red->Material()->Texture()->Disabled());
    EXPECT_EQ(red->Material()->FrontProperties()->Diffuse()->Color().x, 1);
}

TEST_F(ImportedMeshFileTest, PointsAndLinesBecomeFaceGroupsOfTheirOwn) {
    // One face over corners 1 to 3, a polyline through the same three corners, and two points at
    // corners 4 and 5.
    const std::string path = Write("mixed.obj",
                                   "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 5 5 5\nv -2 0 0\n"
                                   "f 1 2 3\nl 1 2 3\np 4 5\n");
    mesh.LoadMeshFile(path);
    struct Group {
        TFacePrimitive mode;
        int indices;
    };
    std::vector<Group> groups;
    for (int i = 0; i < mesh.Meshes().Count(); ++i) {
        const TMeshObject& m = *mesh.Meshes().Items(i);
        // Each kind of primitive is expected in a mesh object of its own, with exactly one face
        // group.
        ASSERT_EQ(m.FaceGroups().Count(), 1);
        const auto* g = dynamic_cast<const TFGVertexIndexList*>(m.FaceGroups().Items(0));
        ASSERT_NE(g, nullptr);
        // Every index must lie within that mesh object's own lists.
        ASSERT_TRUE(g->IndicesWithin(m));
        groups.push_back({g->Mode(), g->VertexIndices().Count()});
    }
    // Sorting by mode makes the checks independent of the order of the mesh objects; the
    // expectations rely on fpTriangles, fpPoints and fpLines comparing in that order.
    std::sort(groups.begin(), groups.end(), [](Group a, Group b) { return a.mode < b.mode; });
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].mode, fpTriangles);
    EXPECT_EQ(groups[0].indices, 3);
    EXPECT_EQ(groups[1].mode, fpPoints);
    EXPECT_EQ(groups[1].indices, 2);
    EXPECT_EQ(groups[2].mode, fpLines);
    EXPECT_EQ(groups[2].indices, 4);  // the polyline as two segments
    // Only the face counts as triangles; the points still count in the bounds.
    EXPECT_EQ(CountsOf(mesh).triangles, 1);
    TVec3 lo, hi;
    // The bounds include the point corners: x = -2 from corner 5 and z = 5 from corner 4.
    mesh.MeshBounds(lo, hi);
    EXPECT_EQ(lo.x, -2);
    EXPECT_EQ(hi.z, 5);

    // The native file keeps the modes.
    const std::string native = (dir / "mixed.vtrm").string();
    // The native file must keep the point and line groups exactly, archive for archive.
    mesh.SaveMeshFile(native);
    TGLFreeForm loaded(nullptr);
    loaded.LoadMeshFile(native);
    EXPECT_EQ(loaded.Meshes().SaveArchiveToString(), mesh.Meshes().SaveArchiveToString());

    // Files of points alone load, also those that list vertices and no faces at all.
    struct Cloud {
        const char *file, *bytes;
    };
    // The OBJ lists points; the PLY has no face element at all, yet both give one point group of 2
    // indices.
    for (const Cloud& c : {Cloud{"cloud.obj", "v 0 0 0\nv 1 2 3\np 1 2\n"},
                           Cloud{"cloud.ply", "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\n"
                                              "property float y\nproperty float z\nend_header\n0 0 0\n1 2 3\n"}}) {
        mesh.LoadMeshFile(Write(c.file, c.bytes));
        ASSERT_EQ(mesh.Meshes().Count(), 1) << c.file;
        EXPECT_EQ(mesh.Meshes().Items(0)->Vertices().Count(), 2) << c.file;
        const auto* g = dynamic_cast<const TFGVertexIndexList*>(mesh.Meshes().Items(0)->FaceGroups().Items(0));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->Mode(), fpPoints) << c.file;
        EXPECT_EQ(g->VertexIndices().Count(), 2) << c.file;
    }
}

TEST_F(ImportedMeshFileTest, UnreadableFilesRaiseAnErrorNamingTheFile) {
    // A successful load first, so each failing row starts from a form that holds a mesh.
    mesh.LoadMeshFile(Write("good.stl", BinaryStl(1, 1)));
    struct Row {
        const char* file;
        std::string bytes;
    };
    // Each row is unreadable in its own way: an STL declaring a million records but holding 3, a
    // GLB header followed by filler, an empty PLY, cut off XML, an OFF with no counts, counts far
    // past the data, and a glTF whose buffer file does not exist.
    const Row rows[] = {
        {"short.stl", BinaryStl(1000000, 3)},
        {"garbage.glb", std::string("glTF\x02\0\0\0\xff\xff\xff\x7f", 12) + std::string(40, 'x')},
        {"empty.ply", ""},
        {"not-xml.dae", "<COLLADA><library_geometries"},
        {"empty.off", "OFF\n"},
        // Counts far beyond what the file holds: refused at once rather than read for billions of items.
        {"huge-counts.off", "OFF\n3535352358 6 0\n-0.5 -0.5 0.5\n0.5 -0.5 0.5\n4 0 1 3 2\n"},
        {"missing-buffer.gltf",
         R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":12,"uri":"nowhere.bin"}],
             "bufferViews":[{"buffer":0,"byteLength":12}],
             "accessors":[{"bufferView":0,"componentType":5126,"count":1,"type":"VEC3"}],
             "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],
             "nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}],"scene":0})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string path = Write(row.file, row.bytes);
        try {
            mesh.LoadMeshFile(path);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidVectorFile& e) {
            // Whatever the format, the message must contain the full path of the file.
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}

// Every extension that Assimp's importers list must find a registered format, and there must be
// more than 40 of them.
TEST(ImportedMeshFormats, EveryExtensionAssimpReadsIsRegistered) {
    const Assimp::Importer importer;
    int extensions = 0;
    for (std::size_t i = 0; i < importer.GetImporterCount(); ++i) {
        // Each importer's extension list is split on white space.
        std::istringstream list(importer.GetImporterInfo(i)->mFileExtensions);
        for (std::string extension; list >> extension; ++extensions)
            EXPECT_NE(FindFormatByExtension(extension), nullptr) << extension;
    }
    EXPECT_GT(extensions, 40);
    const struct {
        const char* file;
        const char* description;
    } rows[] = {{"a.off", "OFF Importer"}, {"a.DAE", "Collada Importer"}, {"a.fbx", "Autodesk FBX Importer"},
                {"a.blend", "Blender 3D Importer (http://www.blender3d.org)"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        // Extensions are matched without regard to case, as a.DAE shows, and these formats use
        // Assimp's importer descriptions.
        const TVectorFileFormat& format = FindFormatForFile(row.file);
        EXPECT_EQ(format.FormatDescription, row.description);
        EXPECT_EQ(format.FileClass, &TGLAssimpVectorFile::StaticClass());
    }
    // The native format is not taken over.
    EXPECT_EQ(FindFormatForFile("a.vtrm").FileClass, &TGLVTRMVectorFile::StaticClass());
}

namespace {

// A stream of bytes that claims to end elsewhere: a file grown past the import limit, or one cut
// short while it is read.
class TClaimingBuffer : public std::stringbuf {
public:
    // claimed is the size reported to a reader that seeks to the end, whatever the real length of
    // bytes.
    TClaimingBuffer(const std::string& bytes, std::uint64_t claimed)
        : std::stringbuf(bytes, std::ios::in), claimed_(claimed) {}

protected:
    pos_type seekoff(off_type offset, std::ios::seekdir dir, std::ios::openmode which) override {
        // Once a seek to the end is made, the buffer keeps reporting the claimed end until an
        // absolute seek.
        if (dir == std::ios::end) at_end_ = true;
        if (at_end_ && (dir == std::ios::end || (dir == std::ios::cur && offset == 0)))
            return pos_type(off_type(claimed_) + (dir == std::ios::end ? offset : 0));
        return std::stringbuf::seekoff(offset, dir, which);
    }
    // Seeking to an absolute position, as a reader does before reading from the start, clears the
    // flag and reads the real bytes.
    pos_type seekpos(pos_type position, std::ios::openmode which) override {
        at_end_ = false;
        return std::stringbuf::seekpos(position, which);
    }

private:
    std::uint64_t claimed_;
    bool at_end_ = false;
};

} // namespace

TEST_F(ImportedMeshFileTest, FilesOverTheLimitOrEndingEarlyAreRefusedNamingTheFile) {
    const std::string bytes = kQuadObj;
    struct Row {
        const char* name;
        std::uint64_t claimed;
        std::string error;
    };
    // A claim of one byte over the limit must be refused before reading, naming both sizes; a
    // claim 100 bytes longer than the bytes must fail when they run out.
    const Row rows[] = {
        {"one byte over the limit", kMaxImportFileBytes + 1,
         "Cannot read quad.obj: " + std::to_string(kMaxImportFileBytes + 1) +
             " bytes is more than the import limit of " + std::to_string(kMaxImportFileBytes)},
        {"ends early", bytes.size() + 100, "Cannot read quad.obj: the stream ended early"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TClaimingBuffer buffer(bytes, row.claimed);
        std::istream stream(&buffer);
        try {
            mesh.LoadMeshStream("quad.obj", stream);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidVectorFile& e) {
            EXPECT_EQ(std::string(e.what()), row.error);
        }
    }
    // The same bytes with their true size load.
    TClaimingBuffer exact(bytes, bytes.size());
    std::istream stream(&exact);
    mesh.LoadMeshStream("quad.obj", stream);
    EXPECT_EQ(CountsOf(mesh).triangles, 2);
}

// A material the library already has stays as it is: the model's own colours do not replace it.
TEST_F(ImportedMeshFileTest, AMaterialTheLibraryHasIsKeptAsItIs) {
    Write("quad.mtl", "newmtl Red\nKd 1 0 0\n");
    const std::string path = Write("quad.obj", kQuadObj);
    TGLMaterialLibrary library(nullptr);
    TGLLibMaterial* own = library.Materials()->Add();
    own->SetName("Red");
    // The library's own Red is green, unlike the red in quad.mtl.
    own->Material()->FrontProperties()->Diffuse()->SetColorVector({0, 1, 0, 1});
    mesh.SetMaterialLibrary(&library);
    mesh.LoadMeshFile(path);
    // The same object is kept, not replaced by the model's material.
    EXPECT_EQ(library.Materials()->ItemByName("Red"), own);
    const TVec4 diffuse = own->Material()->FrontProperties()->Diffuse()->Color();
    EXPECT_EQ(diffuse.x, 0);
    EXPECT_EQ(diffuse.y, 1);
    EXPECT_EQ(library.Materials()->Count(), 1 + 1);  // and Assimp's default material
    // The face group still names the library's material.
    EXPECT_EQ(mesh.Meshes().Items(0)->FaceGroups().Items(0)->MaterialName(), "Red");
    mesh.SetMaterialLibrary(nullptr);
}

TEST(ImportedMeshFormats, EachExtensionHasItsOwnClass) {
    const struct {
        const char* file;
        const char* className;
    } rows[] = {{"a.obj", "TGLOBJVectorFile"}, {"a.stl", "TGLSTLVectorFile"},
                {"a.ply", "TGLPLYVectorFile"}, {"a.3DS", "TGL3DSVectorFile"},
                {"a.gltf", "TGLGLTFVectorFile"}, {"a.glb", "TGLGLTFVectorFile"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        EXPECT_EQ(FindFormatForFile(row.file).FileClass->Name(), row.className);
    }
}

// ---- Writing OBJ and STL files

namespace {

// A ladder of six corners, two rungs of squares in x and y (z varies), each corner with a normal
// and a texture coordinate of its own.
TMeshObject* AddLadder(TGLBaseMesh& into, const char* name) {
    TMeshObject* m = TMeshObject::CreateInList(&into.Meshes());
    m->SetName(name);
    const TVec3 corners[6] = {{0, 0, 0}, {1, 0, 0.5f}, {0, 1, 0}, {1, 1, 0.25f}, {0, 2, 0.125f}, {1, 2, -0.1f}};
    const TVec3 normals[6] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0.6f, 0, 0.8f}, {0, 0.8f, 0.6f}, {-0.8f, 0.6f, 0}};
    for (int i = 0; i < 6; ++i) {
        m->Vertices().Add(corners[i]);
        m->Normals().Add(normals[i]);
        m->TexCoords().Add(0.125f * float(i), 1 - 0.3f * float(i), 0);
    }
    return m;
}

void AddIndices(TIntegerList& list, const std::vector<int>& indices) {
    for (int i : indices) list.Add(i);
}

// Values are compared exactly, so a round trip must keep every float unchanged; a count mismatch
// ends only this helper.
void ExpectSameLists(const TAffineVectorList& got, const TAffineVectorList& want, const char* what) {
    ASSERT_EQ(got.Count(), want.Count()) << what;
    for (int i = 0; i < want.Count(); ++i) {
        EXPECT_EQ(got[i].x, want[i].x) << what << " " << i;
        EXPECT_EQ(got[i].y, want[i].y) << what << " " << i;
        EXPECT_EQ(got[i].z, want[i].z) << what << " " << i;
    }
}

// The positions that the point or line face groups of a mesh list, in order.
std::unique_ptr<TAffineVectorList> PrimitivePositions(const TGLBaseMesh& mesh, TFacePrimitive mode) {
    auto out = std::make_unique<TAffineVectorList>();
    for (int i = 0; i < mesh.Meshes().Count(); ++i) {
        const TMeshObject& m = *mesh.Meshes().Items(i);
        for (int g = 0; g < m.FaceGroups().Count(); ++g) {
            const TFaceCorners c = m.FaceGroups().Items(g)->Corners();
            if (c.Vertices == nullptr || c.Mode != mode) continue;
            for (int k = 0; k < c.Vertices->Count(); ++k) out->Add(m.Vertices()[(*c.Vertices)[k]]);
        }
    }
    return out;
}

} // namespace

TEST_F(ImportedMeshFileTest, ObjAndStlFilesComeBackThroughTheImport) {
    // The group uses only corners 0 to 3, so the loaded Box is expected to hold 4 vertices, not
    // the ladder's 6.
    TMeshObject* box = AddLadder(mesh, "Box");
    box->SetMode(mlFaceGroups);
    auto* group = TFGVertexIndexList::CreateInList(&box->FaceGroups());
    group->SetMaterialName("Red");
    AddIndices(group->VertexIndices(), {0, 1, 2, 2, 1, 3});
    // Without a mode set, the three vertices count as one triangle.
    TMeshObject* tri = TMeshObject::CreateInList(&mesh.Meshes());  // plain triangles, no normals
    tri->SetName("Tri");
    tri->Vertices().Add(5, 0, 0);
    tri->Vertices().Add(6, 0, 0);
    tri->Vertices().Add(5, 1, 0);

    const std::string obj = (dir / "two.obj").string();
    mesh.SaveMeshFile(obj);
    TGLFreeForm loaded(nullptr);
    loaded.LoadMeshFile(obj);
    const Counts c = CountsOf(loaded);
    EXPECT_EQ(c.meshes, 2);
    EXPECT_EQ(c.vertices, 4 + 3);
    EXPECT_EQ(c.triangles, 2 + 1);
    ASSERT_EQ(c.meshes, 2);
    // Assimp orders the meshes by material.
    const int boxAt = loaded.Meshes().Items(0)->Name() == "Box" ? 0 : 1;
    const TMeshObject& back = *loaded.Meshes().Items(boxAt);
    EXPECT_EQ(back.Name(), "Box");
    EXPECT_EQ(back.FaceGroups().Items(0)->MaterialName(), "Red");
    TAffineVectorList wantTex, wantNormals, gotTex, gotNormals;
    // CollectTriangles gives one position per triangle corner with the matching normals and
    // texture coordinates, so both meshes are compared corner by corner.
    const auto want = box->CollectTriangles(&wantTex, &wantNormals);
    const auto got = back.CollectTriangles(&gotTex, &gotNormals);
    ExpectSameLists(*got, *want, "positions");
    ExpectSameLists(gotNormals, wantNormals, "normals");
    ExpectSameLists(gotTex, wantTex, "texture coordinates");
    ExpectSameLists(loaded.Meshes().Items(1 - boxAt)->Vertices(), tri->Vertices(), "plain triangles");

    // STL: one solid of all triangles, each corner with its facet's normal.
    const std::string stl = (dir / "two.stl").string();
    mesh.SaveMeshFile(stl);
    // An 84 byte header plus 50 bytes for each of the 3 triangles, 2 from Box and 1 from Tri: 234
    // bytes.
    EXPECT_EQ(std::filesystem::file_size(stl), 84u + 3 * 50);
    loaded.LoadMeshFile(stl);
    EXPECT_EQ(CountsOf(loaded).triangles, 3);
    TAffineVectorList normals;
    // Collected over all mesh objects, in the same order as the expected positions built below.
    const auto triangles = loaded.Meshes().CollectTriangles(nullptr, &normals);
    TAffineVectorList expected;
    expected.AppendList(want.get());
    expected.AppendList(&tri->Vertices());
    ExpectSameLists(*triangles, expected, "STL positions");
    for (int t = 0; t < 3; ++t) {
        // STL keeps one normal per facet, so each corner is expected to carry its triangle's
        // normal, not the ladder's own normals.
        const TVec3 n = TriangleNormal(expected[3 * t], expected[3 * t + 1], expected[3 * t + 2]);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(normals[3 * t + k].x, n.x, 1e-6f) << t;
            EXPECT_NEAR(normals[3 * t + k].y, n.y, 1e-6f) << t;
            EXPECT_NEAR(normals[3 * t + k].z, n.z, 1e-6f) << t;
        }
    }
}

// Every kind of face group, every primitive and both layouts without face groups, written and
// read back: the same triangles, corner by corner, with their normals and texture coordinates.
TEST_F(ImportedMeshFileTest, EachFaceGroupKindIsWrittenToObjAndStl) {
    struct Row {
        const char* name;
        std::function<void(TMeshObject&)> build;
        int triangles;
    };
    // The builder captures mode and indices by value, so each row's function stays valid after
    // this returns.
    const auto indexed = [](TFacePrimitive mode, std::vector<int> indices) {
        return [mode, indices](TMeshObject& m) {
            m.SetMode(mlFaceGroups);
            auto* g = TFGVertexIndexList::CreateInList(&m.FaceGroups());
            g->SetMode(mode);
            g->SetMaterialName("Steel");
            AddIndices(g->VertexIndices(), indices);
        };
    };
    // The counts follow from the index lists: a strip or fan of 6 indices gives 4 triangles, and
    // two quads of 4 indices give 4.
    const Row rows[] = {
        {"triangles", indexed(fpTriangles, {0, 1, 2, 2, 1, 3, 3, 4, 5}), 3},
        {"flat triangles", indexed(fpFlatTriangles, {4, 5, 3}), 1},
        {"strip", indexed(fpTriangleStrip, {0, 1, 2, 3, 4, 5}), 4},
        {"fan", indexed(fpTriangleFan, {0, 1, 3, 5, 4, 2}), 4},
        {"quads", indexed(fpQuads, {0, 1, 3, 2, 2, 3, 5, 4}), 4},
        {"points", indexed(fpPoints, {5, 0, 3}), 0},
        {"lines", indexed(fpLines, {0, 1, 4, 2}), 0},
        {"vertex, normal and texture indices",
         [](TMeshObject& m) {
             m.SetMode(mlFaceGroups);
             auto* g = TFGVertexNormalTexIndexList::CreateInList(&m.FaceGroups());
             AddIndices(g->VertexIndices(), {0, 1, 2, 2, 1, 3});
             // Normals and texture coordinates have their own indices, independent of the vertex
             // indices.
             AddIndices(g->NormalIndices(), {5, 5, 5, 4, 4, 4});
             AddIndices(g->TexCoordIndices(), {3, 2, 1, 0, 0, 0});
         },
         2},
        {"normal and texture indices left to the vertex indices",
         [](TMeshObject& m) {
             m.SetMode(mlFaceGroups);
             // With only vertex indices given, the same indices are expected to pick normals and
             // texture coordinates.
             AddIndices(TFGVertexNormalTexIndexList::CreateInList(&m.FaceGroups())->VertexIndices(), {5, 4, 3});
         },
         1},
        {"texture coordinates of the group's own",
         [](TMeshObject& m) {
             m.SetMode(mlFaceGroups);
             auto* g = TFGIndexTexCoordList::CreateInList(&m.FaceGroups());
             AddIndices(g->VertexIndices(), {0, 1, 2, 3, 2, 1});
             // One texture coordinate per index held by the group itself, v = 0.0625 i.
             for (int i = 0; i < 6; ++i) g->TexCoords().Add(0.5f, 0.0625f * float(i), 0);
         },
         2},
        {"mesh object of triangles", [](TMeshObject& m) { m.SetMode(mlTriangles); }, 2},
        {"mesh object of one strip", [](TMeshObject& m) { m.SetMode(mlTriangleStrip); }, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TGLFreeForm source(nullptr);
        TMeshObject& m = *AddLadder(source, "Part");
        row.build(m);
        ASSERT_EQ(m.CountTriangles(), row.triangles);
        const std::string obj = (dir / "part.obj").string(), stl = (dir / "part.stl").string();
        source.SaveMeshFile(obj);
        TGLFreeForm loaded(nullptr);
        loaded.LoadMeshFile(obj);
        EXPECT_EQ(CountsOf(loaded).triangles, row.triangles);
        // Points and lines give no triangles, so their corner positions are compared instead.
        if (row.triangles == 0) {
            const TFacePrimitive mode = row.name == std::string("points") ? fpPoints : fpLines;
            ExpectSameLists(*PrimitivePositions(loaded, mode), *PrimitivePositions(source, mode), "corners");
            continue;
        }
        TAffineVectorList wantTex, wantNormals, gotTex, gotNormals;
        const auto want = source.Meshes().CollectTriangles(&wantTex, &wantNormals);
        ExpectSameLists(*loaded.Meshes().CollectTriangles(&gotTex, &gotNormals), *want, "positions");
        ExpectSameLists(gotNormals, wantNormals, "normals");
        ExpectSameLists(gotTex, wantTex, "texture coordinates");

        // Only positions are compared for STL, which keeps facet normals and no texture
        // coordinates.
        source.SaveMeshFile(stl);
        loaded.LoadMeshFile(stl);
        ExpectSameLists(*loaded.Meshes().CollectTriangles(), *want, "STL positions");
    }
}

TEST_F(ImportedMeshFileTest, AFailedSaveRaisesAndLeavesTheOldFile) {
    TMeshObject* m = AddLadder(mesh, "Part");
    m->SetMode(mlFaceGroups);
    AddIndices(TFGVertexIndexList::CreateInList(&m->FaceGroups())->VertexIndices(), {0, 1, 2});
    // No entry whose name contains ".saving" may be left in the folder after a save, failed or
    // not.
    const auto nothingBeside = [this](const std::string& what) {
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            EXPECT_EQ(entry.path().string().find(".saving"), std::string::npos) << what << ": " << entry.path();
    };

    // A folder that does not exist: the error names the file and the reason; nothing is created.
    const std::string nowhere = (dir / "missing" / "part.obj").string();
    try {
        mesh.SaveMeshFile(nowhere);
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError& e) {
        // The message names the file and the system's reason.
        EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + nowhere + "\": No such file or directory");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

    // A folder where the file should be: refused at the end, the partial file removed.
    std::filesystem::create_directories(dir / "taken.stl");
    EXPECT_THROW(mesh.SaveMeshFile((dir / "taken.stl").string()), EFOpenError);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.stl"));
    nothingBeside("folder in the way");

    // A format that cannot write, and a face index beyond the vertices: the old file stays.
    const std::string ply = Write("old.ply", "earlier contents");
    try {
        // PLY has no writer, which is raised as an assertion naming the class.
        mesh.SaveMeshFile(ply);
        ADD_FAILURE() << "no error";
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("Export for TGLPLYVectorFile to "), std::string::npos) << e.what();
    }
    const std::string obj = Write("old.obj", "earlier contents");
    // Index 6 is beyond the six vertices, 0 to 5, so writing must stop with a message naming the
    // mesh object.
    static_cast<TFGVertexIndexList*>(m->FaceGroups().Items(0))->VertexIndices().Add3(3, 4, 6);
    try {
        mesh.SaveMeshFile(obj);
        ADD_FAILURE() << "no error";
    } catch (const EInvalidVectorFile& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot write old.obj: mesh object 0 \"Part\" has faces whose indices lie beyond its lists");
    }
    // Both failed saves leave the earlier contents untouched.
    for (const std::string& file : {ply, obj}) {
        std::ifstream in(file);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier contents") << file;
    }
    nothingBeside("failed writes");

    // Saving through a link replaces the file it names and keeps the link.
    static_cast<TFGVertexIndexList*>(m->FaceGroups().Items(0))->VertexIndices().SetCount(3);
    // The link's relative target resolves inside the folder, so saving through link.obj writes
    // old.obj and keeps the link.
    std::filesystem::create_symlink("old.obj", dir / "link.obj");
    mesh.SaveMeshFile((dir / "link.obj").string());
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.obj"));
    TGLFreeForm loaded(nullptr);
    loaded.LoadMeshFile(obj);
    EXPECT_EQ(CountsOf(loaded).triangles, 1);
    nothingBeside("through a link");
}

TEST_F(ImportedMeshFileTest, LoadingTellsHowFarItHasCome) {
    Write("quad.mtl", "newmtl Red\nKd 1 0 0\n");
    const std::string path = Write("quad.obj", kQuadObj);
    std::vector<float> fractions;
    // The sender must be the form itself, and each call records the fraction done so far.
    mesh.SetOnLoadProgress([&](TObject* sender, float fraction) {
        EXPECT_EQ(sender, &mesh);
        fractions.push_back(fraction);
    });
    mesh.LoadMeshFile(path);
    ASSERT_FALSE(fractions.empty());
    // Fractions never fall and the last is exactly 1.
    EXPECT_EQ(fractions.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    // Adding a file reports for the mesh it adds to.
    const std::size_t before = fractions.size();
    // Appending a file reports progress as well.
    mesh.AddMeshFile(path);
    EXPECT_GT(fractions.size(), before);
}
