// Pick lists and the decoding of selection buffers.
#include "scene/Picking.h"

#include <algorithm>
#include <cctype>
#include <string>

#include <memory>

#include "math/Exceptions.h"
#include "platform/Properties.h"
#include "scene/SceneObject.h"

namespace vantor {

namespace {

// Compares byte by byte with case folded, so "abc" sorts before "ABD". Each char goes through
// unsigned char first because std::tolower takes only values an unsigned char can hold.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

const TClassInfo& TPickRecord::StaticClass() {
    static const TClassInfo info = DefineClass<TPickRecord, TObject>("TPickRecord");
    return info;
}

const TClassInfo& TGLPickList::StaticClass() {
    static const TClassInfo info = DefineClass<TGLPickList, TPersistentObjectList>("TGLPickList");
    return info;
}

// Goes through Clear, so freeing the list also deletes every record it still holds.
TGLPickList::~TGLPickList() { Clear(); }

void TGLPickList::Clear() {
    // Each record is deleted and its slot set to null before the base Clear runs, so the base
    // never sees a freed pointer.
    for (int i = 0; i < Count(); ++i) {
        delete Items(i);
        SetItems(i, nullptr);
    }
    TPersistentObjectList::Clear();
}

const TPickRecord& TGLPickList::Item(int index) const {
    if (index < 0 || index >= Count()) IndexError(index);
    return *static_cast<const TPickRecord*>(Items(index));
}

// pkNone and any unknown mode always give false, so AddHit appends. A record with no hit object
// sorts by the empty name, which puts it first under pkName.
bool TGLPickList::Before(const TPickRecord& a, const TPickRecord& b) const {
    switch (sort_mode_) {
    case pkName: {
        static const std::string none;
        return LessIgnoringCase(a.HitObject ? a.HitObject->Name() : none,
                                b.HitObject ? b.HitObject->Name() : none);
    }
    case pkMinDepth: return a.DepthMin < b.DepthMin;
    case pkMaxDepth: return a.DepthMax < b.DepthMax;
    default: return false;
    }
}

void TGLPickList::AddHit(TGLBaseSceneObject* object, TPickSubObjects subNames, float depthMin,
                         float depthMax) {
    auto record = std::make_unique<TPickRecord>();
    record->HitObject = object;
    record->SubNames = std::move(subNames);
    record->DepthMin = depthMin;
    record->DepthMax = depthMax;
    // The list is always sorted, so the new record goes after every record not after it.
    int lo = 0, hi = Count();
    // Upper-bound binary search: lo ends at the first record the new one sorts before. Equal keys
    // therefore keep the order they were added in. For depths 1, 2, 2, 3, a new 2 lands at index
    // 3.
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (Before(*record, Item(mid)))
            hi = mid;
        else
            lo = mid + 1;
    }
    // The record is released only after Insert returns, so if Insert throws, the unique_ptr still
    // frees it.
    Insert(lo, record.get());
    record.release();
}

// The top 31 bits are scaled by 2^31 - 1. Word 0 gives 0 and word 0xFFFFFFFF gives 1.
float SelectionDepth(std::uint32_t word) { return float(word >> 1) / 2147483647.0f; }

void DecodeSelectionBuffer(std::span<const std::uint32_t> buffer, int hits, TGLPickList& list) {
    std::size_t at = 0;
    for (int i = 0; i < hits; ++i) {
        // at never passes the buffer size, because each record is checked to fit before at moves
        // on. So this subtraction cannot wrap.
        if (buffer.size() - at < 3) return;
        const std::uint32_t names = buffer[at];
        if (names > buffer.size() - at - 3) return;
        const float depthMin = SelectionDepth(buffer[at + 1]);
        const float depthMax = SelectionDepth(buffer[at + 2]);
        const std::uint32_t* name = buffer.data() + at + 3;
        at += 3 + names;
        // A record with no names is still stepped over but adds nothing.
        if (names == 0) continue;
        TGLBaseSceneObject* object = TGLBaseSceneObject::ObjectForPickName(name[0]);
        if (!object) continue;
        TPickSubObjects subNames;
        subNames.reserve(names - 1);
        for (std::uint32_t k = 1; k < names; ++k) subNames.push_back(static_cast<std::int32_t>(name[k]));
        list.AddHit(object, std::move(subNames), depthMin, depthMax);
    }
}

} // namespace vantor
