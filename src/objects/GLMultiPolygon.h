#pragma once
// Planar contours merged into closed outlines by the GLU tessellator (contour 0 the outer shape,
// the others holes), and the flat shape with holes that fills those outlines on both sides.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lists/PersistentClasses.h"
#include "lists/VectorLists.h"
#include "objects/GLGeomObjects.h"
#include "objects/GLLines.h"
#include "scene/GLMisc.h"
#include "scene/SceneObject.h"

namespace vantor {

inline constexpr const char* kGLMultiPolygonUnit = "GLMultiPolygon";

// The points of one contour; any change is a change of the contour that owns them.
class TGLContourNodes : public TGLNodes {
public:
    VANTOR_CLASS(TGLContourNodes)
    explicit TGLContourNodes(TPersistent* owner) : TGLNodes(owner) {}
    void NodesChanged() override;

protected:
    std::unique_ptr<TGLNodes> NewEmpty(TPersistent* owner, const TClassInfo&) const override {
        return std::make_unique<TGLContourNodes>(owner);
    }
};

// One planar loop of points, straight or through a cubic spline.
class TGLContour : public TCollectionItem {
public:
    VANTOR_CLASS(TGLContour)

    explicit TGLContour(TCollection* collection);
    ~TGLContour() override;

    const std::string& Description() const { return description_; }
    void SetDescription(std::string value) { description_ = std::move(value); }
    TGLContourNodes* Nodes() const { return nodes_.get(); }
    void SetNodes(const TGLContourNodes& value);
    int Division() const { return division_; }
    // Stores max(value, 1).
    void SetDivision(int value);
    // Every mode but lsmLines means the cubic spline through the nodes.
    TLineSplineMode SplineMode() const { return spline_mode_; }
    void SetSplineMode(TLineSplineMode value);

    // Tells the collection that this contour changed.
    void NotifyChanged() { Changed(false); }

    void Assign(const TPersistent* source) override;
    // The description, or "GLContour: n nodes".
    std::string DisplayName() const override;

private:
    std::string description_;
    std::unique_ptr<TGLContourNodes> nodes_;
    int division_ = 10;
    TLineSplineMode spline_mode_ = lsmLines;
};

class TGLContours : public TNotifyCollection {
public:
    VANTOR_CLASS(TGLContours)
    explicit TGLContours(TPersistent* owner) : TNotifyCollection(owner, TGLContour::StaticClass()) {}

    TGLContour* Items(int index) const { return static_cast<TGLContour*>(TCollection::Items(index)); }
    TGLContour* Add() { return static_cast<TGLContour*>(TCollection::Add()); }
};

// Closed loops of points, each its own list; the last one added is being filled.
class TPolygonList : public TPersistentObjectList {
public:
    VANTOR_CLASS(TPolygonList)
    TPolygonList() = default;
    ~TPolygonList() override;

    TAffineVectorList* Outline(int index) const { return static_cast<TAffineVectorList*>(Items(index)); }
    void AddOutline();
    TAffineVectorList* CurrentOutline() const { return current_; }
    // Frees the outlines: the list owns them.
    void Clear() override;
    void FreeItemsAndClear() override { Clear(); }

private:
    TAffineVectorList* current_ = nullptr;
};

// Fixed-size entries handed out from blocks that never move, so that an entry keeps its address
// until the pool is freed (the tessellator keeps the vertex data it is given until the polygon
// is closed).
class TVectorPool {
public:
    // Both must be positive.
    TVectorPool(int entriesPerBlock, int entrySize);
    TVectorPool(const TVectorPool&) = delete;
    TVectorPool& operator=(const TVectorPool&) = delete;

    int EntrySize() const { return entry_size_; }
    int EntriesPerBlock() const { return entries_per_block_; }
    int BlockCount() const { return static_cast<int>(blocks_.size()); }
    // The next free entry, in a new block when the current one is full.
    void* NewVector();

private:
    void AddBlock();

    int entry_size_;
    int entries_per_block_;
    std::size_t block_size_;
    int used_ = 0;
    std::byte* current_ = nullptr;
    std::vector<std::unique_ptr<std::byte[]>> blocks_;
};

// Contours and the outlines merged from them, kept until a contour changes.
class TMultiPolygonBase : public TVantorObject {
public:
    VANTOR_CLASS(TMultiPolygonBase)

    explicit TMultiPolygonBase(TComponent* owner);
    ~TMultiPolygonBase() override;

    TGLContours* Contours() const { return contours_.get(); }
    void SetContours(const TGLContours& value);
    // The nodes of contour i, appending empty contours up to i when needed.
    TGLContourNodes* ContourNodes(int i);
    // The merged outlines, built on first request after a change.
    TPolygonList& Outlines();
    bool HasOutlines() const { return outlines_ != nullptr; }

    // Drops the outlines and invalidates the geometry, when they were built.
    virtual void ContoursChanged(TObject* sender);
    void Assign(const TPersistent* source) override;

protected:
    // The outlines as one filled polygon; a normal, when given, goes to OpenGL and the tessellator.
    void RenderOutlines(bool textured, const TVec3* normal, bool reverse);

private:
    void BuildOutlines(TPolygonList& list);

    std::unique_ptr<TGLContours> contours_;
    TVec3 outline_normal_{0, 0, 1};
    std::unique_ptr<TPolygonList> outlines_;
};

// A flat shape with holes in the contours' plane, drawn facing +Z (top) and -Z (bottom).
class TGLMultiPolygon : public TMultiPolygonBase {
public:
    VANTOR_CLASS(TGLMultiPolygon)
    explicit TGLMultiPolygon(TComponent* owner) : TMultiPolygonBase(owner) {}

    TPolygonParts Parts() const { return parts_; }
    void SetParts(TPolygonParts value) { StoreAndInvalidate(parts_, value); }

    void Assign(const TPersistent* source) override;
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    TPolygonParts parts_{ppTop, ppBottom};
};

} // namespace vantor
