#pragma once
// Data files that load and save an owner's data through streams, the mesh file formats chosen by
// file extension, and the native mesh file "vtrm".

#include <fstream>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "math/Exceptions.h"
#include "platform/Sets.h"

namespace vantor {

inline constexpr const char* kApplicationFileIOUnit = "ApplicationFileIO";

class TMeshObjectList;

// A mesh file whose extension no format handles.
class EInvalidVectorFile : public Exception {
public:
    using Exception::Exception;
};

// A file to be read that does not exist.
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

enum TDataFileCapability : std::uint8_t { dfcRead, dfcWrite };
using TDataFileCapabilities = TSet<TDataFileCapability>;

enum TFileStreamMode : std::uint8_t { fmOpenRead, fmCreate };

// Opens name for reading (binary), or creates (truncates) it with fmCreate. A missing file raises
// EFOpenError "File not found: "name"".
std::unique_ptr<std::fstream> OpenFileStream(const std::string& name, TFileStreamMode mode);

class TDataFile {
public:
    explicit TDataFile(void* owner) : owner_(owner) {}
    virtual ~TDataFile() = default;
    virtual const char* ClassName() const { return "TDataFile"; }
    virtual TDataFileCapabilities FileCapabilities() const { return {dfcRead}; }

    void* Owner() const { return owner_; }
    const std::string& ResourceName() const { return resource_name_; }
    void SetResourceName(const std::string& value) { resource_name_ = value; }

    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName);
    virtual void LoadFromStream(std::istream& stream) = 0;
    // Not available in the base class: raises the "Export for ..." assertion.
    virtual void SaveToStream(std::ostream& stream);

private:
    void* owner_;
    std::string resource_name_;
};

// A mesh file: loads into and saves from the mesh object list of a mesh.
class TVectorFile : public TDataFile {
public:
    explicit TVectorFile(TMeshObjectList* owner);
    const char* ClassName() const override { return "TVectorFile"; }
    TMeshObjectList& Meshes() const { return *static_cast<TMeshObjectList*>(Owner()); }
    std::uint8_t NormalsOrientation() const { return normals_orientation_; }
    virtual void SetNormalsOrientation(std::uint8_t value) { normals_orientation_ = value; }

private:
    std::uint8_t normals_orientation_ = 0;
};

// The native mesh file: the archive of the mesh object list.
class TGLVTRMVectorFile : public TVectorFile {
public:
    using TVectorFile::TVectorFile;
    const char* ClassName() const override { return "TGLVTRMVectorFile"; }
    TDataFileCapabilities FileCapabilities() const override { return {dfcRead, dfcWrite}; }
    void LoadFromStream(std::istream& stream) override;
    void SaveToStream(std::ostream& stream) override;
};

// A file class as its virtual constructor.
using TVectorFileClass = std::unique_ptr<TVectorFile> (*)(TMeshObjectList* owner);

template <class T>
std::unique_ptr<TVectorFile> CreateVectorFile(TMeshObjectList* owner) {
    return std::make_unique<T>(owner);
}

struct TVectorFileFormat {
    std::string FileExtension;  // lower case, no dot
    std::string FormatDescription;
    int DescriptionResId = 0;
    TVectorFileClass FileClass = nullptr;
};

class TVectorFileFormatsList {
public:
    void Add(const std::string& extension, const std::string& description, TVectorFileClass fileClass);
    // The latest registration for the extension (case ignored), or none.
    const TVectorFileFormat* FindFormatByExtension(const std::string& extension) const;
    int Count() const { return static_cast<int>(formats_.size()); }
    const TVectorFileFormat& Items(int index) const { return formats_[static_cast<std::size_t>(index)]; }

private:
    std::vector<TVectorFileFormat> formats_;
};

// The formats of the process, created on first use; "vtrm" is registered from the start.
TVectorFileFormatsList& MeshFormats();
void RegisterMeshFormat(const std::string& extension, const std::string& description, TVectorFileClass fileClass);
const TVectorFileFormat* FindFormatByExtension(const std::string& extension);
// The format for the file name's extension; EInvalidVectorFile when none handles it.
const TVectorFileFormat& FindFormatForFile(const std::string& fileName);

} // namespace vantor
