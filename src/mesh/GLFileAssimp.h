#pragma once
// Mesh files of other programs, read through Assimp: every file extension that an importer of the
// linked Assimp claims is a registered mesh format (AddImportedMeshFormats, when the registry is
// made). OBJ and STL files are also written (GLFileWriters.cpp), by our own code. A file becomes
// one mesh object per mesh of the file (node transformations applied), with normals, the first
// set of texture coordinates and one face group of triangles named after the file's material.
// When the mesh has a material library, each material of the file that the library lacks is
// added to it with its colours and its diffuse texture, read from the model's folder or from the
// file itself (glb, FBX).

#include <cstdint>

#include "mesh/ApplicationFileIO.h"

namespace vantor {

// Larger files are refused before they are read.
inline constexpr std::uint64_t kMaxImportFileBytes = std::uint64_t{1} << 30;

// Adds a format for each extension Assimp reads: the classes below for their extensions,
// TGLAssimpVectorFile with the importer's own description for the others.
void AddImportedMeshFormats(TVectorFileFormatsList& formats);

// Reads any format Assimp knows; the subclasses only name the format.
class TGLAssimpVectorFile : public TVectorFile {
public:
    using TVectorFile::TVectorFile;
    VANTOR_CLASS(TGLAssimpVectorFile)
    // Raises EInvalidVectorFile naming the file when Assimp cannot read it, or it is too large.
    void LoadFromStream(std::istream& stream) override;
};

// Written with every mesh object's vertices, texture coordinates and normals and the faces of
// every face group; materials by name only (no material library file).
class TGLOBJVectorFile : public TGLAssimpVectorFile {
public:
    using TGLAssimpVectorFile::TGLAssimpVectorFile;
    VANTOR_CLASS(TGLOBJVectorFile)
    TDataFileCapabilities FileCapabilities() const override { return {dfcRead, dfcWrite}; }
    // Raises EInvalidVectorFile, writing nothing, when a face index lies beyond its lists.
    void SaveToStream(std::ostream& stream) override;
};

// Read as text or binary; written as binary, the triangles of all mesh objects with the normals
// of their planes.
class TGLSTLVectorFile : public TGLAssimpVectorFile {
public:
    using TGLAssimpVectorFile::TGLAssimpVectorFile;
    VANTOR_CLASS(TGLSTLVectorFile)
    TDataFileCapabilities FileCapabilities() const override { return {dfcRead, dfcWrite}; }
    // Raises EInvalidVectorFile, writing nothing, when a face index lies beyond its lists.
    void SaveToStream(std::ostream& stream) override;
};

class TGLPLYVectorFile : public TGLAssimpVectorFile {
public:
    using TGLAssimpVectorFile::TGLAssimpVectorFile;
    VANTOR_CLASS(TGLPLYVectorFile)
};

class TGL3DSVectorFile : public TGLAssimpVectorFile {
public:
    using TGLAssimpVectorFile::TGLAssimpVectorFile;
    VANTOR_CLASS(TGL3DSVectorFile)
};

// glTF 2.0, as text (.gltf, buffers beside it) or binary (.glb).
class TGLGLTFVectorFile : public TGLAssimpVectorFile {
public:
    using TGLAssimpVectorFile::TGLAssimpVectorFile;
    VANTOR_CLASS(TGLGLTFVectorFile)
};

} // namespace vantor
