/*
 * Opens file streams, runs a data file's load and save through them, and keeps the process's
 * registry of mesh file formats keyed by lower-case extension. Loading goes from the file name
 * through OpenFileStream to the subclass's LoadFromStream. Saving writes into a separate file
 * beside the target and renames it over the target only after the stream has closed without error.
 * The registry is built on the first call to MeshFormats, native "vtrm" first and then the
 * imported formats, and lookups search newest first, so a later registration of an extension hides
 * an earlier one.
 */
#include "mesh/ApplicationFileIO.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "mesh/GLBaseMesh.h"
#include "mesh/GLFileAssimp.h"
#include "mesh/GLVectorFileObjects.h"
#include "platform/FileNames.h"
#include "scene/ScopedValue.h"

namespace vantor {

std::unique_ptr<std::fstream> OpenFileStream(const std::string& name, TFileStreamMode mode) {
    // Reading needs an existing regular file, so a missing path or a directory fails here with
    // "File not found" before any stream exists; creating skips the check.
    if (mode != fmCreate && !std::filesystem::is_regular_file(name))
        throw EFOpenError("File not found: \"" + name + "\"");
    const auto flags = mode == fmCreate ? std::ios::out | std::ios::binary | std::ios::trunc
                                        : std::ios::in | std::ios::binary;
    auto stream = std::make_unique<std::fstream>(name, flags);
    // Catches what the existence check cannot, such as a file that exists but cannot be opened.
    if (!*stream) throw EFOpenError((mode == fmCreate ? "Cannot create file \"" : "Cannot open file \"") + name + "\"");
    return stream;
}

void TDataFile::LoadFromFile(const std::string& fileName) {
    // Set before opening, so the resource name holds the new name even when opening or loading
    // throws.
    resource_name_ = WithoutFolder(fileName);
    const auto stream = OpenFileStream(fileName, fmOpenRead);
    LoadFromStream(*stream);
}

// The data goes to a file beside the named one (or beside the file a link names), which takes its
// place only when all is written: a save that fails leaves neither a partial file nor a damaged
// earlier one. A device or a pipe is written straight into.
void TDataFile::SaveToFile(const std::string& fileName) {
    namespace fs = std::filesystem;
    resource_name_ = WithoutFolder(fileName);
    const auto failure = [&](const char* what) {
        return EFOpenError(std::string(what) + " \"" + fileName + "\": " + std::strerror(errno));
    };
    std::error_code error;
    // Errors land in error and are not checked: a path that does not exist gives a status for
    // which exists is false, and the save goes on as a new regular file.
    const fs::file_status status = fs::status(fileName, error);
    // Special means it exists but is neither a regular file nor a directory, such as a device or a
    // pipe.
    const bool special = fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
    std::string target = fileName;
    if (fs::is_symlink(fs::symlink_status(fileName, error))) {
        // If resolving fails, target stays the name as given, so the rename replaces the link
        // itself rather than what it points to.
        const fs::path linked = fs::canonical(fileName, error);
        if (!error) target = linked.string();
    }
    // For "a.vtrm" the data goes to "a.vtrm.saving"; a special file is its own partial, and done
    // starts true so the cleanup never removes it.
    const std::string partial = special ? fileName : target + ".saving";
    bool done = special;
    // Runs on every exit, including a throw from SaveToStream, and removes the partial file unless
    // the rename has already happened.
    TScopeExit cleanUp([&] {
        if (!done) fs::remove(partial, error);
    });
    std::fstream stream(partial, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!stream) throw failure("Cannot create file");
    SaveToStream(stream);
    // Closing before the check makes a failure to flush buffered data show in the stream state.
    stream.close();
    if (!stream) throw failure("Cannot write file");
    if (!special && std::rename(partial.c_str(), target.c_str()) != 0) throw failure("Cannot write file");
    // Set only after the rename, when the partial name no longer exists, so the cleanup does
    // nothing.
    done = true;
}

void TDataFile::SaveToStream(std::ostream&) {
    const std::string text = "Export for " + ClassName() + " to TStream not available.";
    RaiseAssertion(kApplicationFileIOUnit, text.c_str());
}

const TClassInfo& TDataFile::StaticClass() {
    static const TClassInfo info = DefineClass<TDataFile, TObject>("TDataFile");
    return info;
}

const TClassInfo& TVectorFile::StaticClass() {
    static const TClassInfo info = DefineClass<TVectorFile, TDataFile>("TVectorFile");
    return info;
}

TVectorFile::TVectorFile(TComponent* owner) : TDataFile(owner) {
    // Mesh() casts the owner statically, so a wrong owner is caught here instead.
    Assert(dynamic_cast<TGLBaseMesh*>(owner) != nullptr, kVectorFileObjectsUnit,
           "TVectorFile: the owner must be a TGLBaseMesh");
}

TGLBaseMesh& TVectorFile::Mesh() const { return *static_cast<TGLBaseMesh*>(Owner()); }

TMeshObjectList& TVectorFile::Meshes() const { return Mesh().Meshes(); }

const TClassInfo& TGLVTRMVectorFile::StaticClass() {
    static const TClassInfo info = DefineVectorFileClass<TGLVTRMVectorFile, TVectorFile>("TGLVTRMVectorFile");
    return info;
}

void TGLVTRMVectorFile::LoadFromStream(std::istream& stream) { Meshes().LoadArchiveFromStream(stream); }

void TGLVTRMVectorFile::SaveToStream(std::ostream& stream) { Meshes().SaveArchiveToStream(stream); }

std::unique_ptr<TVectorFile> TVectorFileFormat::NewFile(TGLBaseMesh* owner) const {
    // The static cast relies on Add having asserted that FileClass inherits from TVectorFile.
    return std::unique_ptr<TVectorFile>(static_cast<TVectorFile*>(FileClass->Create(owner)));
}

void TVectorFileFormatsList::Add(const std::string& extension, const std::string& description,
                                 const TClassInfo& fileClass) {
    Assert(fileClass.InheritsFrom(TVectorFile::StaticClass()) && fileClass.CanCreate(), kApplicationFileIOUnit,
           "A mesh format needs a creatable TVectorFile class");
    // The extension is stored in lower case, and duplicates are kept rather than replaced.
    formats_.push_back({LowerCase(extension), description, 0, &fileClass});
}

const TVectorFileFormat* TVectorFileFormatsList::FindFormatByExtension(const std::string& extension) const {
    const std::string ext = LowerCase(extension);
    // Searching from the back returns the latest registration for an extension.
    for (auto it = formats_.rbegin(); it != formats_.rend(); ++it)
        if (it->FileExtension == ext) return &*it;
    return nullptr;
}

TVectorFileFormatsList& MeshFormats() {
    // Built once, on first use, by a function-local static initializer.
    static TVectorFileFormatsList formats = [] {
        TVectorFileFormatsList list;
        list.Add("vtrm", "Vantor Mesh", TGLVTRMVectorFile::StaticClass());
        AddImportedMeshFormats(list);
        return list;
    }();
    return formats;
}

void RegisterMeshFormat(const std::string& extension, const std::string& description, const TClassInfo& fileClass) {
    RegisterClass(fileClass);
    MeshFormats().Add(extension, description, fileClass);
}

const TVectorFileFormat* FindFormatByExtension(const std::string& extension) {
    return MeshFormats().FindFormatByExtension(extension);
}

const TVectorFileFormat& FindFormatForFile(const std::string& fileName) {
    const std::string ext = ExtensionOf(fileName);
    const TVectorFileFormat* format = FindFormatByExtension(ext);
    if (format == nullptr)
        throw EInvalidVectorFile("Unknown file extension (" + ext +
                                 "), maybe you forgot to add the support unit to your uses? (GLFile" + UpperCase(ext) + "?)");
    return *format;
}

// The native format's class is known by name from the start; its format joins the registry when
// that is made.
static const TClassRegistration nativeFormatClass(TGLVTRMVectorFile::StaticClass());

} // namespace vantor
