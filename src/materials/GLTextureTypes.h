/*
 * Declares the engine's texture settings as VANTOR_ENUM enumerations with std::uint8_t as the
 * underlying type. It also defines GLenum constants for OpenGL values that the 1.1 headers do not
 * name. The functions declared here translate the filter enumerations into OpenGL filter values
 * and classify filters and internal formats.
 */
#pragma once
// The enumerations of textures and their OpenGL values.

#include <GL/gl.h>

#include <cstdint>

#include "platform/EnumInfo.h"

namespace vantor {

VANTOR_ENUM(TGLTextureMode, std::uint8_t, tmDecal, tmModulate, tmBlend, tmReplace);
VANTOR_ENUM(TGLMagFilter, std::uint8_t, maNearest, maLinear);
// The four mipmap filters must stay after miLinear, because IsMipmapFilter tests filter >=
// miNearestMipmapNearest and so relies on declaration order. A filter without mipmaps appended at
// the end would be counted as a mipmap filter.
VANTOR_ENUM(TGLMinFilter, std::uint8_t, miNearest, miLinear, miNearestMipmapNearest, miLinearMipmapNearest,
    miNearestMipmapLinear, miLinearMipmapLinear);
VANTOR_ENUM(TGLTextureFilteringQuality, std::uint8_t, tfIsotropic, tfAnisotropic);
VANTOR_ENUM(TGLTextureCompression, std::uint8_t, tcDefault, tcNone, tcStandard, tcHighQuality, tcHighSpeed);
VANTOR_ENUM(TGLTextureWrap, std::uint8_t, twBoth, twNone, twVertical, twHorizontal);
VANTOR_ENUM(TGLTextureMappingMode, std::uint8_t, tmmUser, tmmObjectLinear, tmmEyeLinear, tmmSphere,
    tmmCubeMapReflection, tmmCubeMapNormal, tmmCubeMapLight0, tmmCubeMapCamera);
VANTOR_ENUM(TGLTextureImageAlpha, std::uint8_t, tiaDefault, tiaAlphaFromIntensity, tiaSuperBlackTransparent,
    tiaLuminance, tiaLuminanceSqrt, tiaOpaque, tiaTopLeftPointColorTransparent, tiaInverseLuminance,
    tiaInverseLuminanceSqrt);
VANTOR_ENUM(TGLTextureFormat, std::uint8_t, tfDefault, tfRGB, tfRGBA, tfRGB16, tfRGBA16, tfAlpha, tfLuminance,
    tfLuminanceAlpha, tfIntensity, tfNormalMap, tfRGBAFloat16, tfRGBAFloat32);

// OpenGL values beyond the 1.1 headers' names.
inline constexpr GLenum kGLTextureRectangleNV = 0x84F5;
inline constexpr GLenum kGLRGBAFloat16ATI = 0x881A;
inline constexpr GLenum kGLRGBAFloat32ATI = 0x8814;
inline constexpr GLenum kGLFloatRGBA16NV = 0x888A;
inline constexpr GLenum kGLFloatRGBA32NV = 0x888B;
inline constexpr GLenum kGLGenerateMipmapSGIS = 0x8191;

// GL_NEAREST, GL_LINEAR and the four mipmap filters.
GLenum GLMinFilter(TGLMinFilter filter);
GLenum GLMagFilter(TGLMagFilter filter);
// Whether the filter samples mipmaps.
inline bool IsMipmapFilter(TGLMinFilter filter) { return filter >= miNearestMipmapNearest; }
// One of the four floating-point internal formats.
bool IsFloatInternalFormat(GLenum internalFormat);

} // namespace vantor
