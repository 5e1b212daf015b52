// TBaseList storage, growth, copying and archive; the generic vector-list operations.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "lists/VectorLists.h"
#include "platform/KeptStorage.h"
#include "platform/Properties.h"

namespace vantor {

namespace {

// An archived list is read in pieces of at most this many bytes, its storage growing with what
// actually arrives, so that a count read from an archive cannot allocate beyond the data.
constexpr std::int64_t kReadChunk = 256 * 1024;

} // namespace

// ---- TBaseList

const TClassInfo& TBaseList::StaticClass() {
    // The class record is built once, on the first call.
    static const TClassInfo info = DefineClass<TBaseList, TPersistentObject>("TBaseList");
    return info;
}

TBaseList::TBaseList(int itemSize) : item_size_(itemSize) {}

// Storage first obtained from TKeptStorage in SetCapacity is handed back there.
TBaseList::~TBaseList() { TKeptStorage::Give(data_); }

// The first allocation comes from TKeptStorage, and later sizes go through realloc, which keeps
// the first min(old, new) items. The byte size is computed in size_t so that value * item size is
// not limited to int. On failure, bad_alloc leaves capacity_ and data_ unchanged. Shrinking below
// count_ truncates it.
void TBaseList::SetCapacity(int value) {
    Assert(value >= 0, kVectorListsUnit);
    if (value == capacity_) return;
    const std::size_t bytes = static_cast<std::size_t>(value) * static_cast<std::size_t>(item_size_);
    if (value == 0) {
        TKeptStorage::Give(data_);
        data_ = nullptr;
    } else if (data_ == nullptr) {
        data_ = TKeptStorage::Take(bytes);
        if (data_ == nullptr) throw std::bad_alloc();
    } else {
        void* grown = std::realloc(data_, bytes);
        if (grown == nullptr) throw std::bad_alloc();
        data_ = grown;
    }
    capacity_ = value;
    if (count_ > value) count_ = value;
}

// Growth sets the capacity to exactly value, with no grow_by_ rounding. New items are zeroed only
// under bloSetCountResetsMemory; otherwise they hold whatever the storage held. Shrinking keeps
// the capacity.
void TBaseList::SetCount(int value) {
    Assert(value >= 0, kVectorListsUnit);
    if (value > capacity_) SetCapacity(value);
    if (value > count_ && options_.Contains(bloSetCountResetsMemory))
        std::memset(ItemPtr(count_), 0, static_cast<std::size_t>(value - count_) * static_cast<std::size_t>(item_size_));
    count_ = value;
}

// The new items are zeroed whatever options_ says.
void TBaseList::AddZeroed(int n) {
    Assert(n >= 0, kVectorListsUnit);
    if (n == 0) return;
    EnsureCapacity(count_ + n);
    std::memset(ItemPtr(count_), 0, static_cast<std::size_t>(n) * static_cast<std::size_t>(item_size_));
    count_ += n;
}

void TBaseList::EnsureCapacity(int n) {
    if (capacity_ < n) SetCapacity(n);
}

// The step is at least 1, even for zero or negative grow_by_. For example, count 16, capacity 16
// and grow_by_ 16 give capacity 32 and return index 16, a slot the caller must fill.
int TBaseList::GrowForAdd() {
    if (count_ == capacity_) SetCapacity(capacity_ + std::max(grow_by_, 1));
    return count_++;
}

// The shortfall is rounded up to whole steps. For example, capacity 10, count 8, n 5 and step 4
// give a shortfall of 3, rounded to 4, so capacity becomes 14. The new items are not initialized.
int TBaseList::GrowForAdds(int n) {
    const int first = count_;
    if (first + n > capacity_) {
        const int step = std::max(grow_by_, 1);
        SetCapacity(capacity_ + (first + n - capacity_ + step - 1) / step * step);
    }
    count_ = first + n;
    return first;
}

// 4-byte items swap as one word; other sizes swap byte by byte. There is no bounds check.
void TBaseList::Swap(int i, int j) {
    if (item_size_ == 4) {
        auto* items = Typed<std::uint32_t>();
        std::swap(items[i], items[j]);
    } else {
        auto* a = static_cast<std::uint8_t*>(ItemPtr(i));
        std::swap_ranges(a, a + item_size_, static_cast<std::uint8_t*>(ItemPtr(j)));
    }
}

void TBaseList::ReverseOrder() {
    for (int i = 0, j = count_ - 1; i < j; ++i, --j) Swap(i, j);
}

// A null source empties the list, and a source that is not a list goes to the base Assign.
// Capacity becomes exactly the source count, and grow_by_ and count_ are taken over. Bytes are
// copied only when the source inherits from this object's class and has the same item size;
// otherwise the items are zeroed.
void TBaseList::Assign(const TPersistent* source) {
    if (source == nullptr) {
        Release();
        return;
    }
    const auto* list = dynamic_cast<const TBaseList*>(source);
    if (list == nullptr) {
        TPersistentObject::Assign(source);
        return;
    }
    if (list == this) return;
    SetCapacity(list->count_);
    grow_by_ = list->grow_by_;
    count_ = list->count_;
    const std::size_t bytes = static_cast<std::size_t>(count_) * static_cast<std::size_t>(item_size_);
    if (count_ == 0) return;
    if (list->InheritsFrom(ClassType()) && list->item_size_ == item_size_)
        std::memcpy(data_, list->data_, bytes);
    else
        std::memset(data_, 0, bytes);
}

// Archive: version 0, count, item size, then the raw items.
void TBaseList::WriteArchive(TVirtualWriter* writer) const {
    TPersistentObject::WriteArchive(writer);
    writer->PutInteger(0);
    writer->PutInteger(count_);
    writer->PutInteger(item_size_);
    if (count_ > 0)
        writer->PutRaw(data_, static_cast<std::size_t>(count_) * static_cast<std::size_t>(item_size_));
}

void TBaseList::ReadArchive(TVirtualReader* reader) {
    TPersistentObject::ReadArchive(reader);
    const std::int32_t version = reader->GetInteger();
    if (version != 0) RaiseUnknownVersion(version);
    const std::int32_t count = reader->GetInteger();
    const std::int32_t itemSize = reader->GetInteger();
    if (count < 0) throw EFilerException(ClassName() + " : invalid item count " + std::to_string(count));
    // The typed views read the storage at their own stride: only the list's own item size fits.
    if (itemSize != item_size_)
        throw EFilerException(ClassName() + " : item size " + std::to_string(itemSize) +
                              " does not match " + std::to_string(item_size_));
    // Items already held are discarded, but the capacity is kept until the final trim.
    count_ = 0;
    // For a 12-byte item, a piece is 21845 items.
    const std::int64_t chunkItems = std::max<std::int64_t>(1, kReadChunk / item_size_);
    while (count_ < count) {
        const int piece = static_cast<int>(std::min<std::int64_t>(count - count_, chunkItems));
        // Capacity doubles or meets the need, whichever is larger, capped at count. For count
        // 100000 with 12-byte items, it goes 21845, 43690, 87380, then 100000.
        if (capacity_ < count_ + piece)
            SetCapacity(static_cast<int>(std::min<std::int64_t>(count, std::max<std::int64_t>(2 * std::int64_t{capacity_}, count_ + piece))));
        reader->GetRaw(ItemPtr(count_), static_cast<std::size_t>(piece) * static_cast<std::size_t>(item_size_));
        count_ += piece;
    }
    // Trims to exactly count, so a count of 0 frees the storage.
    SetCapacity(count);
}

// ---- TBaseVectorList

const TClassInfo& TBaseVectorList::StaticClass() {
    static const TClassInfo info = DefineClass<TBaseVectorList, TBaseList>("TBaseVectorList");
    return info;
}

// An empty list leaves min at +inf and max at -inf. A NaN component never replaces the running
// value, because std::min and std::max keep their first argument when the comparison is false.
void TBaseVectorList::Bounds(TVec3& min, TVec3& max) const {
    constexpr float inf = std::numeric_limits<float>::infinity();
    min = {inf, inf, inf};
    max = {-inf, -inf, -inf};
    for (int i = 0; i < Count(); ++i) {
        const TVec3 v = VectorAt(i);
        min = {std::min(min.x, v.x), std::min(min.y, v.y), std::min(min.z, v.z)};
        max = {std::max(max.x, v.x), std::max(max.y, v.y), std::max(max.z, v.z)};
    }
}

TVec3 TBaseVectorList::SumAll() const {
    TVec3 sum{0, 0, 0};
    for (int i = 0; i < Count(); ++i) Vec3Accumulate(sum, VectorAt(i));
    return sum;
}

void TBaseVectorList::NormalizeAll() {
    for (int i = 0; i < Count(); ++i) SetVectorAt(i, Vec3Normalized(VectorAt(i)));
}

// The result starts at 0, so empty lists give 0.
float TBaseVectorList::MaxManhattan(const TBaseVectorList& other) const {
    Assert(other.Count() == Count(), kVectorListsUnit);
    float result = 0;
    for (int i = 0; i < Count(); ++i) result = std::max(result, Vec3Manhattan(VectorAt(i), other.VectorAt(i)));
    return result;
}

void TBaseVectorList::TranslateAll(const TVec3& delta) {
    for (int i = 0; i < Count(); ++i) SetVectorAt(i, Vec3Sum(VectorAt(i), delta));
}

// other may be longer, and its extra items are ignored; the same holds in the two methods below.
void TBaseVectorList::TranslateByList(const TBaseVectorList& other) {
    Assert(other.Count() >= Count(), kVectorListsUnit);
    for (int i = 0; i < Count(); ++i) SetVectorAt(i, Vec3Sum(VectorAt(i), other.VectorAt(i)));
}

void TBaseVectorList::UntranslateByList(const TBaseVectorList& other) {
    Assert(other.Count() >= Count(), kVectorListsUnit);
    for (int i = 0; i < Count(); ++i) SetVectorAt(i, Vec3Diff(VectorAt(i), other.VectorAt(i)));
}

// Reaching this base version always raises.
void TBaseVectorList::LerpLists(const TBaseList*, const TBaseList*, float) {
    RaiseAssertion(kVectorListsUnit, "Abstract error");
}

void TBaseVectorList::CombineScaled(const TBaseVectorList& other, float f) {
    Assert(other.Count() >= Count(), kVectorListsUnit);
    for (int i = 0; i < Count(); ++i) SetVectorAt(i, Vec3PlusScaled(VectorAt(i), other.VectorAt(i), f));
}

// At t == 0, at t == 1, or with the same list twice, an exact copy is made through Assign, which
// also copies grow_by_. Otherwise the size is set to a's count and each item is blended.
void TBaseVectorList::EulerLerpLists(const TBaseVectorList& a, const TBaseVectorList& b, float t) {
    Assert(a.Count() == b.Count(), kVectorListsUnit);
    if (&a == &b || t == 0.0f) {
        Assign(&a);
    } else if (t == 1.0f) {
        Assign(&b);
    } else {
        SetCapacity(a.Count());
        SetCount(a.Count());
        for (int i = 0; i < Count(); ++i) SetVectorAt(i, Vec3EulerLerp(a.VectorAt(i), b.VectorAt(i), t));
    }
}

// Unlike CombineScaled, this requires equal counts.
void TBaseVectorList::CombineAngles(const TBaseVectorList& other, float f) {
    Assert(other.Count() == Count(), kVectorListsUnit);
    for (int i = 0; i < Count(); ++i) SetVectorAt(i, Vec3PlusScaled(VectorAt(i), other.VectorAt(i), f));
}

// The vector-list version tag follows the base data, matching the read order below.
void TBaseVectorList::WriteArchive(TVirtualWriter* writer) const {
    TBaseList::WriteArchive(writer);
    writer->PutInteger(0);
}

void TBaseVectorList::ReadArchive(TVirtualReader* reader) {
    TBaseList::ReadArchive(reader);
    const std::int32_t version = reader->GetInteger();
    if (version != 0) RaiseUnknownVersion(version);
}

} // namespace vantor
