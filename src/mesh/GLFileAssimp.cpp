/*
 * Reads mesh files of many formats through Assimp into mesh objects, face groups and, when there
 * is one, the mesh's material library, and registers those formats by extension. LoadFromStream
 * drives the whole path: ReadAll takes the file into memory, RefuseImpossibleCounts screens OFF
 * headers, and a TStreamIOSystem serves that memory and the model's folder to an Assimp importer.
 * After reading, GivePointCloudsFaces runs before post-processing. ReadTextures then loads every
 * picture before AddMesh and AddMaterials change anything. MaterialNameOf is the one source of
 * material names, so face groups and library items agree.
 */
#include "mesh/GLFileAssimp.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/MemoryIOWrapper.h>
#include <assimp/ProgressHandler.hpp>
#include <assimp/importerdesc.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/texture.h>

#include <algorithm>
#include <cstring>
#include <istream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "materials/GLMaterialLibrary.h"
#include "materials/GLTextureImage.h"
#include "mesh/GLBaseMesh.h"
#include "mesh/GLVectorFileObjects.h"
#include "platform/FileNames.h"
#include "platform/Graphics.h"

namespace vantor {

const TClassInfo& TGLAssimpVectorFile::StaticClass() {
    // Built once, on the first call, as a direct subclass of TVectorFile; the classes below name
    // this class as their parent instead.
    static const TClassInfo info =
        DefineVectorFileClass<TGLAssimpVectorFile, TVectorFile>("TGLAssimpVectorFile");
    return info;
}
const TClassInfo& TGLOBJVectorFile::StaticClass() {
    static const TClassInfo info =
        DefineVectorFileClass<TGLOBJVectorFile, TGLAssimpVectorFile>("TGLOBJVectorFile");
    return info;
}
const TClassInfo& TGLSTLVectorFile::StaticClass() {
    static const TClassInfo info =
        DefineVectorFileClass<TGLSTLVectorFile, TGLAssimpVectorFile>("TGLSTLVectorFile");
    return info;
}
const TClassInfo& TGLPLYVectorFile::StaticClass() {
    static const TClassInfo info =
        DefineVectorFileClass<TGLPLYVectorFile, TGLAssimpVectorFile>("TGLPLYVectorFile");
    return info;
}
const TClassInfo& TGL3DSVectorFile::StaticClass() {
    static const TClassInfo info =
        DefineVectorFileClass<TGL3DSVectorFile, TGLAssimpVectorFile>("TGL3DSVectorFile");
    return info;
}
const TClassInfo& TGLGLTFVectorFile::StaticClass() {
    static const TClassInfo info =
        DefineVectorFileClass<TGLGLTFVectorFile, TGLAssimpVectorFile>("TGLGLTFVectorFile");
    return info;
}

namespace {

// Built during static initialisation, so each StaticClass is called and its class registered
// before any code looks classes up.
const TClassRegistration registrations[] = {
    TClassRegistration(TGLAssimpVectorFile::StaticClass()), TClassRegistration(TGLOBJVectorFile::StaticClass()),
    TClassRegistration(TGLSTLVectorFile::StaticClass()),    TClassRegistration(TGLPLYVectorFile::StaticClass()),
    TClassRegistration(TGL3DSVectorFile::StaticClass()),    TClassRegistration(TGLGLTFVectorFile::StaticClass())};

// Lists count in int.
constexpr unsigned kMaxListItems = 0x7FFFFFFF;

// Serves the file being read from memory and the files it refers to (materials, buffers,
// textures) from its folder.
class TStreamIOSystem : public Assimp::IOSystem {
public:
    // Only a reference to the bytes is kept, so the vector must outlive every stream this object
    // opens.
    TStreamIOSystem(std::string name, std::string folder, const std::vector<std::uint8_t>& data)
        : name_(std::move(name)), folder_(std::move(folder)), data_(data) {}

    bool Exists(const char* file) const override {
        // The model's own name is answered from memory even when no such file exists on disk;
        // every other name goes through Resolve to the real folder.
        return file == name_ || files_.Exists(Resolve(file).c_str());
    }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* file, const char* mode) override {
        // The last argument false leaves the buffer with the vector, so deleting the stream in
        // Close does not free the file's bytes.
        if (file == name_) return new Assimp::MemoryIOStream(data_.data(), data_.size(), false);
        return files_.Open(Resolve(file).c_str(), mode);
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }

private:
    std::string Resolve(const std::string& file) const {
        // A leading "./" is dropped and any other relative name is appended to folder_ as it
        // stands; for example "./tex/a.png" becomes folder_ + "tex/a.png", while "/abs/b.png" is
        // kept.
        std::string f = file.rfind("./", 0) == 0 ? file.substr(2) : file;
        return !f.empty() && f[0] == '/' ? f : folder_ + f;
    }

    std::string name_, folder_;
    const std::vector<std::uint8_t>& data_;
    // Mutable because the const Exists has to call through it.
    mutable Assimp::DefaultIOSystem files_;
};

// Hands Assimp's reports of how far it has come to the file's progress event.
class TProgressRelay : public Assimp::ProgressHandler {
public:
    explicit TProgressRelay(TDataFileProgressEvent event) : event_(std::move(event)) {}
    bool Update(float fraction) override {
        event_(fraction);
        // Returning false would make Assimp abort the import.
        return true;  // go on
    }

private:
    TDataFileProgressEvent event_;
};

std::vector<std::uint8_t> ReadAll(std::istream& stream, const std::string& name) {
    // The size is measured from the current position to the end, and the position is restored, so
    // a stream already part-read yields only its remainder.
    const std::istream::pos_type start = stream.tellg();
    stream.seekg(0, std::ios::end);
    const std::istream::pos_type end = stream.tellg();
    stream.seekg(start);
    // tellg reports -1 when the stream cannot seek, which the start < 0 test catches.
    if (start < 0 || end < start)
        throw EInvalidVectorFile("Cannot read " + name + ": the stream has no size");
    const auto size = static_cast<std::uint64_t>(end - start);
    // Checked before the vector is allocated, so an oversized stream costs no memory.
    if (size > kMaxImportFileBytes)
        throw EInvalidVectorFile("Cannot read " + name + ": " + std::to_string(size) +
                                 " bytes is more than the import limit of " +
                                 std::to_string(kMaxImportFileBytes));
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    stream.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size));
    // A short read sets the fail state, so a stream that reports more bytes than it delivers is
    // refused rather than read with zero padding.
    if (!stream) throw EInvalidVectorFile("Cannot read " + name + ": the stream ended early");
    return data;
}

// Counts in a header that the file cannot hold: Assimp's OFF reader trusts the vertex and face
// counts and reads on for billions of items when they are far too large. Every item takes at
// least two bytes of text, so larger counts are refused before the importer sees them.
void RefuseImpossibleCounts(const std::vector<std::uint8_t>& data, const std::string& name) {
    // Only the first 256 bytes are parsed for the keyword and the two counts.
    std::string head(data.begin(), data.begin() + std::min<std::size_t>(data.size(), 256));
    std::istringstream header(head);
    std::string keyword;
    header >> keyword;
    // The keyword must end in "OFF" and carry only the prefix letters S, T, C, N, 4 or n before
    // it; "NOFF" and "COFF" qualify, while "OFFX" and "XOFF" return unchecked.
    const std::size_t off = keyword.find("OFF");
    if (off == std::string::npos || off + 3 != keyword.size() ||
        keyword.find_first_not_of("STCN4n") < off)
        return;
    unsigned long long vertices = 0, faces = 0;
    if (!(header >> vertices >> faces)) return;
    // With 1000 bytes the limit is 500 per count, so a header "OFF 600 10" is refused; a header
    // that does not parse as two numbers is left to Assimp.
    if (vertices > data.size() / 2 || faces > data.size() / 2)
        throw EInvalidVectorFile("Cannot read " + name + ": its header declares " + std::to_string(vertices) +
                                 " vertices and " + std::to_string(faces) + " faces, more than its " +
                                 std::to_string(data.size()) + " bytes hold");
}

TVec4 ColorOf(const aiMaterial& material, const char* key, unsigned type, unsigned index, TVec4 fallback) {
    aiColor4D c;
    // Callers pass Assimp's AI_MATKEY_COLOR_* macros, which expand to key, type and index; a
    // material without that colour keeps the fallback.
    if (material.Get(key, type, index, c) != AI_SUCCESS) return fallback;
    return {c.r, c.g, c.b, c.a};
}

std::string MaterialNameOf(const aiScene& scene, unsigned index) {
    // An out-of-range material index gives an empty name.
    if (index >= scene.mNumMaterials) return std::string();
    aiString name;
    // Unnamed materials are called "Material" plus their index, such as "Material3", and the same
    // string is used for the face group and the library item.
    if (scene.mMaterials[index]->Get(AI_MATKEY_NAME, name) != AI_SUCCESS || name.length == 0)
        return "Material" + std::to_string(index);
    return name.C_Str();
}

bool InLibrary(const TGLMaterialLibrary* library, const std::string& name) {
    // A null library counts as lacking every name.
    return library && library->Materials()->ItemByName(name);
}

// A texture held inside the model file: a picture file's bytes (the hint names its format), or
// width x height texels of B, G, R, A, top row first.
std::unique_ptr<TGraphic> EmbeddedPicture(const aiTexture& texture) {
    if (!texture.pcData) throw EInvalidGraphic("the embedded texture holds no data");
    // A height of zero marks a compressed picture whose mWidth is its byte count, and whose format
    // hint is read up to its first zero byte.
    if (texture.mHeight == 0) {
        const std::string format =
            LowerCase(std::string(texture.achFormatHint, strnlen(texture.achFormatHint, sizeof texture.achFormatHint)));
        const TGraphicClass graphicClass = FindGraphicClass(format);
        if (!graphicClass) throw EInvalidGraphic("the embedded texture's format (" + format + ") is not a known picture format");
        std::istringstream bytes(std::string(reinterpret_cast<const char*>(texture.pcData), texture.mWidth));
        std::unique_ptr<TGraphic> picture = graphicClass();
        picture->LoadFromStream(bytes);
        return picture;
    }
    // Checked before the bitmap is created and before int conversion, so huge sides are refused
    // instead of allocated.
    if (texture.mWidth > unsigned(kMaxPictureSide) || texture.mHeight > unsigned(kMaxPictureSide))
        throw EInvalidGraphic("an embedded texture of " + std::to_string(texture.mWidth) + " x " +
                              std::to_string(texture.mHeight) + " texels is larger than " +
                              std::to_string(kMaxPictureSide) + " on a side");
    const int width = int(texture.mWidth), height = int(texture.mHeight);
    auto picture = std::make_unique<TBitmap>(width, height, pf32bit);
    for (int y = 0; y < height; ++y)
        std::memcpy(picture->ScanLine(y), texture.pcData + std::size_t(y) * std::size_t(width),
                    std::size_t(width) * 4);
    return picture;
}

// The pictures named as diffuse textures by the materials the library lacks, one per material
// (none where there is no texture, or it is missing and missing textures are ignored): held in
// the file, or read from the model's folder. Read before anything is added, so that a missing
// texture leaves the mesh and library as they were.
std::vector<std::unique_ptr<TGraphic>> ReadTextures(const aiScene& scene, const TGLMaterialLibrary* library,
                                                    const std::string& path, bool ignoreMissing) {
    // Sized to the material count, so pictures[i] lines up with material i in AddMaterials;
    // skipped materials stay null.
    std::vector<std::unique_ptr<TGraphic>> pictures(scene.mNumMaterials);
    for (unsigned i = 0; i < scene.mNumMaterials; ++i) {
        if (InLibrary(library, MaterialNameOf(scene, i))) continue;
        aiString file;
        if (scene.mMaterials[i]->GetTexture(aiTextureType_DIFFUSE, 0, &file) != AI_SUCCESS || file.length == 0)
            continue;
        const aiTexture* embedded = scene.GetEmbeddedTexture(file.C_Str());
        std::string name = file.C_Str();
        // Backslash separators become slashes before the path is joined to the model's folder.
        std::replace(name.begin(), name.end(), '\\', '/');
        if (!embedded && name[0] != '/') name = FolderOf(path) + name;
        std::string reason = "the file is missing or not a known picture format";
        try {
            // A thrown exception supplies the reason; a null result without one keeps the default
            // reason.
            pictures[i] = embedded ? EmbeddedPicture(*embedded) : LoadGraphicFile(name);
        } catch (const Exception& e) {
            reason = e.what();
        }
        // With ignoreMissing the entry stays null and that material is added without a texture.
        if (!pictures[i] && !ignoreMissing)
            throw EInvalidVectorFile("Cannot read " + path + ": texture " + name + ": " + reason);
    }
    return pictures;
}

// Adds the file's materials that the library lacks, with their colours and textures.
void AddMaterials(const aiScene& scene, const std::vector<std::unique_ptr<TGraphic>>& pictures,
                  TGLMaterialLibrary& library) {
    for (unsigned i = 0; i < scene.mNumMaterials; ++i) {
        const std::string name = MaterialNameOf(scene, i);
        // Also skips a second file material with a name already added, so the first of duplicate
        // names wins.
        if (InLibrary(&library, name)) continue;
        TGLLibMaterial* item = library.Materials()->Add();
        item->SetName(name);
        const aiMaterial& m = *scene.mMaterials[i];
        TGLFaceProperties& front = *item->Material()->FrontProperties();
        // Each colour falls back to the value the new item already has.
        front.Diffuse()->SetColorVector(ColorOf(m, AI_MATKEY_COLOR_DIFFUSE, front.Diffuse()->Color()));
        front.Ambient()->SetColorVector(ColorOf(m, AI_MATKEY_COLOR_AMBIENT, front.Ambient()->Color()));
        front.Specular()->SetColorVector(ColorOf(m, AI_MATKEY_COLOR_SPECULAR, front.Specular()->Color()));
        front.Emission()->SetColorVector(ColorOf(m, AI_MATKEY_COLOR_EMISSIVE, front.Emission()->Color()));
        if (!pictures[i]) continue;
        TGLTexture& texture = *item->Material()->Texture();
        texture.SetImageClassName(TGLPersistentImage::StaticClass().Name());
        static_cast<TGLPictureImage*>(texture.Image())->Picture()->SetGraphic(pictures[i].get());
        texture.SetDisabled(false);
    }
}

// A mesh of vertices and no faces is a point cloud: it gets one point per vertex.
void GivePointCloudsFaces(const aiScene& scene) {
    for (unsigned i = 0; i < scene.mNumMeshes; ++i) {
        aiMesh& mesh = *scene.mMeshes[i];
        // Meshes that already have faces, or have no vertices, are left alone.
        if (mesh.mNumFaces != 0 || mesh.mFaces || mesh.mNumVertices == 0 || !mesh.mVertices) continue;
        mesh.mFaces = new aiFace[mesh.mNumVertices];
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
            mesh.mFaces[v].mNumIndices = 1;
            // Each point face holds its own vertex index, so vertex 7 gets face 7 with index 7.
            mesh.mFaces[v].mIndices = new unsigned[1]{v};
        }
        mesh.mNumFaces = mesh.mNumVertices;
        mesh.mPrimitiveTypes = aiPrimitiveType_POINT;
    }
}

// Meshes come sorted by primitive type: points, lines or (triangulated) polygons.
TFacePrimitive PrimitiveOf(const aiMesh& mesh) {
    // After SortByPType each mesh holds a single primitive kind, and triangulated polygons count
    // as triangles.
    if (mesh.mPrimitiveTypes & (aiPrimitiveType_TRIANGLE | aiPrimitiveType_POLYGON)) return fpTriangles;
    return mesh.mPrimitiveTypes & aiPrimitiveType_LINE ? fpLines : fpPoints;
}

void AddMesh(const aiScene& scene, const aiMesh& in, bool invertNormals, TMeshObjectList& meshes) {
    // Empty meshes add no mesh object.
    if (in.mNumVertices == 0 || in.mNumFaces == 0) return;
    const TFacePrimitive mode = PrimitiveOf(in);
    const unsigned corners = mode == fpTriangles ? 3 : mode == fpLines ? 2 : 1;
    // The index list holds mNumFaces * corners ints; for triangles the face limit is 0x7FFFFFFF /
    // 3 = 715827882, so the product never overflows int.
    if (in.mNumVertices > kMaxListItems || in.mNumFaces > kMaxListItems / corners)
        throw EInvalidVectorFile("A mesh of " + std::to_string(in.mNumVertices) + " vertices and " +
                                 std::to_string(in.mNumFaces) + " faces is more than a list holds");
    TMeshObject* out = TMeshObject::CreateInList(&meshes);
    out->SetName(in.mName.C_Str());
    out->SetMode(mlFaceGroups);
    // Inverting flips every normal component; positions and winding are left as read.
    const float sign = invertNormals ? -1.0f : 1.0f;
    TAffineVectorList& vertices = out->Vertices();
    vertices.EnsureCapacity(static_cast<int>(in.mNumVertices));
    for (unsigned v = 0; v < in.mNumVertices; ++v)
        vertices.Add(in.mVertices[v].x, in.mVertices[v].y, in.mVertices[v].z);
    if (in.mNormals) {
        TAffineVectorList& normals = out->Normals();
        normals.EnsureCapacity(static_cast<int>(in.mNumVertices));
        for (unsigned v = 0; v < in.mNumVertices; ++v)
            normals.Add(sign * in.mNormals[v].x, sign * in.mNormals[v].y, sign * in.mNormals[v].z);
    }
    // Only the first texture-coordinate set is kept, with its third component, which 2D sets leave
    // at zero.
    if (in.mTextureCoords[0]) {
        TAffineVectorList& tex = out->TexCoords();
        tex.EnsureCapacity(static_cast<int>(in.mNumVertices));
        for (unsigned v = 0; v < in.mNumVertices; ++v)
            tex.Add(in.mTextureCoords[0][v].x, in.mTextureCoords[0][v].y, in.mTextureCoords[0][v].z);
    }
    TFGVertexIndexList* group = TFGVertexIndexList::CreateInList(&out->FaceGroups());
    group->SetMode(mode);
    group->SetMaterialName(MaterialNameOf(scene, in.mMaterialIndex));
    TIntegerList& indices = group->VertexIndices();
    indices.EnsureCapacity(static_cast<int>(in.mNumFaces * corners));
    for (unsigned f = 0; f < in.mNumFaces; ++f) {
        const aiFace& face = in.mFaces[f];
        // Faces whose corner count differs from the mesh's primitive kind are dropped.
        if (face.mNumIndices != corners) continue;
        for (unsigned c = 0; c < corners; ++c) indices.Add(static_cast<int>(face.mIndices[c]));
    }
}

} // namespace

void AddImportedMeshFormats(TVectorFileFormatsList& formats) {
    // The formats with a class of their own: written too, or named by callers.
    const struct {
        const char* extension;
        const char* description;
        const TClassInfo& fileClass;
    } named[] = {{"obj", "Wavefront OBJ", TGLOBJVectorFile::StaticClass()},
                 {"stl", "Stereolithography", TGLSTLVectorFile::StaticClass()},
                 {"ply", "Polygon File Format", TGLPLYVectorFile::StaticClass()},
                 {"3ds", "3D Studio", TGL3DSVectorFile::StaticClass()},
                 {"gltf", "glTF 2.0", TGLGLTFVectorFile::StaticClass()},
                 {"glb", "glTF 2.0 binary", TGLGLTFVectorFile::StaticClass()}};
    // The named extensions are entered first, so an Assimp importer claiming "obj" or "glb" later
    // cannot replace their class.
    std::set<std::string> added;
    for (const auto& format : named) {
        formats.Add(format.extension, format.description, format.fileClass);
        added.insert(format.extension);
    }
    // Every other extension an importer of the linked Assimp claims, described by the first
    // importer that claims it (Assimp itself picks among them by the file's content).
    const Assimp::Importer importer;
    for (std::size_t i = 0; i < importer.GetImporterCount(); ++i) {
        const aiImporterDesc* importerInfo = importer.GetImporterInfo(i);
        if (!importerInfo || !importerInfo->mFileExtensions) continue;
        std::istringstream extensions(importerInfo->mFileExtensions);
        for (std::string extension; extensions >> extension;) {
            extension = LowerCase(extension);
            // The set ignores case differences: "OBJ" from an importer is lowercased and found
            // already added.
            if (added.insert(extension).second)
                formats.Add(extension, importerInfo->mName ? importerInfo->mName : extension,
                            TGLAssimpVectorFile::StaticClass());
        }
    }
}

void TGLAssimpVectorFile::LoadFromStream(std::istream& stream) {
    const std::string& path = ResourceName();
    // data is declared before the importer, so it is destroyed after it and outlives the memory
    // streams the importer opens.
    const std::vector<std::uint8_t> data = ReadAll(stream, path);
    RefuseImpossibleCounts(data, path);
    const std::string name = WithoutFolder(path);
    Assimp::Importer importer;
    // The importer takes ownership of the IO system and the progress relay and deletes them
    // itself.
    importer.SetIOHandler(new TStreamIOSystem(name, FolderOf(path), data));
    if (OnProgress()) importer.SetProgressHandler(new TProgressRelay(OnProgress()));
    // Read first, so that point clouds get their faces before validation refuses face-less meshes.
    const aiScene* scene = importer.ReadFile(name, 0);
    if (scene) {
        // GetScene gives the scene as modifiable, which the point-cloud faces need.
        GivePointCloudsFaces(*importer.GetScene());
        // PreTransformVertices applies the node transformations to the vertices;
        // JoinIdenticalVertices and GenSmoothNormals supply shared vertices and normals where the
        // file has none.
        scene = importer.ApplyPostProcessing(aiProcess_ValidateDataStructure | aiProcess_Triangulate |
                                             aiProcess_JoinIdenticalVertices | aiProcess_GenSmoothNormals |
                                             aiProcess_SortByPType | aiProcess_PreTransformVertices);
    }
    if (!scene || !scene->mRootNode)
        throw EInvalidVectorFile("Cannot read " + path + ": " + importer.GetErrorString());
    TGLMaterialLibrary* library = Mesh().MaterialLibrary();
    // Without a library no pictures are read and AddMaterials is not called, so the empty vector
    // is never indexed.
    const std::vector<std::unique_ptr<TGraphic>> pictures =
        library ? ReadTextures(*scene, library, path, Mesh().IgnoreMissingTextures())
                : std::vector<std::unique_ptr<TGraphic>>();
    // Every mesh object is added before any material, and a mesh that is too large throws after
    // earlier meshes were already added.
    for (unsigned i = 0; i < scene->mNumMeshes; ++i)
        AddMesh(*scene, *scene->mMeshes[i], NormalsOrientation() == mnoInvert, Meshes());
    if (library) AddMaterials(*scene, pictures, *library);
}

} // namespace vantor
