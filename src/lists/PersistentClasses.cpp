// TPersistentObject: archives to streams, files and strings; copies through the archive.

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lists/PersistentClasses.h"
#include "platform/Properties.h"

namespace vantor {

const TClassInfo& TPersistentObject::StaticClass() {
    // Built once, on the first call, and shared by every later call.
    static const TClassInfo info = DefineClass<TPersistentObject, TPersistent>("TPersistentObject");
    return info;
}

std::unique_ptr<TPersistentObject> TPersistentObject::CloneObject() const {
    // The new object is made from the class record of this object's dynamic class, so a descendant
    // clones as itself.
    std::unique_ptr<TObject> object(ClassType().Create(nullptr));
    auto* result = dynamic_cast<TPersistentObject*>(object.get());
    Assert(result != nullptr, kPersistentClassesUnit);
    // Ownership passes from the TObject pointer to the typed one with no step in between that can
    // throw. If Assign then throws, clone frees the object.
    object.release();
    std::unique_ptr<TPersistentObject> clone(result);
    clone->Assign(this);
    return clone;
}

void TPersistentObject::WriteArchive(TVirtualWriter* writer) const {
    // Nothing is written here, so a descendant that calls the inherited version first adds no
    // bytes for this level.
    Assert(writer != nullptr, kPersistentClassesUnit);
}

void TPersistentObject::ReadArchive(TVirtualReader* reader) {
    Assert(reader != nullptr, kPersistentClassesUnit);
}

void TPersistentObject::RaiseUnknownVersion(int n) const {
    throw EFilerException(ClassName() + " : unknown archive version " + std::to_string(n));
}

void TPersistentObject::SaveArchiveToStream(std::ostream& stream, TVirtualWriterClass writerClass) const {
    // The signature goes out raw, with no tag, ahead of the archive.
    if (writerClass == nullptr) writerClass = &TBinaryWriter::Create;
    const std::unique_ptr<TVirtualWriter> writer = writerClass(stream);
    const std::string signature = ArchiveSignature();
    if (!signature.empty()) writer->PutRaw(signature.data(), signature.size());
    WriteArchive(writer.get());
    // Stream failures are checked once at the end instead of after each value.
    if (!stream) throw EFilerException("Stream write error");
}

void TPersistentObject::LoadArchiveFromStream(std::istream& stream, TVirtualReaderClass readerClass) {
    if (readerClass == nullptr) readerClass = &TBinaryReader::Create;
    const std::unique_ptr<TVirtualReader> reader = readerClass(stream);
    const std::string signature = ArchiveSignature();
    // The same number of bytes is read back and compared. A stream too short for the signature
    // fails in GetRaw before the comparison.
    if (!signature.empty()) {
        std::string found(signature.size(), '\0');
        reader->GetRaw(found.data(), found.size());
        if (found != signature) throw EInvalidFileSignature("Invalid file signature");
    }
    ReadArchive(reader.get());
}

void TPersistentObject::SaveArchiveToFile(const std::string& fileName, TVirtualWriterClass writerClass) const {
    if (writerClass == nullptr) writerClass = DefaultWriter();
    std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
    if (!file) throw EFilerException("Cannot create file \"" + fileName + "\"");
    SaveArchiveToStream(file, writerClass);
    // Closing flushes the buffered data, so a write failure that only shows on flush is still
    // reported.
    file.close();
    if (!file) throw EFilerException("Stream write error");
}

void TPersistentObject::LoadArchiveFromFile(const std::string& fileName, TVirtualReaderClass readerClass) {
    if (readerClass == nullptr) readerClass = DefaultReader();
    std::error_code error;
    // This form takes an error_code, so it returns false instead of throwing when the path is
    // missing or cannot be examined. A directory is also reported as not found.
    if (!std::filesystem::is_regular_file(fileName, error))
        throw EFilerException("File not found: \"" + fileName + "\"");
    std::ifstream file(fileName, std::ios::binary);
    if (!file) throw EFilerException("Cannot open file \"" + fileName + "\"");
    LoadArchiveFromStream(file, readerClass);
}

std::string TPersistentObject::SaveArchiveToString(TVirtualWriterClass writerClass) const {
    if (writerClass == nullptr) writerClass = DefaultWriter();
    std::ostringstream stream(std::ios::binary);
    SaveArchiveToStream(stream, writerClass);
    // Calling str on the moved stream hands over its buffer instead of copying it.
    return std::move(stream).str();
}

void TPersistentObject::LoadArchiveFromString(const std::string& data, TVirtualReaderClass readerClass) {
    if (readerClass == nullptr) readerClass = DefaultReader();
    std::istringstream stream(data, std::ios::binary);
    LoadArchiveFromStream(stream, readerClass);
}

void TPersistentObject::Assign(const TPersistent* source) {
    const auto* object = dynamic_cast<const TPersistentObject*>(source);
    // Only an exact class match is copied through the archive. A descendant or any other object
    // goes to the inherited Assign.
    if (object != nullptr && &object->ClassType() == &ClassType()) {
        // One stream serves both sides. Its write and read positions are separate, so loading
        // starts at the first byte written.
        std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
        object->SaveArchiveToStream(stream, DefaultWriter());
        // The object's own default writer and reader are used, so a descendant that changes its
        // format is copied through that format too.
        LoadArchiveFromStream(stream, DefaultReader());
        return;
    }
    TPersistent::Assign(source);
}

} // namespace vantor
