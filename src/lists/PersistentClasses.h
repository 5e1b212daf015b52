#pragma once
// Persistent objects that write themselves to a compact tagged binary archive and read themselves
// back, the writer and reader of that archive, and a list of such objects that archives the class
// of each item so that reading creates the right classes again.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/ClassRegistry.h"
#include "platform/Component.h"

namespace vantor {

inline constexpr const char* kPersistentClassesUnit = "PersistentClasses";

// An archive of an unknown version, or data that cannot belong to the archive being read.
class EFilerException : public EFilerError {
public:
    using EFilerError::EFilerError;
};

// The first bytes of an archive differ from the object's archive signature.
class EInvalidFileSignature : public EFilerError {
public:
    using EFilerError::EFilerError;
};

// Tags of the binary archive encoding: every value but raw bytes starts with one of them.
enum TArchiveTag : std::uint8_t {
    atListEnd = 0,
    atListStart = 1,
    atInt8 = 2,
    atInt16 = 3,
    atInt32 = 4,
    atExtended = 5,
    atString = 6,
    atFalse = 8,
    atTrue = 9,
    atLongString = 12,
    atWideString = 18,
    atUtf8String = 20,
};

// Writes archive values to a stream it does not own.
class TVirtualWriter {
public:
    explicit TVirtualWriter(std::ostream& stream) : stream_(stream) {}
    virtual ~TVirtualWriter() = default;
    std::ostream& Stream() const { return stream_; }

    virtual void PutRaw(const void* bytes, std::size_t count) = 0;
    virtual void PutInteger(std::int32_t value) = 0;
    virtual void PutBoolean(bool value) = 0;
    virtual void PutString(const std::string& value) = 0;
    virtual void PutFloat(double value) = 0;
    virtual void PutListStart() = 0;
    virtual void PutListEnd() = 0;

private:
    std::ostream& stream_;
};

// Reads archive values from a stream it does not own. Reading past the end of the stream raises
// EReadError "Stream read error".
class TVirtualReader {
public:
    explicit TVirtualReader(std::istream& stream) : stream_(stream) {}
    virtual ~TVirtualReader() = default;
    std::istream& Stream() const { return stream_; }
    // The class name that read errors carry.
    virtual const char* ReaderClassName() const = 0;

    virtual void GetRaw(void* bytes, std::size_t count) = 0;
    virtual std::uint8_t PeekTag() = 0;
    virtual std::int32_t GetInteger() = 0;
    virtual bool GetBoolean() = 0;
    virtual std::string GetString() = 0;
    virtual double GetFloat() = 0;
    virtual void GetListStart() = 0;
    virtual void GetListEnd() = 0;
    virtual bool AtListEnd() = 0;

    // Nesting of object lists being read, bounded so that an archive cannot exhaust the stack.
    int ListDepth() const { return list_depth_; }
    void SetListDepth(int depth) { list_depth_ = depth; }

private:
    std::istream& stream_;
    int list_depth_ = 0;
};

// The classes of writers and readers, as their virtual constructors.
using TVirtualWriterClass = std::unique_ptr<TVirtualWriter> (*)(std::ostream& stream);
using TVirtualReaderClass = std::unique_ptr<TVirtualReader> (*)(std::istream& stream);

class TBinaryWriter : public TVirtualWriter {
public:
    using TVirtualWriter::TVirtualWriter;
    static std::unique_ptr<TVirtualWriter> Create(std::ostream& stream);

    void PutRaw(const void* bytes, std::size_t count) override;
    // The smallest of the 1-, 2- and 4-byte integer encodings that holds the value.
    void PutInteger(std::int32_t value) override;
    void PutBoolean(bool value) override;
    void PutString(const std::string& value) override;
    // As an 80-bit extended float.
    void PutFloat(double value) override;
    void PutListStart() override;
    void PutListEnd() override;

private:
    void PutTag(std::uint8_t tag);
};

class TBinaryReader : public TVirtualReader {
public:
    using TVirtualReader::TVirtualReader;
    static std::unique_ptr<TVirtualReader> Create(std::istream& stream);
    const char* ReaderClassName() const override { return "TBinaryReader"; }

    void GetRaw(void* bytes, std::size_t count) override;
    // Reads the next tag and moves the stream back before it.
    std::uint8_t PeekTag() override;
    std::int32_t GetInteger() override;
    bool GetBoolean() override;
    // Any of the 8-bit, long, wide (converted to 8-bit) and UTF-8 (decoded to 8-bit) strings.
    std::string GetString() override;
    double GetFloat() override;
    void GetListStart() override;
    void GetListEnd() override;
    bool AtListEnd() override;

private:
    std::uint8_t GetTag();
    [[noreturn]] void ReadTypeError() const;
    std::string GetBytes(std::int64_t count);
};

// The 80-bit extended-precision encoding (little-endian: 64-bit significand with its explicit
// integer bit, then sign and 15-bit exponent) of a double, and back. Values of the extended range
// that a double cannot hold become infinities or zeros.
void DoubleToExtended(double value, std::uint8_t bytes[10]);
double ExtendedToDouble(const std::uint8_t bytes[10]);

// The base of every engine object that archives itself. Each descendant's WriteArchive calls the
// inherited one first, then writes its own archive version integer and its fields; ReadArchive
// mirrors it.
class TPersistentObject : public TPersistent {
public:
    VANTOR_CLASS(TPersistentObject)

    TPersistentObject() = default;

    // Answers the reference-counted interface protocol without counting: the object is never
    // freed through it.
    int AddRef() { return 1; }
    int ReleaseRef() { return 0; }

    // Bytes written raw before the archive and checked when loading; none by default.
    virtual std::string ArchiveSignature() const { return {}; }
    virtual TVirtualWriterClass DefaultWriter() const { return &TBinaryWriter::Create; }
    virtual TVirtualReaderClass DefaultReader() const { return &TBinaryReader::Create; }

    // A new object of the same class (virtual construction) assigned from this one.
    std::unique_ptr<TPersistentObject> CloneObject() const;

    virtual void WriteArchive(TVirtualWriter* writer) const;
    virtual void ReadArchive(TVirtualReader* reader);
    // Raises EFilerException "<class name> : unknown archive version <n>".
    [[noreturn]] void RaiseUnknownVersion(int n) const;

    // An absent writer or reader class means the binary one (the stream forms) or the object's
    // default (the file and string forms).
    void SaveArchiveToStream(std::ostream& stream, TVirtualWriterClass writerClass = nullptr) const;
    void LoadArchiveFromStream(std::istream& stream, TVirtualReaderClass readerClass = nullptr);
    void SaveArchiveToFile(const std::string& fileName, TVirtualWriterClass writerClass = nullptr) const;
    void LoadArchiveFromFile(const std::string& fileName, TVirtualReaderClass readerClass = nullptr);
    std::string SaveArchiveToString(TVirtualWriterClass writerClass = nullptr) const;
    void LoadArchiveFromString(const std::string& data, TVirtualReaderClass readerClass = nullptr);

    // From an object of exactly the same class: a deep copy through an in-memory archive.
    void Assign(const TPersistent* source) override;
};

using TObjectListSortCompare = std::function<int(TObject* item1, TObject* item2)>;

// A list of object references. It frees its items only when asked to (FreeItems,
// FreeItemsAndClear); its archive names the class of every persistent item.
class TPersistentObjectList : public TPersistentObject {
public:
    VANTOR_CLASS(TPersistentObjectList)

    TPersistentObjectList() = default;
    ~TPersistentObjectList() override;

    int Count() const { return count_; }
    void SetCount(int value);
    int Capacity() const { return static_cast<int>(items_.size()); }
    void SetCapacity(int value);
    int GrowBy() const { return grow_by_; }
    void SetGrowBy(int value) { grow_by_ = value; }
    // The items, contiguous; valid until the capacity changes.
    TObject** List() { return items_.data(); }

    // Plain access without bounds check.
    TObject* Items(int index) const { return items_[static_cast<std::size_t>(index)]; }
    void SetItems(int index, TObject* item) { items_[static_cast<std::size_t>(index)] = item; }
    TObject*& operator[](int index) { return items_[static_cast<std::size_t>(index)]; }

    int Add(TObject* item);
    void Insert(int index, TObject* item);
    void Delete(int index);
    int IndexOf(const TObject* item) const;
    int Remove(TObject* item);
    // Removes and returns the last item; null when empty.
    TObject* Pop();
    void Sort(const TObjectListSortCompare& compare);

    // Count and capacity 0; the items are not freed.
    virtual void Clear();
    // Frees every item, last first, leaving the references in place.
    void FreeItems();
    virtual void FreeItemsAndClear();

    void WriteArchive(TVirtualWriter* writer) const override;
    void ReadArchive(TVirtualReader* reader) override;

protected:
    // Raises EListError "Invalid list index".
    [[noreturn]] virtual void IndexError(int index) const;
    // Called with each object the reader creates, before it reads itself.
    virtual void ItemCreatedByReader(TPersistentObject* /*object*/) {}

private:
    void Grow();
    void QuickSort(int lo, int hi, const TObjectListSortCompare& compare);
    TObject* ReadItem(TVirtualReader* reader, std::vector<const TClassInfo*>& classes);

    std::vector<TObject*> items_;  // size() is the capacity
    int count_ = 0;
    int grow_by_ = 16;
};

} // namespace vantor
