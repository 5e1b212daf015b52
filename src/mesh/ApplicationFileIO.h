#pragma once
// Data files that load and save an owner's data through streams, the mesh file formats chosen by
// file extension, and the native mesh file "vtrm".

#include <fstream>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "math/Exceptions.h"
#include "platform/Properties.h"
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

// Called now and then while a file loads, with the fraction done (0 to 1, or below 0 when the
// format cannot tell), by the formats that know how far they are.
using TDataFileProgressEvent = std::function<void(float fraction)>;

enum TDataFileCapability : std::uint8_t { dfcRead, dfcWrite };
using TDataFileCapabilities = TSet<TDataFileCapability>;

enum TFileStreamMode : std::uint8_t { fmOpenRead, fmCreate };

// Opens name for reading (binary), or creates (truncates) it with fmCreate. A missing file raises
// EFOpenError "File not found: "name"".
std::unique_ptr<std::fstream> OpenFileStream(const std::string& name, TFileStreamMode mode);

class TGLBaseMesh;
class TVectorFile;

// A file that loads and saves the data of its owner (not owned) through streams.
class TDataFile : public TObject {
public:
    VANTOR_CLASS(TDataFile)
    explicit TDataFile(TComponent* owner) : owner_(owner) {}

    virtual TDataFileCapabilities FileCapabilities() const { return {dfcRead}; }
    TComponent* Owner() const { return owner_; }
    const std::string& ResourceName() const { return resource_name_; }
    void SetResourceName(const std::string& value) { resource_name_ = value; }
    const TDataFileProgressEvent& OnProgress() const { return on_progress_; }
    void SetOnProgress(TDataFileProgressEvent handler) { on_progress_ = std::move(handler); }

    void LoadFromFile(const std::string& fileName);
    // Replaces the file only once everything is written; raises EFOpenError naming the file and
    // the system's reason when it cannot be created or written, and leaves the file as it was.
    void SaveToFile(const std::string& fileName);
    virtual void LoadFromStream(std::istream& stream) = 0;
    // Not available in the base class: raises the "Export for ..." assertion.
    virtual void SaveToStream(std::ostream& stream);

private:
    TComponent* owner_;
    std::string resource_name_;
    TDataFileProgressEvent on_progress_;
};

// A mesh file: loads into and saves from the mesh object list of its owner, a mesh.
class TVectorFile : public TDataFile {
public:
    VANTOR_CLASS(TVectorFile)
    // The owner must be a TGLBaseMesh (assertion otherwise).
    explicit TVectorFile(TComponent* owner);

    TGLBaseMesh& Mesh() const;
    TMeshObjectList& Meshes() const;
    std::uint8_t NormalsOrientation() const { return normals_orientation_; }
    virtual void SetNormalsOrientation(std::uint8_t value) { normals_orientation_ = value; }

private:
    std::uint8_t normals_orientation_ = 0;
};

// The native mesh file: the archive of the mesh object list.
class TGLVTRMVectorFile : public TVectorFile {
public:
    VANTOR_CLASS(TGLVTRMVectorFile)
    using TVectorFile::TVectorFile;
    TDataFileCapabilities FileCapabilities() const override { return {dfcRead, dfcWrite}; }
    void LoadFromStream(std::istream& stream) override;
    void SaveToStream(std::ostream& stream) override;
};

// The class information of a mesh file class T (a direct descendant of Base), creatable by the
// class registry with its owner mesh.
template <class T, class Base>
TClassInfo DefineVectorFileClass(const char* name) {
    TClassInfo info = DefineClass<T, Base>(name);
    info.SetFactory([](TComponent* owner) -> TObject* { return new T(owner); });
    return info;
}

struct TVectorFileFormat {
    std::string FileExtension;  // lower case, no dot
    std::string FormatDescription;
    int DescriptionResId = 0;
    const TClassInfo* FileClass = nullptr;  // a TVectorFile class

    // A new file object of FileClass for the mesh.
    std::unique_ptr<TVectorFile> NewFile(TGLBaseMesh* owner) const;
};

class TVectorFileFormatsList {
public:
    void Add(const std::string& extension, const std::string& description, const TClassInfo& fileClass);
    // The latest registration for the extension (case ignored), or none.
    const TVectorFileFormat* FindFormatByExtension(const std::string& extension) const;
    int Count() const { return static_cast<int>(formats_.size()); }
    const TVectorFileFormat& Items(int index) const { return formats_[static_cast<std::size_t>(index)]; }

private:
    std::vector<TVectorFileFormat> formats_;
};

// The formats of the process, made on first use: "vtrm", then every format Assimp reads.
TVectorFileFormatsList& MeshFormats();
// Registers the file class with the class registry and appends a format for the extension.
void RegisterMeshFormat(const std::string& extension, const std::string& description, const TClassInfo& fileClass);
const TVectorFileFormat* FindFormatByExtension(const std::string& extension);
// The format for the file name's extension; EInvalidVectorFile when none handles it.
const TVectorFileFormat& FindFormatForFile(const std::string& fileName);

} // namespace vantor
