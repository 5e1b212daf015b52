#pragma once
// Growable typed lists that store their items packed and contiguous, so that vertex, normal,
// colour, texture-coordinate and index storage goes to OpenGL arrays without copying. Every list
// archives itself (count, item size and the raw items).
//
// Item access by index is not checked: callers keep indices below Count(). Addresses of items
// (List(), ItemPtr()) stay valid only until the next operation that can change the capacity.

#include <cstdint>
#include <cstring>

#include "lists/PersistentClasses.h"
#include "math/VectorGeometry.h"
#include "platform/Sets.h"

namespace vantor {

inline constexpr const char* kVectorListsUnit = "VectorLists";

enum TBaseListOption : std::uint8_t { bloSetCountResetsMemory };
using TBaseListOptions = TSet<TBaseListOption>;

class TBaseList : public TPersistentObject {
public:
    VANTOR_CLASS(TBaseList)
    ~TBaseList() override;

    int Count() const { return count_; }
    // Raising the count zero-fills the new items (with bloSetCountResetsMemory) and raises the
    // capacity to exactly the count when it is smaller; lowering it keeps the capacity.
    void SetCount(int value);
    int Capacity() const { return capacity_; }
    // Reallocates to exactly value items, keeping the contents up to the smaller size.
    virtual void SetCapacity(int value);
    int GrowBy() const { return grow_by_; }
    void SetGrowBy(int value) { grow_by_ = value; }
    int ItemSize() const { return item_size_; }
    TBaseListOptions Options() const { return options_; }
    void SetOptions(TBaseListOptions value) { options_ = value; }

    void AddZeroed(int n);
    void EnsureCapacity(int n);
    // Count 0, capacity kept.
    void Clear() { count_ = 0; }
    // Count and capacity 0, storage freed.
    void Release() { SetCapacity(0); }
    void Swap(int i, int j);
    void ReverseOrder();
    void* ItemPtr(int index) const { return static_cast<std::uint8_t*>(data_) + static_cast<std::size_t>(index) * static_cast<std::size_t>(item_size_); }

    // From another list: its count and GrowBy, and its items when it is of this class (or
    // derives from it); items of another class are not convertible and come out zero-filled.
    // An absent source releases this list.
    void Assign(const TPersistent* source) override;

    void WriteArchive(TVirtualWriter* writer) const override;
    void ReadArchive(TVirtualReader* reader) override;

protected:
    explicit TBaseList(int itemSize);

    template <class T>
    T* Typed() const { return static_cast<T*>(data_); }
    // Makes room for one more item (growing a full list by GrowBy) and returns its index.
    int GrowForAdd();
    // Raises the count by n, growing in steps of GrowBy, and returns the first new index.
    int GrowForAdds(int n);
    template <class T>
    int AddItem(const T& item) {
        const int index = GrowForAdd();
        Typed<T>()[index] = item;
        return index;
    }

private:
    int count_ = 0;
    int capacity_ = 0;
    int grow_by_ = 16;
    TBaseListOptions options_{bloSetCountResetsMemory};
    void* data_ = nullptr;
    int item_size_;
};

// Lists of items whose first three singles are a vector.
class TBaseVectorList : public TBaseList {
public:
    VANTOR_CLASS(TBaseVectorList)

    // Component-wise; an empty list gives min (+inf, +inf, +inf) and max (-inf, -inf, -inf).
    virtual void Bounds(TVec3& min, TVec3& max) const;
    virtual TVec3 SumAll() const;
    virtual void NormalizeAll();
    // The largest Manhattan distance between paired items of two lists of the same count.
    virtual float MaxManhattan(const TBaseVectorList& other) const;
    virtual void TranslateAll(const TVec3& delta);
    // Item i plus / minus the other list's item i; other has at least Count() items.
    virtual void TranslateByList(const TBaseVectorList& other);
    virtual void UntranslateByList(const TBaseVectorList& other);
    // This list becomes the interpolation at t of two lists of its own class and the same count;
    // lists of other classes leave it unchanged.
    virtual void LerpLists(const TBaseList* a, const TBaseList* b, float t);
    // Item i plus the other list's item i times f.
    virtual void CombineScaled(const TBaseVectorList& other, float f);
    // Item i becomes the rotation angles at t between a's and b's item i.
    void EulerLerpLists(const TBaseVectorList& a, const TBaseVectorList& b, float t);
    void CombineAngles(const TBaseVectorList& other, float f);

    void WriteArchive(TVirtualWriter* writer) const override;
    void ReadArchive(TVirtualReader* reader) override;

protected:
    using TBaseList::TBaseList;
    TVec3 VectorAt(int index) const {
        TVec3 v;
        std::memcpy(&v, ItemPtr(index), sizeof v);
        return v;
    }
    void SetVectorAt(int index, const TVec3& v) { std::memcpy(ItemPtr(index), &v, sizeof v); }
};

class TAffineVectorList : public TBaseVectorList {
public:
    VANTOR_CLASS(TAffineVectorList)
    TAffineVectorList() : TBaseVectorList(sizeof(TVec3)) {}

    TVec3* List() const { return Typed<TVec3>(); }
    TVec3& operator[](int index) const { return List()[index]; }
    TVec3 Items(int index) const { return List()[index]; }
    void SetItems(int index, const TVec3& v) { List()[index] = v; }
    // x, y and z of v.
    void SetFromVec4(int index, const TVec4& v) { List()[index] = {v.x, v.y, v.z}; }

    int Add(const TVec3& v) { return AddItem(v); }
    int Add(float x, float y, float z) { return AddItem(TVec3{x, y, z}); }
    void Add3(const TVec3& a, const TVec3& b, const TVec3& c);
    // Appends the other list's items (nothing for an absent or empty one).
    void AppendList(const TAffineVectorList* other);
    // The first item bit-identical to v, or -1.
    int IndexOf(const TVec3& v) const;
    int FindOrAdd(const TVec3& v);

    void ScaleAll(float factor);
    void ScaleComponents(const TVec3& factors);

    void NormalizeAll() override;
    void TranslateAll(const TVec3& delta) override;
    void LerpLists(const TBaseList* a, const TBaseList* b, float t) override;
};

class TVectorList : public TBaseVectorList {
public:
    VANTOR_CLASS(TVectorList)
    TVectorList() : TBaseVectorList(sizeof(TVec4)) {}

    TVec4* List() const { return Typed<TVec4>(); }
    TVec4& operator[](int index) const { return List()[index]; }
    TVec4 Items(int index) const { return List()[index]; }
    void SetItems(int index, const TVec4& v) { List()[index] = v; }

    int Add(const TVec4& v) { return AddItem(v); }
    int Add(const TVec3& p, float w) { return AddItem(Vec4Extend(p, w)); }
    int AddPoint(const TVec3& p) { return Add(p, 1.0f); }
    int AddPoint(float x, float y, float z) { return AddItem(TVec4{x, y, z, 1.0f}); }

    void LerpLists(const TBaseList* a, const TBaseList* b, float t) override;
};

class TQuaternionList : public TBaseVectorList {
public:
    VANTOR_CLASS(TQuaternionList)
    TQuaternionList() : TBaseVectorList(sizeof(TQuat)) {}

    TQuat* List() const { return Typed<TQuat>(); }
    TQuat& operator[](int index) const { return List()[index]; }
    TQuat Items(int index) const { return List()[index]; }
    void SetItems(int index, const TQuat& q) { List()[index] = q; }
    int Add(const TQuat& q) { return AddItem(q); }

    // Per-item slerp.
    void LerpLists(const TBaseList* a, const TBaseList* b, float t) override;
    // Given another quaternion list: item i := item i * slerp(identity, other item i, f).
    void CombineScaled(const TBaseVectorList& other, float f) override;
};

class TTexPointList : public TBaseList {
public:
    VANTOR_CLASS(TTexPointList)
    TTexPointList() : TBaseList(sizeof(TTexCoord)) {}

    TTexCoord* List() const { return Typed<TTexCoord>(); }
    TTexCoord& operator[](int index) const { return List()[index]; }
    TTexCoord Items(int index) const { return List()[index]; }
    void SetItems(int index, const TTexCoord& v) { List()[index] = v; }
    int Add(const TTexCoord& v) { return AddItem(v); }
    int Add(float s, float t) { return AddItem(TTexCoord{s, t}); }
};

class TIntegerList : public TBaseList {
public:
    VANTOR_CLASS(TIntegerList)
    TIntegerList() : TBaseList(sizeof(std::int32_t)) {}

    std::int32_t* List() const { return Typed<std::int32_t>(); }
    std::int32_t& operator[](int index) const { return List()[index]; }
    std::int32_t Items(int index) const { return List()[index]; }
    void SetItems(int index, std::int32_t value) { List()[index] = value; }

    int Add(std::int32_t value) { return AddItem(value); }
    void Add2(std::int32_t a, std::int32_t b);
    void Add3(std::int32_t a, std::int32_t b, std::int32_t c);
    // Appends start, start + step, ... (n values; nothing for n <= 0).
    void AddSeries(std::int32_t start, std::int32_t step, int n);
};

class TSingleList : public TBaseList {
public:
    VANTOR_CLASS(TSingleList)
    TSingleList() : TBaseList(sizeof(float)) {}

    float* List() const { return Typed<float>(); }
    float& operator[](int index) const { return List()[index]; }
    float Items(int index) const { return List()[index]; }
    void SetItems(int index, float value) { List()[index] = value; }
    int Add(float value) { return AddItem(value); }
};

class TByteList : public TBaseList {
public:
    VANTOR_CLASS(TByteList)
    TByteList() : TBaseList(1) {}

    std::uint8_t* List() const { return Typed<std::uint8_t>(); }
    std::uint8_t& operator[](int index) const { return List()[index]; }
    std::uint8_t Items(int index) const { return List()[index]; }
    void SetItems(int index, std::uint8_t value) { List()[index] = value; }
    int Add(std::uint8_t value) { return AddItem(value); }
};

// Sorts keys lo..hi ascending and applies every exchange to the companion's references too.
// Keys compare as the signed integers of their bit patterns: non-negative keys in numeric order,
// negative ones before them in reverse numeric order.
void SortByKeyBits(TSingleList& keys, int lo, int hi, TPersistentObjectList& companion);

} // namespace vantor
