#pragma once
// Mesh files of other programs, read through Assimp: one format class per file extension, each
// registered with the mesh file registry when the program starts. A file becomes one mesh
// object per mesh of the file (node transformations applied), with normals, the first set of
// texture coordinates and one face group of triangles named after the file's material. When the
// mesh has a material library, each material of the file that the library lacks is added to it
// with its colours.

#include <cstdint>

#include "mesh/ApplicationFileIO.h"

namespace vantor {

// Larger files are refused before they are read.
inline constexpr std::uint64_t kMaxImportFileBytes = std::uint64_t{1} << 30;

// Reads any format Assimp knows; the subclasses only name the format.
class TGLAssimpVectorFile : public TVectorFile {
public:
    using TVectorFile::TVectorFile;
    VANTOR_CLASS(TGLAssimpVectorFile)
    // Raises EInvalidVectorFile naming the file when Assimp cannot read it, or it is too large.
    void LoadFromStream(std::istream& stream) override;
};

class TGLOBJVectorFile : public TGLAssimpVectorFile {
public:
    using TGLAssimpVectorFile::TGLAssimpVectorFile;
    VANTOR_CLASS(TGLOBJVectorFile)
};

class TGLSTLVectorFile : public TGLAssimpVectorFile {
public:
    using TGLAssimpVectorFile::TGLAssimpVectorFile;
    VANTOR_CLASS(TGLSTLVectorFile)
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
