#pragma once
// The shadow of the OpenGL state that drawing changes most often. Every setter compares the wanted
// value with the remembered one and calls OpenGL only on a change. The cache trusts its record and
// never reads OpenGL back: code that changes cached state directly restores it or makes the cache
// forget it (RestoreDefaults, RestoreDefaultMaterial, ForgetPolygonModes, ForgetTextureBindings).

#include "math/VectorGeometry.h"
#include "platform/Sets.h"

#include <GL/gl.h>

#include <cstdint>

namespace vantor {

enum TGLCapability : uint8_t {
    capAlphaTest, capAutoNormal, capBlend, capColorMaterial, capCullFace, capDepthTest, capDither,
    capFog, capLighting, capLineSmooth, capLineStipple, capLogicOp, capNormalize, capPointSmooth,
    capPolygonSmooth, capPolygonStipple, capScissorTest, capStencilTest, capTexture1D,
    capTexture2D, capTextureCubeMap, capTextureRect
};
inline constexpr int kCapabilityCount = 22;

// The OpenGL enum of each capability, by ordinal.
extern const GLenum kCapabilityEnums[kCapabilityCount];

// A set of capabilities: bit n for ordinal n.
using TGLCapabilities = TSet<TGLCapability>;

// Emission, ambient, diffuse and specular of one face, in this order.
struct TMaterialColors {
    TVec4 emission, ambient, diffuse, specular;
};

class TGLStateCache {
public:
    TGLStateCache() = default;

    void EnableCap(TGLCapability cap);
    void DisableCap(TGLCapability cap);
    TGLCapabilities EnabledCaps() const { return enabled_caps_; }

    void ApplyPolygonMode(GLenum face, GLenum mode);
    void ForgetPolygonModes();
    GLenum PolygonModeFront() const { return polygon_mode_front_; }
    GLenum PolygonModeBack() const { return polygon_mode_back_; }

    // face is GL_FRONT or GL_BACK; shininess 0..128.
    void ApplyMaterialColors(GLenum face, const TVec4& emission, const TVec4& ambient,
                             const TVec4& diffuse, const TVec4& specular, int shininess);
    void ApplyDiffuseAlpha(GLenum face, float alpha);
    void RestoreDefaultMaterial();
    // The cached colours of GL_FRONT (0) or GL_BACK (1), and the cached shininess.
    const TMaterialColors& MaterialCache(int faceIndex) const { return material_cache_[faceIndex]; }
    int ShininessCache(int faceIndex) const { return shininess_cache_[faceIndex]; }

    // slot 0..7 only picks the cache entry: the caller activates the matching unit itself.
    void BindTextureCached(int slot, GLenum target, GLuint name);
    void ForgetTextureBindings();
    GLuint BoundTexture(int slot) const { return bound_textures_[slot]; }

    void LoadTextureMatrix(const TMat4& m);
    void RestoreTextureMatrix();
    bool TextureMatrixIsIdentity() const { return texture_matrix_is_identity_; }

    void FlipFrontFace();
    void RestoreFrontFace();
    bool FrontFaceIsCCW() const { return front_face_is_ccw_; }

    // ForgetPolygonModes, RestoreDefaultMaterial, ForgetTextureBindings, RestoreFrontFace.
    void RestoreDefaults();

private:
    TMaterialColors material_cache_[2] = {};
    int32_t shininess_cache_[2] = {0, 0};
    TGLCapabilities enabled_caps_;
    GLuint bound_textures_[8] = {};
    GLenum polygon_mode_front_ = 0;
    GLenum polygon_mode_back_ = 0;
    bool front_face_is_ccw_ = true;
    bool texture_matrix_is_identity_ = true;
};

} // namespace vantor
