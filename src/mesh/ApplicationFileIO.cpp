#include "mesh/ApplicationFileIO.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "mesh/GLVectorFileObjects.h"

namespace vantor {

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

std::string WithoutFolder(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string ExtensionOf(const std::string& name) {
    const std::string file = WithoutFolder(name);
    const std::size_t dot = file.rfind('.');
    return dot == std::string::npos ? std::string() : file.substr(dot + 1);
}

} // namespace

std::unique_ptr<std::fstream> OpenFileStream(const std::string& name, TFileStreamMode mode) {
    if (mode != fmCreate && !std::filesystem::is_regular_file(name))
        throw EFOpenError("File not found: \"" + name + "\"");
    const auto flags = mode == fmCreate ? std::ios::out | std::ios::binary | std::ios::trunc
                                        : std::ios::in | std::ios::binary;
    auto stream = std::make_unique<std::fstream>(name, flags);
    if (!*stream) throw EFOpenError((mode == fmCreate ? "Cannot create file \"" : "Cannot open file \"") + name + "\"");
    return stream;
}

void TDataFile::LoadFromFile(const std::string& fileName) {
    resource_name_ = WithoutFolder(fileName);
    const auto stream = OpenFileStream(fileName, fmOpenRead);
    LoadFromStream(*stream);
}

void TDataFile::SaveToFile(const std::string& fileName) {
    resource_name_ = WithoutFolder(fileName);
    const auto stream = OpenFileStream(fileName, fmCreate);
    SaveToStream(*stream);
    stream->flush();
    if (!*stream) throw EFOpenError("Cannot write file \"" + fileName + "\"");
}

void TDataFile::SaveToStream(std::ostream&) {
    const std::string text = std::string("Export for ") + ClassName() + " to TStream not available.";
    RaiseAssertion(kApplicationFileIOUnit, text.c_str());
}

TVectorFile::TVectorFile(TMeshObjectList* owner) : TDataFile(owner) {
    Assert(owner != nullptr, kVectorFileObjectsUnit);
}

void TGLVTRMVectorFile::LoadFromStream(std::istream& stream) { Meshes().LoadArchiveFromStream(stream); }

void TGLVTRMVectorFile::SaveToStream(std::ostream& stream) { Meshes().SaveArchiveToStream(stream); }

void TVectorFileFormatsList::Add(const std::string& extension, const std::string& description,
                                 TVectorFileClass fileClass) {
    formats_.push_back({Lower(extension), description, 0, fileClass});
}

const TVectorFileFormat* TVectorFileFormatsList::FindFormatByExtension(const std::string& extension) const {
    const std::string ext = Lower(extension);
    for (auto it = formats_.rbegin(); it != formats_.rend(); ++it)
        if (it->FileExtension == ext) return &*it;
    return nullptr;
}

TVectorFileFormatsList& MeshFormats() {
    static TVectorFileFormatsList formats = [] {
        TVectorFileFormatsList list;
        list.Add("vtrm", "Vantor Mesh", &CreateVectorFile<TGLVTRMVectorFile>);
        return list;
    }();
    return formats;
}

void RegisterMeshFormat(const std::string& extension, const std::string& description, TVectorFileClass fileClass) {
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
                                 "), maybe you forgot to add the support unit to your uses? (GLFile" + Upper(ext) + "?)");
    return *format;
}

} // namespace vantor
