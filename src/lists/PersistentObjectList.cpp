// TPersistentObjectList: a list of object references and its archive with a class table.

#include <algorithm>
#include <cstdint>
#include <utility>

#include "lists/PersistentClasses.h"
#include "platform/Properties.h"

namespace vantor {

namespace {

// Object lists nested deeper than this in one archive are taken as broken data.
constexpr int kMaxListDepth = 64;

[[noreturn]] void BrokenArchive() { throw EFilerException("Broken ObjectList archive"); }

} // namespace

const TClassInfo& TPersistentObjectList::StaticClass() {
    static const TClassInfo info =
        DefineClass<TPersistentObjectList, TPersistentObject>("TPersistentObjectList");
    return info;
}

// The qualified call runs this class's Clear directly. Clear only drops the references, so items
// nobody freed stay alive.
TPersistentObjectList::~TPersistentObjectList() { TPersistentObjectList::Clear(); }

void TPersistentObjectList::IndexError(int) const { throw EListError("Invalid list index"); }

void TPersistentObjectList::SetCapacity(int value) {
    // Resizing keeps the existing pointers and fills new slots with null. Shrinking below the
    // count cuts the count to match.
    if (value < 0) IndexError(value);
    items_.resize(static_cast<std::size_t>(value), nullptr);
    if (count_ > value) count_ = value;
}

void TPersistentObjectList::SetCount(int value) {
    if (value < 0) IndexError(value);
    if (value > Capacity()) SetCapacity(value);
    // Every slot newly inside the count is set to null, including one still holding a pointer left
    // by Delete or Pop. After a Pop from 5 items, SetCount(5) makes item 4 null.
    for (int i = count_; i < value; ++i) items_[static_cast<std::size_t>(i)] = nullptr;
    count_ = value;
}

void TPersistentObjectList::Grow() {
    // Capacity grows only when the list is full, by GrowBy, or by 1 when GrowBy is zero or
    // negative. A full list of 16 with the default step grows to 32.
    if (count_ == Capacity()) SetCapacity(Capacity() + (grow_by_ > 0 ? grow_by_ : 1));
}

int TPersistentObjectList::Add(TObject* item) {
    Grow();
    items_[static_cast<std::size_t>(count_)] = item;
    // Returns the new item's index, which is the count before the add.
    return count_++;
}

void TPersistentObjectList::Insert(int index, TObject* item) {
    // An index equal to the count appends.
    if (index < 0 || index > count_) IndexError(index);
    Grow();
    // Grow has already made room, so moving [index, count) up one slot stays inside the storage.
    std::move_backward(items_.begin() + index, items_.begin() + count_, items_.begin() + count_ + 1);
    items_[static_cast<std::size_t>(index)] = item;
    ++count_;
}

void TPersistentObjectList::Delete(int index) {
    if (index < 0 || index >= count_) IndexError(index);
    // The items after index move down by one. Capacity is unchanged, and the slot just past the
    // new count keeps its old pointer.
    std::move(items_.begin() + index + 1, items_.begin() + count_, items_.begin() + index);
    --count_;
}

int TPersistentObjectList::IndexOf(const TObject* item) const {
    // Compares pointers only and returns the first match, or -1 when there is none.
    for (int i = 0; i < count_; ++i)
        if (items_[static_cast<std::size_t>(i)] == item) return i;
    return -1;
}

int TPersistentObjectList::Remove(TObject* item) {
    const int index = IndexOf(item);
    if (index >= 0) Delete(index);
    return index;
}

TObject* TPersistentObjectList::Pop() {
    if (count_ == 0) return nullptr;
    // The returned item can itself be null if a null was stored.
    return items_[static_cast<std::size_t>(--count_)];
}

void TPersistentObjectList::Clear() {
    count_ = 0;
    // The count and the storage both go, so capacity drops back to 0.
    items_.clear();
    items_.shrink_to_fit();
}

void TPersistentObjectList::FreeItems() {
    // Deleting a null slot does nothing. The pointers stay in the list, so it still refers to the
    // freed objects until Clear or SetCount drops them.
    for (int i = count_ - 1; i >= 0; --i) delete items_[static_cast<std::size_t>(i)];
}

void TPersistentObjectList::FreeItemsAndClear() {
    FreeItems();
    Clear();
}

void TPersistentObjectList::Sort(const TObjectListSortCompare& compare) {
    if (count_ > 1) QuickSort(0, count_ - 1, compare);
}

// Middle pivot and inward scans; recursion on the left part, a loop on the right one.
void TPersistentObjectList::QuickSort(int lo, int hi, const TObjectListSortCompare& compare) {
    TObject** items = items_.data();
    int i;
    do {
        i = lo;
        int j = hi;
        // The pivot is the middle item's pointer, held by value so the swaps below do not move it.
        // The left scan stops at items not less than the pivot and the right scan at items not
        // greater, and the pivot itself stops both scans.
        TObject* pivot = items[static_cast<unsigned>(lo + hi) >> 1];
        do {
            while (compare(items[i], pivot) < 0) ++i;
            while (compare(items[j], pivot) > 0) --j;
            if (i <= j) {
                std::swap(items[i], items[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        // Only the left part recurses; the loop then carries on with [i, hi]. For 3,1,2 the pivot
        // is 1 and a swap gives 1,3,2. Then [1,2] has pivot 3 and a swap gives 1,2,3.
        if (lo < j) QuickSort(lo, j, compare);
        lo = i;
    } while (i < hi);
}

// Archive: version 0, then a list of items. An item of a persistent class is its class (the name
// the first time, then the class's position in the table of names written so far) followed by its
// own archive; any other reference is false and a number.
void TPersistentObjectList::WriteArchive(TVirtualWriter* writer) const {
    TPersistentObject::WriteArchive(writer);
    // The version comes after the inherited part, which writes nothing at this level.
    writer->PutInteger(0);
    writer->PutListStart();
    // Each list keeps its own class table, so a nested list starts its own numbering and the
    // reader builds the same table in the same order. Items of classes X, Y, X are written as "X",
    // its archive, "Y", its archive, 0, its archive.
    std::vector<const TClassInfo*> classes;
    for (int i = 0; i < count_; ++i) {
        TObject* item = items_[static_cast<std::size_t>(i)];
        if (const auto* object = dynamic_cast<const TPersistentObject*>(item)) {
            const TClassInfo* cls = &object->ClassType();
            const auto known = std::find(classes.begin(), classes.end(), cls);
            if (known == classes.end()) {
                writer->PutString(cls->Name());
                classes.push_back(cls);
            } else {
                writer->PutInteger(static_cast<std::int32_t>(known - classes.begin()));
            }
            object->WriteArchive(writer);
        } else {
            // A false tag marks a reference that is not a persistent object.
            writer->PutBoolean(false);
            writer->PutInteger(static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(item)));
        }
    }
    writer->PutListEnd();
}

TObject* TPersistentObjectList::ReadItem(TVirtualReader* reader, std::vector<const TClassInfo*>& classes) {
    const TClassInfo* cls = nullptr;
    // The next tag picks the form without consuming it. A string tag brings a new class name, an
    // integer tag refers back to the table, and a boolean tag marks a non-persistent reference.
    switch (reader->PeekTag()) {
    case atString:
    case atLongString: {
        const std::string name = reader->GetString();
        cls = &FindClass(name);
        // The check runs before the class enters the table, so only persistent classes can be
        // created or referred to by index.
        if (!cls->InheritsFrom(TPersistentObject::StaticClass()))
            throw EFilerException(cls->Name() + " is not a persistent object class");
        classes.push_back(cls);
        break;
    }
    case atInt8:
    case atInt16:
    case atInt32: {
        const std::int32_t index = reader->GetInteger();
        // An index that no earlier name in this list has assigned means broken data.
        if (index < 0 || static_cast<std::size_t>(index) >= classes.size()) BrokenArchive();
        cls = classes[static_cast<std::size_t>(index)];
        break;
    }
    case atFalse:
    case atTrue:
        // A reference that is not a persistent object means nothing outside the process that
        // wrote it: it is read back as an empty reference.
        reader->GetBoolean();
        reader->GetInteger();
        return nullptr;
    default:
        BrokenArchive();
    }
    // The unique_ptr frees the new object if the hook or ReadArchive throws.
    std::unique_ptr<TObject> created(cls->Create(nullptr));
    auto* object = dynamic_cast<TPersistentObject*>(created.get());
    if (object == nullptr) BrokenArchive();
    // The hook sees the object before any of its data has been read.
    ItemCreatedByReader(object);
    object->ReadArchive(reader);
    return created.release();
}

void TPersistentObjectList::ReadArchive(TVirtualReader* reader) {
    TPersistentObject::ReadArchive(reader);
    // Items the list already holds are freed before the new ones are read.
    FreeItemsAndClear();
    const std::int32_t version = reader->GetInteger();
    if (version != 0) RaiseUnknownVersion(version);
    reader->GetListStart();
    struct TDepth {
        TVirtualReader* reader;
        // The depth rises for this list and falls again when this function leaves, whether by
        // return or by exception.
        explicit TDepth(TVirtualReader* r) : reader(r) { reader->SetListDepth(reader->ListDepth() + 1); }
        ~TDepth() { reader->SetListDepth(reader->ListDepth() - 1); }
    } depth(reader);
    // The check comes after this list has been counted, so the 65th nested list is rejected.
    if (reader->ListDepth() > kMaxListDepth) BrokenArchive();
    std::vector<const TClassInfo*> classes;
    while (!reader->AtListEnd()) {
        // The item stays held until Add has stored it, so a failed allocation in Add does not leak
        // it.
        std::unique_ptr<TObject> item(ReadItem(reader, classes));
        Add(item.get());
        item.release();
    }
    // Consumes the end tag that AtListEnd only peeked at.
    reader->GetListEnd();
}

// Registers the list class with the class registry during static initialisation.
static TClassRegistration registerPersistentObjectList(TPersistentObjectList::StaticClass());

} // namespace vantor
