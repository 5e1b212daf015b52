#pragma once
// The record handed by reference to every object during one render or pick pass.

#include <cstdint>
#include <type_traits>

#include "math/GeometryBB.h"
#include "math/VectorGeometry.h"
#include "scene/GLMisc.h"

namespace vantor {

class TVantor;
class TVantorBuffer;
class TGLStateCache;
class TGLMaterialLibrary;

enum TRenderPass : std::uint8_t { rpRender, rpPick };

// What the traversal culls against: the eye, its heading and the six planes of the view volume.
struct TClipInfo {
    TVec4 Origin;
    TVec4 Heading;
    float ViewRadius;
    float FarDistance;
    TViewVolume Volume;
};

// A plain record: the scene's entry point value-initialises it (every field zero, false or none)
// and then fills it for the pass.
struct TRenderContextInfo {
    TVantor* SceneRef;
    TVantorBuffer* BufferRef;
    TVec4 EyePosition;
    TVec4 EyeDirection;
    TVec4 EyeUp;
    TMat4* ModelViewRef;
    std::int32_t ViewportWidth;
    std::int32_t ViewportHeight;
    std::int32_t Dpi;
    TGLMaterialLibrary* ActiveMaterialLibrary;
    TGLMaterialLibrary* ActiveLightmapLibrary;
    std::int32_t FogOffDepth;
    std::int32_t LightingOffDepth;
    TRenderPass Pass;
    TGLObjectsSorting SortMode;
    TGLVisibilityCulling CullMode;
    TGLStateCache* States;
    TClipInfo Clip;
    TVec4 AmbientColor;
    bool CullBackFaces;
    bool NestPickNames;
    bool SkipMaterials;
    bool SkipBlending;
    bool CompilingList;
};

static_assert(std::is_trivially_copyable_v<TRenderContextInfo> &&
              std::is_standard_layout_v<TRenderContextInfo>);

} // namespace vantor
