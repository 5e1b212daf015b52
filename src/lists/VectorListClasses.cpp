// The concrete vector lists: affine vectors, homogeneous vectors and quaternions.

#include "lists/VectorLists.h"
#include "platform/Properties.h"

namespace vantor {

namespace {

// Sizes this list to a's count for an interpolation between a and b, which must be lists of the
// class L with the same count; null when they are not of that class.
template <class L>
bool PrepareLerp(L& list, const TBaseList* a, const TBaseList* b) {
    // Both sources must be of class L or derive from it; any other list makes the caller leave
    // this one untouched.
    const auto* la = dynamic_cast<const L*>(a);
    const auto* lb = dynamic_cast<const L*>(b);
    if (la == nullptr || lb == nullptr) return false;
    Assert(la->Count() == lb->Count(), kVectorListsUnit);
    // Capacity is set to exactly the source count before the count is raised, so the destination
    // keeps no spare room; the caller then overwrites every item with the interpolation.
    list.SetCapacity(la->Count());
    list.SetCount(la->Count());
    return true;
}

} // namespace

// ---- TAffineVectorList

const TClassInfo& TAffineVectorList::StaticClass() {
    static const TClassInfo info = DefineClass<TAffineVectorList, TBaseVectorList>("TAffineVectorList");
    return info;
}

void TAffineVectorList::Add3(const TVec3& a, const TVec3& b, const TVec3& c) {
    // The items pointer is fetched after growth, because growing can move the storage.
    const int first = GrowForAdds(3);
    TVec3* items = List();
    items[first] = a;
    items[first + 1] = b;
    items[first + 2] = c;
}

void TAffineVectorList::AppendList(const TAffineVectorList* other) {
    if (other == nullptr || other->Count() == 0) return;
    // n is read before SetCount, so appending a list to itself copies only its original items: a
    // count of 3 becomes 6.
    const int first = Count();
    const int n = other->Count();
    SetCount(first + n);
    // other may be this list: its first n items are still in place after the storage has grown.
    std::memcpy(List() + first, other->List(), static_cast<std::size_t>(n) * sizeof(TVec3));
}

int TAffineVectorList::IndexOf(const TVec3& v) const {
    const TVec3* items = List();
    // A linear scan, so FindOrAdd costs O(Count) per call; when duplicates exist, the first match
    // wins.
    for (int i = 0; i < Count(); ++i)
        if (Vec3Identical(items[i], v)) return i;
    return -1;
}

int TAffineVectorList::FindOrAdd(const TVec3& v) {
    const int index = IndexOf(v);
    // A new vector is appended and its index returned; an existing one returns its first index, so
    // no duplicate is added.
    return index >= 0 ? index : Add(v);
}

void TAffineVectorList::ScaleAll(float factor) {
    // Treats the packed items as 3 × Count consecutive singles starting at the first x; a factor
    // of exactly 1 skips the pass.
    if (Count() > 0 && factor != 1.0f) FloatArrayScale(&List()->x, 3 * Count(), factor);
}

void TAffineVectorList::ScaleComponents(const TVec3& factors) {
    TVec3* items = List();
    for (int i = 0; i < Count(); ++i)
        items[i] = {items[i].x * factors.x, items[i].y * factors.y, items[i].z * factors.z};
}

void TAffineVectorList::NormalizeAll() {
    if (Count() > 0) Vec3ArrayNormalize(List(), Count());
}

void TAffineVectorList::TranslateAll(const TVec3& delta) {
    // Source and destination are both List(), so the shift happens in place.
    if (Count() > 0) Vec3ArrayShift(List(), Count(), delta, List());
}

void TAffineVectorList::LerpLists(const TBaseList* a, const TBaseList* b, float t) {
    if (!PrepareLerp(*this, a, b) || Count() == 0) return;
    // PrepareLerp has already checked that a and b are TAffineVectorList, which these static casts
    // rely on.
    Vec3ArrayLerp(static_cast<const TAffineVectorList*>(a)->List(),
                  static_cast<const TAffineVectorList*>(b)->List(), Count(), List(), t);
}

// ---- TVectorList

const TClassInfo& TVectorList::StaticClass() {
    static const TClassInfo info = DefineClass<TVectorList, TBaseVectorList>("TVectorList");
    return info;
}

void TVectorList::LerpLists(const TBaseList* a, const TBaseList* b, float t) {
    if (!PrepareLerp(*this, a, b) || Count() == 0) return;
    // All four components are interpolated, w included.
    Vec4ArrayLerp(static_cast<const TVectorList*>(a)->List(), static_cast<const TVectorList*>(b)->List(),
                  Count(), List(), t);
}

// ---- TQuaternionList

const TClassInfo& TQuaternionList::StaticClass() {
    static const TClassInfo info = DefineClass<TQuaternionList, TBaseVectorList>("TQuaternionList");
    return info;
}

void TQuaternionList::LerpLists(const TBaseList* a, const TBaseList* b, float t) {
    // No empty-list check is needed here: the loop simply runs zero times.
    if (!PrepareLerp(*this, a, b)) return;
    const TQuat* qa = static_cast<const TQuaternionList*>(a)->List();
    const TQuat* qb = static_cast<const TQuaternionList*>(b)->List();
    for (int i = 0; i < Count(); ++i) List()[i] = QuatSlerp(qa[i], qb[i], t);
}

void TQuaternionList::CombineScaled(const TBaseVectorList& other, float f) {
    const auto* quaternions = dynamic_cast<const TQuaternionList*>(&other);
    if (quaternions == nullptr) {
        // Other list classes fall back to the base per-item vector combination.
        TBaseVectorList::CombineScaled(other, f);
        return;
    }
    Assert(other.Count() >= Count(), kVectorListsUnit);
    for (int i = 0; i < Count(); ++i)
        List()[i] = QuatMul(List()[i], QuatSlerp(QuatIdentity, quaternions->List()[i], f));
}

static TClassRegistration registerAffineVectorList(TAffineVectorList::StaticClass());
static TClassRegistration registerVectorList(TVectorList::StaticClass());
static TClassRegistration registerQuaternionList(TQuaternionList::StaticClass());

} // namespace vantor
