/*
 * Keeps a record of capabilities, polygon modes, per-face materials, per-slot texture bindings,
 * the texture matrix and the front face, and calls OpenGL only when a request differs from that
 * record. Polygon modes start at 0, which matches no mode, so the first request for each face
 * always reaches OpenGL. The Restore and Forget methods bring the record and OpenGL back into
 * agreement after outside changes.
 */
#include "context/GLState.h"

#include "math/Exceptions.h"

#include <cstring>

#ifndef GL_TEXTURE_RECTANGLE_NV
#define GL_TEXTURE_RECTANGLE_NV 0x84F5
#endif

namespace vantor {

// Entries follow the TGLCapability ordinals because EnableCap and DisableCap index this table by
// ordinal; a new capability needs its entry at the same position.
const GLenum kCapabilityEnums[kCapabilityCount] = {
    GL_ALPHA_TEST,      GL_AUTO_NORMAL,      GL_BLEND,          GL_COLOR_MATERIAL, GL_CULL_FACE,
    GL_DEPTH_TEST,      GL_DITHER,           GL_FOG,            GL_LIGHTING,       GL_LINE_SMOOTH,
    GL_LINE_STIPPLE,    GL_LOGIC_OP,         GL_NORMALIZE,      GL_POINT_SMOOTH,   GL_POLYGON_SMOOTH,
    GL_POLYGON_STIPPLE, GL_SCISSOR_TEST,     GL_STENCIL_TEST,   GL_TEXTURE_1D,     GL_TEXTURE_2D,
    GL_TEXTURE_CUBE_MAP, GL_TEXTURE_RECTANGLE_NV,
};

namespace {

// GL_BACK maps to 1; GL_FRONT and anything else, GL_FRONT_AND_BACK included, share slot 0.
int FaceIndex(GLenum face) { return face == GL_BACK ? 1 : 0; }

// Red, green and blue compared by bit pattern.
bool SameRGB(const TVec4& a, const TVec4& b) { return std::memcmp(&a, &b, 12) == 0; }

} // namespace

void TGLStateCache::EnableCap(TGLCapability cap) {
    if (enabled_caps_.Contains(cap)) return;
    enabled_caps_.Include(cap);
    glEnable(kCapabilityEnums[cap]);
}

void TGLStateCache::DisableCap(TGLCapability cap) {
    if (!enabled_caps_.Contains(cap)) return;
    enabled_caps_.Exclude(cap);
    glDisable(kCapabilityEnums[cap]);
}

void TGLStateCache::ApplyPolygonMode(GLenum face, GLenum mode) {
    switch (face) {
    case GL_FRONT:
        if (mode == polygon_mode_front_) return;
        polygon_mode_front_ = mode;
        break;
    case GL_BACK:
        if (mode == polygon_mode_back_) return;
        polygon_mode_back_ = mode;
        break;
    case GL_FRONT_AND_BACK:
        // A call is skipped only when both faces already hold the mode; otherwise both records
        // take it and one call covers them.
        if (mode == polygon_mode_front_ && mode == polygon_mode_back_) return;
        polygon_mode_front_ = polygon_mode_back_ = mode;
        break;
    // Any other face value is ignored without an OpenGL call.
    default:
        return;
    }
    glPolygonMode(face, mode);
}

void TGLStateCache::ForgetPolygonModes() {
    polygon_mode_front_ = 0;
    polygon_mode_back_ = 0;
}

void TGLStateCache::ApplyMaterialColors(GLenum face, const TVec4& emission, const TVec4& ambient,
                                        const TVec4& diffuse, const TVec4& specular,
                                        int shininess) {
    int i = FaceIndex(face);
    TMaterialColors& cache = material_cache_[i];
    // Each part is compared and sent on its own, so changing one colour costs one glMaterialfv.
    // Emission, ambient and specular compare only their first three floats, so a change of alpha
    // alone is not sent; diffuse is compared through Vec4Identical instead.
    if (shininess != shininess_cache_[i]) {
        glMateriali(face, GL_SHININESS, shininess);
        shininess_cache_[i] = shininess;
    }
    if (!SameRGB(cache.emission, emission)) {
        glMaterialfv(face, GL_EMISSION, &emission.x);
        cache.emission = emission;
    }
    if (!SameRGB(cache.ambient, ambient)) {
        glMaterialfv(face, GL_AMBIENT, &ambient.x);
        cache.ambient = ambient;
    }
    if (!Vec4Identical(cache.diffuse, diffuse)) {
        glMaterialfv(face, GL_DIFFUSE, &diffuse.x);
        cache.diffuse = diffuse;
    }
    if (!SameRGB(cache.specular, specular)) {
        glMaterialfv(face, GL_SPECULAR, &specular.x);
        cache.specular = specular;
    }
}

// Only alpha is compared; the red, green and blue sent come from this face's cached diffuse.
void TGLStateCache::ApplyDiffuseAlpha(GLenum face, float alpha) {
    TVec4& diffuse = material_cache_[FaceIndex(face)].diffuse;
    if (diffuse.w == alpha) return;
    diffuse.w = alpha;
    glMaterialfv(face, GL_DIFFUSE, &diffuse.x);
}

void TGLStateCache::RestoreDefaultMaterial() {
    static const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    static const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    static const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 0);
    // A colour no caller sends (every float 0x7F7F7F7F): the next request reaches OpenGL.
    std::memset(material_cache_, 0x7F, sizeof material_cache_);
    // The shininess record takes the 0 just sent, so a later request for 0 is skipped.
    shininess_cache_[0] = shininess_cache_[1] = 0;
}

void TGLStateCache::BindTextureCached(int slot, GLenum target, GLuint name) {
    Assert(slot >= 0 && slot < 8, "GLState", "BindTextureCached: slot outside 0..7");
    if (bound_textures_[slot] == name) return;
    glBindTexture(target, name);
    bound_textures_[slot] = name;
}

void TGLStateCache::ForgetTextureBindings() {
    // 0xFFFFFFFF differs from the initial 0, so after forgetting, even a bind of texture 0 reaches
    // OpenGL.
    for (GLuint& name : bound_textures_) name = 0xFFFFFFFF;
}

void TGLStateCache::LoadTextureMatrix(const TMat4& m) {
    // Loads without comparing, and afterwards leaves the matrix mode at GL_MODELVIEW whatever it
    // was before.
    texture_matrix_is_identity_ = false;
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(m.data());
    glMatrixMode(GL_MODELVIEW);
}

void TGLStateCache::RestoreTextureMatrix() {
    // Does nothing unless a matrix was loaded since the last restore.
    if (texture_matrix_is_identity_) return;
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    texture_matrix_is_identity_ = true;
}

void TGLStateCache::FlipFrontFace() {
    // Two flips return to counter-clockwise.
    front_face_is_ccw_ = !front_face_is_ccw_;
    glFrontFace(front_face_is_ccw_ ? GL_CCW : GL_CW);
}

void TGLStateCache::RestoreFrontFace() {
    // Calls OpenGL unconditionally, so it also repairs a front face changed outside the cache.
    glFrontFace(GL_CCW);
    front_face_is_ccw_ = true;
}

void TGLStateCache::RestoreDefaults() {
    // The enabled capabilities and the texture matrix keep their records.
    ForgetPolygonModes();
    RestoreDefaultMaterial();
    ForgetTextureBindings();
    RestoreFrontFace();
}

} // namespace vantor
