#pragma once
// Box-shaped scene objects: the invisible grouping dummy cube (optionally a dashed wire cube, and
// able to compile its whole subtree into one list) and the solid cube; and the wire-cube routine.

#include <cstdint>
#include <functional>
#include <memory>

#include "context/GLContext.h"
#include "platform/Sets.h"
#include "scene/GLColor.h"
#include "scene/RenderContextInfo.h"
#include "scene/SceneObject.h"

namespace vantor {

inline constexpr const char* kGLObjectsUnit = "GLObjects";

// Asked before each render of a dummy cube; false hides it and its children for that pass.
using TGLVisibilityDeterminationEvent = std::function<bool(TObject* sender, TRenderContextInfo& rci)>;

// The twelve edges of a cube of edge length size centred on the origin, unlit, in the colour;
// dashed lines when asked.
void DrawWireCube(TRenderContextInfo& rci, bool dashed, const TGLColor& color, float size);

class TGLDummyCube : public TGLCameraInvariantObject {
public:
    VANTOR_CLASS(TGLDummyCube)

    explicit TGLDummyCube(TComponent* owner);
    ~TGLDummyCube() override;

    float CubeSize() const { return cube_size_; }
    void SetCubeSize(float value);
    TGLColor* EdgeColor() const { return edge_color_.get(); }
    void SetEdgeColor(const TGLColor& value);
    bool VisibleAtRunTime() const { return visible_at_run_time_; }
    void SetVisibleAtRunTime(bool value);
    // Compiles the whole subtree into one list, rebuilt only after this object's
    // InvalidateGeometry.
    bool Amalgamate() const { return amalgamate_; }
    void SetAmalgamate(bool value);
    TGLVisibilityDeterminationEvent OnVisibilityDetermination;

    void Assign(const TPersistent* source) override;
    TVec4 CentreWorld() override;
    TVec4 HalfExtentsUnscaled() const override;
    bool IntersectRay(const TVec4& start, const TVec4& vector, TVec4* point = nullptr,
                      TVec4* normal = nullptr) override;
    void EmitGeometry(TRenderContextInfo& rci) override;
    void DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    void InvalidateGeometry() override;
    // The list of the amalgamated subtree (no name until the first amalgamated render).
    const TGLListHandle& GroupList() const { return group_list_; }

private:
    float cube_size_ = 1;
    std::unique_ptr<TGLColor> edge_color_;
    bool visible_at_run_time_ = false;
    bool amalgamate_ = false;
    TGLListHandle group_list_;
};

enum TCubePart : std::uint8_t { cpTop, cpBottom, cpFront, cpBack, cpLeft, cpRight };
using TCubeParts = TSet<TCubePart>;
inline constexpr TCubeParts kAllCubeParts{cpTop, cpBottom, cpFront, cpBack, cpLeft, cpRight};

enum TNormalDirection : std::uint8_t { ndInside, ndOutside };

// A solid axis-aligned box centred on the origin, with a full texture square on each face.
class TGLCube : public TVantorObject {
public:
    VANTOR_CLASS(TGLCube)

    explicit TGLCube(TComponent* owner);

    float CubeWidth() const { return width_; }
    void SetCubeWidth(float value) { StoreAndInvalidate(width_, value); }
    float CubeHeight() const { return height_; }
    void SetCubeHeight(float value) { StoreAndInvalidate(height_, value); }
    float CubeDepth() const { return depth_; }
    void SetCubeDepth(float value) { StoreAndInvalidate(depth_, value); }
    TCubeParts Parts() const { return parts_; }
    void SetParts(TCubeParts value) { StoreAndInvalidate(parts_, value); }
    TNormalDirection NormalDirection() const { return normal_direction_; }
    void SetNormalDirection(TNormalDirection value) { StoreAndInvalidate(normal_direction_, value); }

    void Assign(const TPersistent* source) override;
    // The three sizes travel as the 12-byte "CubeSize" property when one differs from 1.
    void DefineProperties(TFiler& filer) override;
    TVec4 HalfExtentsUnscaled() const override;
    // The faces in Parts as quads.
    std::unique_ptr<TGLSilhouette> BuildOutline(const TOutlineRequest& request) override;
    bool SharedListKey(TSharedListKey& key) const override;
    bool BoundedGeometry() const override { return true; }
    bool IntersectRay(const TVec4& start, const TVec4& vector, TVec4* point = nullptr,
                      TVec4* normal = nullptr) override;
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    template <class V> void StoreAndInvalidate(V& field, V value) {
        if (field == value) return;
        field = value;
        InvalidateGeometry();
    }

    float width_ = 1, height_ = 1, depth_ = 1;
    TCubeParts parts_ = kAllCubeParts;
    TNormalDirection normal_direction_ = ndOutside;
};

} // namespace vantor
