#pragma once
// Box-shaped scene objects: the invisible grouping dummy cube (optionally a dashed wire cube, and
// able to compile its whole subtree into one list) and the solid cube; and the wire-cube routine.
// The flat ones: the tiled plane, the camera-facing sprite and the point cloud.

#include <cstdint>
#include <functional>
#include <memory>

#include "context/GLContext.h"
#include "lists/VectorLists.h"
#include "platform/EnumInfo.h"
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

VANTOR_ENUM(TCubePart, std::uint8_t, cpTop, cpBottom, cpFront, cpBack, cpLeft, cpRight);
using TCubeParts = TSet<TCubePart>;
inline constexpr TCubeParts kAllCubeParts{cpTop, cpBottom, cpFront, cpBack, cpLeft, cpRight};

VANTOR_ENUM(TNormalDirection, std::uint8_t, ndInside, ndOutside);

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
    bool SharedQuads(std::vector<TShapeCorner>& corners) const override;
    bool BoundedGeometry() const override { return true; }
    bool IntersectRay(const TVec4& start, const TVec4& vector, TVec4* point = nullptr,
                      TVec4* normal = nullptr) override;
    void EmitGeometry(TRenderContextInfo& rci) override;

protected:
    // The faces in Parts as quads with their normals and texture coordinates, as EmitGeometry
    // draws them.
    void CubeQuads(std::vector<TShapeCorner>& corners) const;

private:
    float width_ = 1, height_ = 1, depth_ = 1;
    TCubeParts parts_ = kAllCubeParts;
    TNormalDirection normal_direction_ = ndOutside;
};

VANTOR_ENUM(TPlaneStyle, std::uint8_t, psSingleQuad, psTileTexture);
using TPlaneStyles = TSet<TPlaneStyle>;

// A rectangle in the local XY plane facing +Z, one quad or a grid of tiles; drawn every frame.
class TGLPlane : public TVantorObject {
public:
    VANTOR_CLASS(TGLPlane)

    explicit TGLPlane(TComponent* owner);

    float Width() const { return width_; }
    void SetWidth(float value) { StoreAndInvalidate(width_, value); }
    float Height() const { return height_; }
    void SetHeight(float value) { StoreAndInvalidate(height_, value); }
    float XOffset() const { return x_offset_; }
    void SetXOffset(float value) { StoreAndInvalidate(x_offset_, value); }
    float YOffset() const { return y_offset_; }
    void SetYOffset(float value) { StoreAndInvalidate(y_offset_, value); }
    // The texture extent of one tile; stored as min(value, 1).
    float XScope() const { return x_scope_; }
    void SetXScope(float value);
    float YScope() const { return y_scope_; }
    void SetYScope(float value);
    std::uint32_t XTiles() const { return x_tiles_; }
    void SetXTiles(std::uint32_t value) { StoreAndInvalidate(x_tiles_, value); }
    std::uint32_t YTiles() const { return y_tiles_; }
    void SetYTiles(std::uint32_t value) { StoreAndInvalidate(y_tiles_, value); }
    TPlaneStyles Style() const { return style_; }
    void SetStyle(TPlaneStyles value) { StoreAndInvalidate(style_, value); }
    bool NoZWrite() const { return no_z_write_; }
    void SetNoZWrite(bool value) { no_z_write_ = value; }

    // Copies Width and Height only.
    void Assign(const TPersistent* source) override;
    TVec4 HalfExtentsUnscaled() const override;
    bool IntersectRay(const TVec4& start, const TVec4& vector, TVec4* point = nullptr,
                      TVec4* normal = nullptr) override;
    std::unique_ptr<TGLSilhouette> BuildOutline(const TOutlineRequest& request) override;
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    float width_ = 1, height_ = 1;
    float x_offset_ = 0, y_offset_ = 0;
    float x_scope_ = 1, y_scope_ = 1;
    std::uint32_t x_tiles_ = 1, y_tiles_ = 1;
    TPlaneStyles style_{psSingleQuad, psTileTexture};
    bool no_z_write_ = false;
};

// A rectangle that always faces the viewer, optionally turned about the viewing axis.
class TGLSprite : public TVantorObject {
public:
    VANTOR_CLASS(TGLSprite)

    explicit TGLSprite(TComponent* owner);

    float Width() const { return width_; }
    void SetWidth(float value) { StoreAndSignal(width_, value); }
    float Height() const { return height_; }
    void SetHeight(float value) { StoreAndSignal(height_, value); }
    // Degrees about the viewing axis.
    float Rotation() const { return rotation_; }
    void SetRotation(float value) { StoreAndSignal(rotation_, value); }
    // Clamped to 0 .. 1.
    float AlphaChannel() const { return alpha_channel_; }
    void SetAlphaChannel(float value);
    bool NoZWrite() const { return no_z_write_; }
    void SetNoZWrite(bool value);
    bool MirrorU() const { return mirror_u_; }
    void SetMirrorU(bool value);
    bool MirrorV() const { return mirror_v_; }
    void SetMirrorV(bool value);

    // Copies the four sizes and NoZWrite.
    void Assign(const TPersistent* source) override;
    TVec4 HalfExtentsUnscaled() const override;
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    float width_ = 1, height_ = 1, rotation_ = 0, alpha_channel_ = 1;
    bool no_z_write_ = false, mirror_u_ = false, mirror_v_ = false;
};

// Point size limits and distance attenuation, used when the implementation offers them.
class TGLPointParameters : public TGLUpdateAbleObject {
public:
    VANTOR_CLASS(TGLPointParameters)

    explicit TGLPointParameters(TPersistent* owner);
    ~TGLPointParameters() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    // Negative sizes store 0.
    float MinSize() const { return min_size_; }
    void SetMinSize(float value);
    float MaxSize() const { return max_size_; }
    void SetMaxSize(float value);
    float FadeTresholdSize() const { return fade_treshold_size_; }
    void SetFadeTresholdSize(float value);
    // Constant, linear and quadratic attenuation factors.
    TGLCoordinates* DistanceAttenuation() const { return distance_attenuation_.get(); }
    void SetDistanceAttenuation(const TGLCoordinates& value);

    void ApplyPointParameters();
    void ResetPointParameters();

    // Copies the sizes and the attenuation, not Enabled.
    void Assign(const TPersistent* source) override;
    // The three sizes travel as the 12-byte "PointParams" property when one differs from its default.
    void DefineProperties(TFiler& filer) override;

private:
    void StoreSize(float& field, float value);

    bool enabled_ = false;
    float min_size_ = 0, max_size_ = 128, fade_treshold_size_ = 1;
    std::unique_ptr<TGLCoordinates> distance_attenuation_;
};

VANTOR_ENUM(TGLPointStyle, std::uint8_t, psSquare, psRound, psSmooth, psSmoothAdditive, psSquareAdditive);

// A cloud of points with optional colours, drawn unlit; never culled.
class TGLPoints : public TGLImmaterialSceneObject {
public:
    VANTOR_CLASS(TGLPoints)

    explicit TGLPoints(TComponent* owner);
    ~TGLPoints() override;

    float Size() const { return size_; }
    void SetSize(float value) { StoreAndInvalidate(size_, value); }
    TGLPointStyle Style() const { return style_; }
    void SetStyle(TGLPointStyle value) { StoreAndInvalidate(style_, value); }
    bool NoZWrite() const { return no_z_write_; }
    void SetNoZWrite(bool value) { StoreAndInvalidate(no_z_write_, value); }
    // True compiles the points into the display list.
    bool Static() const { return !traits_.Contains(otNoList); }
    void SetStatic(bool value);
    TGLPointParameters* PointParameters() const { return point_parameters_.get(); }
    void SetPointParameters(const TGLPointParameters& value);
    TAffineVectorList& PointPositions() const { return *positions_; }
    TVectorList& PointColors() const { return *colors_; }

    // Copies Size, Style and both lists.
    void Assign(const TPersistent* source) override;
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    float size_ = 1;
    TGLPointStyle style_ = psSquare;
    bool no_z_write_ = false;
    std::unique_ptr<TGLPointParameters> point_parameters_;
    std::unique_ptr<TAffineVectorList> positions_;
    std::unique_ptr<TVectorList> colors_;
};

} // namespace vantor
