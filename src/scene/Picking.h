#pragma once
// The hits of a selection-mode pick pass: one record per hit, the object whose pick name was
// first on the name stack, the further names, and the depth range, kept in a chosen order.

#include <cstdint>
#include <span>
#include <vector>

#include "lists/PersistentClasses.h"

namespace vantor {

class TGLBaseSceneObject;

enum TPickSortMode : std::uint8_t { pkNone, pkName, pkMinDepth, pkMaxDepth };

using TPickSubObjects = std::vector<std::int32_t>;

// One hit, owned by its pick list.
class TPickRecord : public TObject {
public:
    VANTOR_CLASS(TPickRecord)

    TGLBaseSceneObject* HitObject = nullptr;
    TPickSubObjects SubNames;
    float DepthMin = 0;
    float DepthMax = 0;
};

// The records of a pick, kept sorted by the mode fixed at construction. The list owns its
// records: clearing or freeing the list frees them.
class TGLPickList : public TPersistentObjectList {
public:
    VANTOR_CLASS(TGLPickList)

    explicit TGLPickList(TPickSortMode sortMode) : sort_mode_(sortMode) {}
    ~TGLPickList() override;

    TPickSortMode SortMode() const { return sort_mode_; }
    // The record at index; an index out of range raises "Invalid list index".
    const TPickRecord& Item(int index) const;
    // The hit object of the record at index.
    TGLBaseSceneObject* Hit(int index) const { return Item(index).HitObject; }

    // Adds a record where the sort mode puts it (at the end for pkNone).
    void AddHit(TGLBaseSceneObject* object, TPickSubObjects subNames, float depthMin, float depthMax);
    void Clear() override;
    void FreeItemsAndClear() override { Clear(); }

private:
    bool Before(const TPickRecord& a, const TPickRecord& b) const;

    TPickSortMode sort_mode_;
};

// A selection depth word as a depth 0 .. 1.
float SelectionDepth(std::uint32_t word);

// Adds the first hits records of an OpenGL selection buffer to the list. Each record is the
// number of names, the two depth words and the names; the first name is mapped back to its object
// (records whose first name identifies no live object are left out). A record running past the
// end of the buffer ends the decoding.
void DecodeSelectionBuffer(std::span<const std::uint32_t> buffer, int hits, TGLPickList& list);

} // namespace vantor
