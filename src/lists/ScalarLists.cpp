// Lists of texture points, integers, singles and bytes; sorting by key bits.

#include <bit>

#include "lists/VectorLists.h"
#include "platform/Properties.h"

namespace vantor {

const TClassInfo& TTexPointList::StaticClass() {
    // A function-local static, so the class info is built on the first call, including a call made
    // during static initialisation by the registration objects at the end of this file.
    static const TClassInfo info = DefineClass<TTexPointList, TBaseList>("TTexPointList");
    return info;
}

const TClassInfo& TIntegerList::StaticClass() {
    static const TClassInfo info = DefineClass<TIntegerList, TBaseList>("TIntegerList");
    return info;
}

void TIntegerList::Add2(std::int32_t a, std::int32_t b) {
    // GrowForAdds can move the storage, so List() is read after it and not before.
    const int first = GrowForAdds(2);
    List()[first] = a;
    List()[first + 1] = b;
}

void TIntegerList::Add3(std::int32_t a, std::int32_t b, std::int32_t c) {
    const int first = GrowForAdds(3);
    List()[first] = a;
    List()[first + 1] = b;
    List()[first + 2] = c;
}

void TIntegerList::AddSeries(std::int32_t start, std::int32_t step, int n) {
    if (n <= 0) return;
    // Capacity for the whole series is requested before the count is raised by n.
    EnsureCapacity(Count() + n);
    const int first = GrowForAdds(n);
    // Unsigned arithmetic: a long series wraps around instead of overflowing.
    auto value = static_cast<std::uint32_t>(start);
    // Example: start 2147483646, step 1 and n 3 give 2147483646, 2147483647, then -2147483648.
    for (int i = 0; i < n; ++i, value += static_cast<std::uint32_t>(step))
        List()[first + i] = static_cast<std::int32_t>(value);
}

const TClassInfo& TSingleList::StaticClass() {
    static const TClassInfo info = DefineClass<TSingleList, TBaseList>("TSingleList");
    return info;
}

const TClassInfo& TByteList::StaticClass() {
    static const TClassInfo info = DefineClass<TByteList, TBaseList>("TByteList");
    return info;
}

namespace {

void SortRangeByKeyBits(TSingleList& keys, int lo, int hi, TPersistentObjectList& companion) {
    // The key is the single's bit pattern read as a signed integer: -1.0 sorts before -2.0, and
    // both sort before 0.5.
    auto key = [&keys](int i) { return std::bit_cast<std::int32_t>(keys.List()[i]); };
    auto exchange = [&](int i, int j) {
        keys.Swap(i, j);
        std::swap(companion[i], companion[j]);
    };
    // A two-item range is settled by one comparison.
    if (hi - lo == 1) {
        if (key(lo) > key(hi)) exchange(lo, hi);
        return;
    }
    int i;
    do {
        i = lo;
        int j = hi;
        // The pivot is the key at the midpoint index; items equal to it may be exchanged and can
        // end up on either side.
        const std::int32_t pivot = key(static_cast<int>(static_cast<unsigned>(lo + hi) >> 1));
        do {
            while (key(i) < pivot) ++i;
            while (key(j) > pivot) --j;
            if (i <= j) {
                exchange(i, j);
                ++i;
                --j;
            }
        } while (i <= j);
        // Only the left part is sorted by recursion; the right part, i..hi, is handled by the next
        // pass of the outer loop instead of a second call.
        if (lo < j) SortRangeByKeyBits(keys, lo, j, companion);
        lo = i;
    } while (lo < hi);
}

} // namespace

void SortByKeyBits(TSingleList& keys, int lo, int hi, TPersistentObjectList& companion) {
    // Empty and one-item ranges return before the bounds are asserted.
    if (hi <= lo) return;
    Assert(lo >= 0 && hi < keys.Count() && hi < companion.Count(), kVectorListsUnit);
    SortRangeByKeyBits(keys, lo, hi, companion);
}

static TClassRegistration registerTexPointList(TTexPointList::StaticClass());
static TClassRegistration registerSingleList(TSingleList::StaticClass());
static TClassRegistration registerIntegerList(TIntegerList::StaticClass());
static TClassRegistration registerByteList(TByteList::StaticClass());

} // namespace vantor
