/*
 * Drives one OpenGL texture object, plus a collection of extra textures that each sit on their own
 * texture unit. TGLTexture holds the image, filters, wrap, format and mapping settings. Setters
 * record pending work in change_flags_ and signal their owner. PreparedName later allocates the GL
 * name, sets parameters and uploads the processed image whenever flags are pending. Apply/Revert
 * work on unit 0 through the render context's state cache, and ApplyOnUnit/RevertOnUnit select
 * another unit through the ARB entry point; each pair has to be called in matching order.
 * TGLTextureExItem pushes its own texture matrix on its unit around the texture's apply.
 * TGLTextureEx applies every item and reverts them all if one fails.
 */
#include "materials/GLTexture.h"

#include <GL/glext.h>

#include "context/GLState.h"
#include "context/OpenGL1x.h"
#include "context/XOpenGL.h"
#include "materials/GLMaterial.h"
#include "materials/GLMaterialLibrary.h"
#include "platform/Properties.h"
#include "scene/Light.h"
#include "scene/RenderContextInfo.h"
#include "scene/Scene.h"
#include "scene/ScopedValue.h"

namespace vantor {

namespace {


// Indexed by texture_mode_ in ApplyEnvironment, so entry i is the GL mode used for enum value i.
constexpr GLenum kTextureModes[] = {GL_DECAL, GL_MODULATE, GL_BLEND, GL_REPLACE};
constexpr GLenum kMaxAnisotropy = 0x84FE;
constexpr GLenum kCompressedImageSize = 0x86A0;
constexpr GLenum kTextureBindingRectangle = 0x84F6;

// Uncompressed and compressed internal formats of tfRGB .. tfNormalMap.
constexpr GLenum kInternalFormats[][2] = {
    {GL_RGBA8, GL_COMPRESSED_RGBA_ARB}, // tfDefault, taken as tfRGBA
    {GL_RGB8, GL_COMPRESSED_RGB_ARB},
    {GL_RGBA8, GL_COMPRESSED_RGBA_ARB},
    {GL_RGB5, GL_COMPRESSED_RGB_ARB},
    {GL_RGBA4, GL_COMPRESSED_RGBA_ARB},
    {GL_ALPHA8, GL_COMPRESSED_ALPHA_ARB},
    {GL_LUMINANCE8, GL_COMPRESSED_LUMINANCE_ARB},
    {GL_LUMINANCE8_ALPHA8, GL_COMPRESSED_LUMINANCE_ALPHA_ARB},
    {GL_INTENSITY8, GL_COMPRESSED_INTENSITY_ARB},
    {GL_RGB8, GL_COMPRESSED_RGB_ARB},
};

// The modelview with its rotation orthonormalised, transposed: the inverse of the view rotation.
TMat4 InverseViewRotation(const TRenderContextInfo& rci) {
    // With no modelview in the context this falls back to identity, and the result is then
    // identity too.
    TMat4 m = rci.ModelViewRef != nullptr ? *rci.ModelViewRef : Mat4Identity;
    Mat4Orthonormalize(m);
    // Orthonormalising first removes scale and skew, so the transpose of the rotation part equals
    // its inverse.
    Mat4Transpose(m);
    return m;
}

// Loads m transposed into the current matrix.
void LoadTransposed(TMat4 m) {
    // Without the extension entry point the transpose is done on the CPU and the plain load used;
    // both paths end with the same matrix.
    if (GLCaps.ARB_transpose_matrix && GLEntry.glLoadTransposeMatrixfARB != nullptr) {
        GLEntry.glLoadTransposeMatrixfARB(m.data());
        return;
    }
    Mat4Transpose(m);
    glLoadMatrixf(m.data());
}

// Gives the query that reports the texture bound to a target; any target other than cube map or
// rectangle is queried as 2D.
GLenum BindingQuery(GLenum target) {
    switch (target) {
    case GL_TEXTURE_CUBE_MAP: return GL_TEXTURE_BINDING_CUBE_MAP;
    case kGLTextureRectangleNV: return kTextureBindingRectangle;
    default: return GL_TEXTURE_BINDING_2D;
    }
}

// Without the multitexture entry point, unit switches are skipped and every call acts on the
// current unit.
void ActiveUnit(GLenum unit) {
    if (GLEntry.glActiveTextureARB != nullptr) GLEntry.glActiveTextureARB(unit);
}

} // namespace

// ---- TGLTexture --------------------------------------------------------------------------------

const TClassInfo& TGLTexture::StaticClass() {
    // Built once on first call: the names, accessors and defaults that streaming uses for each
    // property.
    static const TClassInfo info = DefineClass<TGLTexture, TGLSceneTexture>(
        "TGLTexture", [](TClassBuilder<TGLTexture>& b) {
            b.String("ImageClassName", &TGLTexture::ImageClassName, &TGLTexture::SetImageClassName)
                .Stored(std::function<bool(const TObject*)>([](const TObject* o) {
                    return dynamic_cast<const TGLPersistentImage*>(
                               static_cast<const TGLTexture*>(o)->Image()) == nullptr;
                }));
            b.Object("Image", &TGLTexture::Image);
            b.Enumeration("ImageAlpha", &TGLTexture::ImageAlpha, &TGLTexture::SetImageAlpha);
            b.Single("ImageBrightness", &TGLTexture::ImageBrightness, &TGLTexture::SetImageBrightness)
                .Default(1.0f);
            b.Single("ImageGamma", &TGLTexture::ImageGamma, &TGLTexture::SetImageGamma).Default(1.0f);
            b.Enumeration("MagFilter", &TGLTexture::MagFilter, &TGLTexture::SetMagFilter)
                .Default(maLinear);
            b.Enumeration("MinFilter", &TGLTexture::MinFilter, &TGLTexture::SetMinFilter)
                .Default(miLinearMipmapLinear);
            b.Enumeration("TextureMode", &TGLTexture::TextureMode, &TGLTexture::SetTextureMode);
            b.Enumeration("TextureWrap", &TGLTexture::TextureWrap, &TGLTexture::SetTextureWrap);
            b.Enumeration("TextureFormat", &TGLTexture::TextureFormat,
                          &TGLTexture::SetTextureFormat);
            b.Enumeration("Compression", &TGLTexture::Compression, &TGLTexture::SetCompression);
            b.Enumeration("FilteringQuality", &TGLTexture::FilteringQuality,
                          &TGLTexture::SetFilteringQuality);
            b.Enumeration("MappingMode", &TGLTexture::MappingMode, &TGLTexture::SetMappingMode);
            b.Object("MappingSCoordinates", &TGLTexture::MappingSCoordinates);
            b.Object("MappingTCoordinates", &TGLTexture::MappingTCoordinates);
            b.Object("EnvColor", &TGLTexture::EnvColor);
            // Stored only when it differs from true.
            b.Boolean("Disabled", &TGLTexture::Disabled, &TGLTexture::SetDisabled).Default(true);
            b.Single("NormalMapScale", &TGLTexture::NormalMapScale, &TGLTexture::SetNormalMapScale)
                .Default(0.125f);
        });
    return info;
}

TGLTexture::TGLTexture(TPersistent* owner)
    : TGLSceneTexture(owner), env_color_(std::make_unique<TGLColor>(this, TVec4{0, 0, 0, 0})) {
    // The texture starts with a persistent image, and the methods below dereference image_ without
    // checking it.
    ReplaceImage(TextureImageClassOf<TGLPersistentImage>().Create(this));
}

TGLTexture::~TGLTexture() = default;

void TGLTexture::ReplaceImage(std::unique_ptr<TGLTextureImage> image) {
    image_ = std::move(image);
    // The handler reads this texture's OnFileRequest at the time of each request, so a handler set
    // later is still reached.
    image_->OnFileRequest = [this](TObject* sender, std::string& fileName) {
        if (OnFileRequest) OnFileRequest(sender, fileName);
    };
}

void TGLTexture::SetImageClassName(const std::string& value) {
    // An empty name or the current class does nothing; an unknown class name is ignored and the
    // current image kept.
    if (value.empty() || value == image_->ClassName()) return;
    const TGLTextureImageClass* cls = FindTextureImageClass(value);
    if (cls == nullptr) return;
    ReplaceImage(cls->Create(this));
    NotifyImageChange();
}

void TGLTexture::SetImage(const TGLTextureImage* value) {
    if (value == image_.get()) return;
    // Null puts back a fresh persistent image.
    if (value == nullptr) {
        ReplaceImage(TextureImageClassOf<TGLPersistentImage>().Create(this));
        return;
    }
    // The current image is replaced by a new one of the source's class before copying; an
    // unregistered class fails the assertion.
    if (value->ClassName() != image_->ClassName()) {
        const TGLTextureImageClass* cls = FindTextureImageClass(value->ClassName());
        Assert(cls != nullptr, kGLTextureUnit, "The image's class is not registered");
        ReplaceImage(cls->Create(this));
    }
    image_->Assign(value);
}

void TGLTexture::NotifyImageChange() {
    // Flags accumulate until PreparedName clears them; any non-zero value makes the next
    // PreparedName upload again.
    change_flags_ |= kImageChanged;
    SignalChange(this);
}

void TGLTexture::NotifyParamsChange() {
    change_flags_ |= kParamsChanged;
    SignalChange(this);
}

// The material whose compiled structure depends on this texture: a direct owner material, or the
// material owning the extra-texture item; null otherwise.
TGLMaterial* TGLTexture::StructuralMaterial() const {
    if (auto* material = dynamic_cast<TGLMaterial*>(Owner())) return material;
    if (auto* item = dynamic_cast<TGLTextureExItem*>(Owner())) return item->OwnerMaterial();
    return nullptr;
}

void TGLTexture::SetMappingMode(TGLTextureMappingMode value) {
    if (value == mapping_mode_) return;
    mapping_mode_ = value;
    // Only a direct TGLMaterial owner gets a structure change for user mapping; a texture inside a
    // TGLTextureExItem raises nothing on this path.
    if (value == tmmUser) {
        if (auto* material = dynamic_cast<TGLMaterial*>(Owner())) material->NotifyStructureChanged();
    } else {
        SignalChange(this);
    }
}

TGLCoordinates4* TGLTexture::MappingSCoordinates() const {
    // Created lazily on first access, even through the const getter. The default plane (1,0,0,0)
    // makes s follow x.
    if (!mapping_s_)
        mapping_s_ = std::make_unique<TGLCoordinates4>(const_cast<TGLTexture*>(this),
                                                       TVec4{1, 0, 0, 0}, ckDirection);
    return mapping_s_.get();
}

TGLCoordinates4* TGLTexture::MappingTCoordinates() const {
    if (!mapping_t_)
        mapping_t_ = std::make_unique<TGLCoordinates4>(const_cast<TGLTexture*>(this),
                                                       TVec4{1, 0, 0, 0}, ckDirection);
    return mapping_t_.get();
}

void TGLTexture::SetEnvColor(const TGLColor& value) {
    // The colour is set silently, so only the single params change below is signalled.
    env_color_->SetSilently(value.Color());
    NotifyParamsChange();
}

void TGLTexture::SetDisabled(bool value) {
    if (value == disabled_) return;
    // Turning the texture on or off changes what the material sets up, so its structure is
    // rebuilt; without a material a plain change is signalled.
    disabled_ = value;
    if (TGLMaterial* material = StructuralMaterial())
        material->NotifyStructureChanged();
    else
        SignalChange(this);
}

void TGLTexture::SetNormalMapScale(float value) {
    if (value == normal_map_scale_) return;
    normal_map_scale_ = value;
    // The scale is only used when UploadImage converts heights to normals, so other formats skip
    // the re-upload.
    if (texture_format_ == tfNormalMap) NotifyImageChange();
}

bool TGLTexture::IsFloatFormat() const {
    return texture_format_ == tfRGBAFloat16 || texture_format_ == tfRGBAFloat32;
}

// Fast path: a name exists and nothing changed since the last upload.
GLuint TGLTexture::PreparedName() {
    if (handle_.GLName() != 0 && change_flags_ == 0) return handle_.GLName();
    if (handle_.GLName() == 0) {
        handle_.AllocateName();
        Assert(handle_.GLName() != 0, kGLTextureUnit, "TGLTexture: no texture name obtained");
    }
    const GLenum target = image_->TextureTarget();
    // A cube map on a context without cube map support gets a name but no upload. Its flags are
    // cleared too, so nothing is retried until another change.
    const bool unavailable = target == GL_TEXTURE_CUBE_MAP && !GLCaps.ARB_texture_cube_map;
    // Cleared before uploading, so a failing upload is not attempted again on every call; the next
    // change re-arms it.
    change_flags_ = 0;
    if (unavailable) return handle_.GLName();
    // The state cache remembers what its callers bound: the binding found here is put back after
    // the upload, so that the cache's record stays true.
    GLint previous = 0;
    glGetIntegerv(BindingQuery(target), &previous);
    glBindTexture(target, handle_.GLName());
    // The destructor rebinds the previous texture on every exit, including exceptions thrown by
    // ApplyTexParameters or UploadImage.
    struct TRebind {
        GLenum target;
        GLint name;
        ~TRebind() { glBindTexture(target, GLuint(name)); }
    } rebind{target, previous};
    ApplyTexParameters(target);
    if (target == GL_TEXTURE_CUBE_MAP) {
        auto* cube = dynamic_cast<TGLCubeMapImage*>(image_.get());
        const int w = cube != nullptr ? cube->PicturePX()->Width() : 0;
        bool square = w > 0;
        // w is 0 when the image is not a TGLCubeMapImage. Faces upload only when all six are w×w
        // squares: six 256×256 faces upload, but one 128×128 face means none do.
        for (int face = 0; square && face < 6; ++face)
            square = cube->Pictures(face)->Width() == w && cube->Pictures(face)->Height() == w;
        if (square)
            for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face)
                UploadImage(face);
    } else {
        UploadImage(target);
    }
    return handle_.GLName();
}

void TGLTexture::ApplyTexParameters(GLenum target) {
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // Unpack state is reset so that pixel-store settings left by other code do not change how
    // UploadImage's rows are read.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    // Float formats always clamp. They use nearest filtering unless the ATI float extension is
    // present and the format is 16-bit, in which case the chosen filters apply.
    if (IsFloatFormat()) {
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        const bool filtered = GLCaps.ATI_texture_float && texture_format_ == tfRGBAFloat16;
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filtered ? GLint(GLMinFilter(min_filter_)) : GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filtered ? GLint(GLMagFilter(mag_filter_)) : GL_NEAREST);
        return;
    }
    // GL_CLAMP is the fallback on contexts older than 1.2 that also lack the edge-clamp extension.
    const GLint clamp = GLCaps.Version_1_2 || GLCaps.EXT_texture_edge_clamp ? GL_CLAMP_TO_EDGE : GL_CLAMP;
    // twBoth repeats S and T, twHorizontal only S, twVertical only T; any other value clamps both.
    const bool repeatS = texture_wrap_ == twBoth || texture_wrap_ == twHorizontal;
    const bool repeatT = texture_wrap_ == twBoth || texture_wrap_ == twVertical;
    glTexParameteri(target, GL_TEXTURE_WRAP_S, repeatS ? GL_REPEAT : clamp);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, repeatT ? GL_REPEAT : clamp);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(GLMinFilter(min_filter_)));
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(GLMagFilter(mag_filter_)));
    if (GLCaps.EXT_texture_filter_anisotropic)
        glTexParameteri(target, kMaxAnisotropy, filtering_quality_ == tfAnisotropic ? 2 : 1);
}

GLenum TGLTexture::GLInternalFormat() const {
    if (IsFloatFormat()) {
        const bool ati = GLCaps.ATI_texture_float;
        // The 16- and 32-bit float formats pick the ATI or NV constant depending on which
        // extension the context has.
        if (texture_format_ == tfRGBAFloat16) return ati ? kGLRGBAFloat16ATI : kGLFloatRGBA16NV;
        return ati ? kGLRGBAFloat32ATI : kGLFloatRGBA32NV;
    }
    TGLTextureCompression compression = tcNone;
    // tcDefault counts as no compression, and without ARB compression the format is always
    // uncompressed.
    if (GLCaps.ARB_texture_compression) compression = compression_ == tcDefault ? tcNone : compression_;
    // Row index is texture_format_ itself; float formats returned earlier, so they never index the
    // table.
    if (compression == tcNone) return kInternalFormats[texture_format_][0];
    // tcStandard gives GL_DONT_CARE, tcHighQuality GL_NICEST, and any other compression mode
    // GL_FASTEST.
    glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, compression == tcStandard      ? GL_DONT_CARE
                                            : compression == tcHighQuality ? GL_NICEST
                                                                           : GL_FASTEST);
    return kInternalFormats[texture_format_][1];
}

void TGLTexture::UploadImage(GLenum target) {
    // Processed pixels never outlive an upload, failed or not: the next one starts again from the
    // image's source instead of processing them a second time.
    const TScopeExit release([this] { image_->ReleaseImageData(); });
    TGLBitmap32* data = image_->ImageData(target);
    // With a missing or empty image nothing is uploaded, and the name keeps whatever storage it
    // had; the scope exit still releases the data.
    if (data == nullptr || data->Width() == 0 || data->Height() == 0) return;
    const GLenum internal = GLInternalFormat();
    // The wrap settings tell the conversion whether to wrap around the edges in each direction,
    // matching the repeat choice in ApplyTexParameters.
    if (texture_format_ == tfNormalMap)
        data->HeightToNormalMap(texture_wrap_ == twBoth || texture_wrap_ == twHorizontal,
                                texture_wrap_ == twBoth || texture_wrap_ == twVertical,
                                normal_map_scale_);
    // Alpha processing runs on the CPU copy, after any normal-map conversion and before brightness
    // and gamma.
    switch (image_alpha_) {
    case tiaDefault: break;
    case tiaAlphaFromIntensity:
    case tiaLuminance: data->AlphaFromMeanRGB(); break;
    case tiaSuperBlackTransparent: data->AlphaFromColorKey(0); break;
    case tiaLuminanceSqrt: data->AlphaSqrt(); break;
    case tiaOpaque: data->AlphaFill(255); break;
    case tiaTopLeftPointColorTransparent: {
        const std::uint8_t* p = data->Data();
        // The first three bytes of the first pixel form the key: bytes 10, 20, 30 give 10 | 20<<8
        // | 30<<16 = 0x1E140A.
        data->AlphaFromColorKey(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16);
        break;
    }
    case tiaInverseLuminance:
        data->AlphaFromMeanRGB();
        data->AlphaInvert();
        break;
    case tiaInverseLuminanceSqrt:
        data->AlphaSqrt();
        data->AlphaInvert();
        break;
    }
    // Brightness and gamma are skipped at the neutral 1.0.
    if (image_brightness_ != 1.0f) data->ScaleBrightness(image_brightness_);
    if (image_gamma_ != 1.0f) data->ApplyGamma(image_gamma_);
    // Any error already pending is raised here, before the upload. Otherwise the glGetError after
    // the size query would read it.
    RaiseOnGLError();
    data->UploadToTexture(target, min_filter_, internal, uploaded_width_, uploaded_height_);
    GLint size = -1;
    glGetTexLevelParameteriv(target, 0, kCompressedImageSize, &size);
    // -1 records that the driver reported no compressed size for level 0.
    compressed_byte_size_ = glGetError() == GL_NO_ERROR ? size : -1;
    // Errors left by the query are cleared so they do not surface in later, unrelated checks.
    DrainGLErrors();
}

void TGLTexture::ApplyEnvironment() {
    // Texture-environment state belongs to the active unit, so callers select the unit before this
    // runs.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(kTextureModes[texture_mode_]));
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, env_color_->ColorData());
}

void TGLTexture::LoadCubeMapMatrix(TRenderContextInfo& rci) {
    glMatrixMode(GL_TEXTURE);
    switch (mapping_mode_) {
    // Reflection and normal modes load the orthonormalised modelview transposed, so generated
    // eye-space vectors are turned back by the inverse view rotation.
    case tmmCubeMapReflection:
    case tmmCubeMapNormal: {
        TMat4 m = rci.ModelViewRef != nullptr ? *rci.ModelViewRef : Mat4Identity;
        Mat4Orthonormalize(m);
        LoadTransposed(m);
        break;
    }
    case tmmCubeMapLight0:
    case tmmCubeMapCamera: {
        TMat4 m = Mat4Identity;
        TGLLightSource* light = rci.SceneRef != nullptr ? rci.SceneRef->LightSlot(0) : nullptr;
        // The camera basis: right = up × direction in the first row, the negated eye direction in
        // the second, and up in the third.
        if (mapping_mode_ == tmmCubeMapCamera) {
            m[0] = Vec4Cross(rci.EyeUp, rci.EyeDirection);
            m[1] = Vec4Negated(rci.EyeDirection);
            m[2] = rci.EyeUp;
            m[3] = {0, 0, 0, 1};
        } else if (light != nullptr) {
            m = light->WorldTransform();
            Mat4Orthonormalize(m);
        }
        // Light0 mode with no scene or no light in slot 0 leaves the texture matrix unchanged.
        if (mapping_mode_ == tmmCubeMapCamera || light != nullptr) {
            LoadTransposed(m);
            TMat4 view = InverseViewRotation(rci);
            glMultMatrixf(view.data());
        }
        break;
    }
    default: break;
    }
    // The rest of the code expects the modelview to be the current matrix mode.
    glMatrixMode(GL_MODELVIEW);
}

void TGLTexture::Apply(TRenderContextInfo& rci) {
    TGLStateCache& states = *rci.States;
    // A disabled texture switches off the 2D and rectangle targets but still routes the main
    // texture coordinates.
    if (disabled_) {
        states.DisableCap(capTexture2D);
        states.DisableCap(capTextureRect);
        TexCoordDispatch.MapTexCoordsMain();
        return;
    }
    const GLenum target = image_->TextureTarget();
    if (target == GL_TEXTURE_2D) {
        states.EnableCap(capTexture2D);
        states.BindTextureCached(0, GL_TEXTURE_2D, PreparedName());
    } else if (target == kGLTextureRectangleNV) {
        states.EnableCap(capTextureRect);
        states.BindTextureCached(0, kGLTextureRectangleNV, PreparedName());
    } else if (GLCaps.ARB_texture_cube_map) {
        states.EnableCap(capTextureCubeMap);
        states.BindTextureCached(0, GL_TEXTURE_CUBE_MAP, PreparedName());
        LoadCubeMapMatrix(rci);
    }
    ApplyEnvironment();
    ApplyTexGen();
    TexCoordDispatch.MapTexCoordsMain();
}

void TGLTexture::Revert(TRenderContextInfo& rci) {
    if (disabled_) return;
    TGLStateCache& states = *rci.States;
    // The target is found from the cache's enabled caps, cube map first, which assumes this
    // texture's Apply was the last to enable one.
    if (states.EnabledCaps().Contains(capTextureCubeMap)) {
        states.DisableCap(capTextureCubeMap);
        // LoadCubeMapMatrix changed the texture matrix, so it is put back to identity.
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    } else if (states.EnabledCaps().Contains(capTexture2D)) {
        states.DisableCap(capTexture2D);
    } else {
        states.DisableCap(capTextureRect);
    }
    RevertTexGen();
}

// n is one-based: n = 2 selects GL_TEXTURE1. Without the multitexture entry point nothing is
// applied.
void TGLTexture::ApplyOnUnit(int n, TRenderContextInfo& rci, TGLLibMaterial* libMaterial) {
    if (disabled_ || GLEntry.glActiveTextureARB == nullptr) return;
    ActiveUnit(GL_TEXTURE0 + GLenum(n - 1));
    // The first unit is active again afterwards, also when preparing the texture fails (a missing
    // picture file, a pending error); the target is enabled only once the texture is ready.
    const TScopeExit firstUnit([] { ActiveUnit(GL_TEXTURE0); });
    const GLenum target = image_->TextureTarget();
    if (target == GL_TEXTURE_2D) {
        const GLuint name = PreparedName();
        glEnable(target);
        rci.States->BindTextureCached(n - 1, target, name);
        // The library material's matrix is loaded only when it is not identity; otherwise the
        // unit's texture matrix is left as found.
        if (libMaterial != nullptr && !libMaterial->HasIdentityTextureMatrix()) {
            glMatrixMode(GL_TEXTURE);
            glLoadMatrixf(libMaterial->LibTextureMatrix().data());
            glMatrixMode(GL_MODELVIEW);
        }
    } else if (GLCaps.ARB_texture_cube_map) {
        const GLuint name = PreparedName();
        glEnable(target);
        rci.States->BindTextureCached(n - 1, target, name);
        glMatrixMode(GL_TEXTURE);
        TMat4 view = InverseViewRotation(rci);
        // The inverse view rotation becomes the unit's texture matrix outright, replacing whatever
        // was loaded there.
        glLoadMatrixf(view.data());
        glMatrixMode(GL_MODELVIEW);
    }
    ApplyEnvironment();
    ApplyTexGen();
}

// Undoes ApplyOnUnit on unit n-1. The texture matrix is reset whenever ApplyOnUnit may have loaded
// one: always for non-2D targets, and for 2D only with a non-identity library matrix.
void TGLTexture::RevertOnUnit(int n, TRenderContextInfo& /*rci*/, TGLLibMaterial* libMaterial) {
    if (GLEntry.glActiveTextureARB == nullptr) return;
    ActiveUnit(GL_TEXTURE0 + GLenum(n - 1));
    RevertTexGen();
    const GLenum target = image_->TextureTarget();
    if (target != GL_TEXTURE_2D || (libMaterial != nullptr && !libMaterial->HasIdentityTextureMatrix())) {
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }
    glDisable(target);
    ActiveUnit(GL_TEXTURE0);
}

void TGLTexture::ApplyTexGen() {
    // Sets the same generation mode for S and T, and also for R when withR is set, then enables
    // each of them.
    auto generate = [](GLint mode, bool withR) {
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
        if (withR) glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, mode);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        if (withR) glEnable(GL_TEXTURE_GEN_R);
    };
    switch (mapping_mode_) {
    case tmmUser: break;
    case tmmObjectLinear:
    // Eye planes are transformed by the modelview current at this call, so the result depends on
    // the matrix loaded when Apply runs.
    case tmmEyeLinear: {
        const bool object = mapping_mode_ == tmmObjectLinear;
        const GLenum plane = object ? GL_OBJECT_PLANE : GL_EYE_PLANE;
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, object ? GL_OBJECT_LINEAR : GL_EYE_LINEAR);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, object ? GL_OBJECT_LINEAR : GL_EYE_LINEAR);
        glTexGenfv(GL_S, plane, MappingSCoordinates()->AsAddress());
        glTexGenfv(GL_T, plane, MappingTCoordinates()->AsAddress());
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        break;
    }
    case tmmSphere: generate(GL_SPHERE_MAP, false); break;
    case tmmCubeMapReflection:
    case tmmCubeMapCamera:
        // Without cube map support the cube map modes generate no coordinates.
        if (GLCaps.ARB_texture_cube_map) generate(GL_REFLECTION_MAP, true);
        break;
    case tmmCubeMapNormal:
    case tmmCubeMapLight0:
        if (GLCaps.ARB_texture_cube_map) generate(GL_NORMAL_MAP, true);
        break;
    }
}

// R is disabled together with S and T even for modes that enabled only S and T; user mapping
// touched none of them.
void TGLTexture::RevertTexGen() {
    if (mapping_mode_ == tmmUser) return;
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
}

// Both flags are set, so the next PreparedName allocates a name and uploads again; the compressed
// size becomes unknown.
void TGLTexture::ReleaseTextureName() {
    if (handle_.GLName() != 0) handle_.ReleaseName();
    change_flags_ = kImageChanged | kParamsChanged;
    compressed_byte_size_ = -1;
}

void TGLTexture::Assign(const TPersistent* source) {
    // Assigning null disables the texture, resets the image and forces a full re-upload.
    if (source == nullptr) {
        disabled_ = true;
        SetImage(nullptr);
        change_flags_ = kImageChanged | kParamsChanged;
        SignalChange(this);
        return;
    }
    if (auto* src = dynamic_cast<const TGLTexture*>(source)) {
        if (src == this) return;
        // Brightness, gamma, environment colour, filtering quality and normal map scale are not
        // part of this copy and keep this texture's values.
        image_alpha_ = src->image_alpha_;
        texture_mode_ = src->texture_mode_;
        texture_wrap_ = src->texture_wrap_;
        texture_format_ = src->texture_format_;
        compression_ = src->compression_;
        min_filter_ = src->min_filter_;
        mag_filter_ = src->mag_filter_;
        mapping_mode_ = src->mapping_mode_;
        MappingSCoordinates()->Assign(src->MappingSCoordinates());
        MappingTCoordinates()->Assign(src->MappingTCoordinates());
        disabled_ = src->disabled_;
        SetImage(src->image_.get());
        change_flags_ = kImageChanged | kParamsChanged;
        SignalChange(this);
        return;
    }
    // A graphic or picture only replaces the image content through the image's own Assign; no
    // flags are set here.
    if (dynamic_cast<const TGraphic*>(source) != nullptr) {
        image_->Assign(source);
        return;
    }
    if (auto* picture = dynamic_cast<const TPicture*>(source)) {
        image_->Assign(picture->Graphic());
        return;
    }
    TGLSceneTexture::Assign(source);
}

// ---- TGLTextureExItem --------------------------------------------------------------------------

const TClassInfo& TGLTextureExItem::StaticClass() {
    static const TClassInfo info = DefineClass<TGLTextureExItem, TCollectionItem>(
        "TGLTextureExItem", [](TClassBuilder<TGLTextureExItem>& b) {
            b.Object("Texture", &TGLTextureExItem::Texture);
            // NoDefault makes the index always stored, since its starting value comes from the
            // item's ID.
            b.Integer("TextureIndex", &TGLTextureExItem::TextureIndex,
                      &TGLTextureExItem::SetTextureIndex)
                .NoDefault();
            b.Object("TextureOffset", &TGLTextureExItem::TextureOffset);
            b.Object("TextureScale", &TGLTextureExItem::TextureScale);
        });
    return info;
}

// Each new item starts on the unit numbered by its collection ID.
TGLTextureExItem::TGLTextureExItem(TCollection* collection)
    : TCollectionItem(collection), texture_(std::make_unique<TGLTexture>(this)),
      texture_index_(ID()) {
    // These starting values are exactly the identity case that TextureMatrixFrom tests for, so a
    // new item loads identity.
    texture_offset_ = std::make_unique<TGLCoordinates>(this, TVec4{0, 0, 0, 0}, ckFree);
    texture_scale_ = std::make_unique<TGLCoordinates>(this, TVec4{1, 1, 1, 0}, ckFree);
}

TGLTextureExItem::~TGLTextureExItem() = default;

TGLMaterial* TGLTextureExItem::OwnerMaterial() const {
    return Collection() != nullptr ? dynamic_cast<TGLMaterial*>(Collection()->GetOwner()) : nullptr;
}

void TGLTextureExItem::NotifyChange() {
    if (TGLMaterial* material = OwnerMaterial()) material->SignalChange(this);
}

void TGLTextureExItem::HearChange(TObject* sender) {
    // An offset or scale change recomputes the matrix, which then notifies; any other change goes
    // straight to the owning material.
    if (sender == texture_offset_.get() || sender == texture_scale_.get())
        CalculateTextureMatrix();
    else
        NotifyChange();
}

void TGLTextureExItem::SetTexture(const TGLTexture& value) {
    texture_->Assign(&value);
    NotifyChange();
}

void TGLTextureExItem::SetTextureIndex(int value) {
    // Negative values clamp to 0: -3 becomes unit 0, which uses the texture's unit-0 Apply path.
    value = std::max(value, 0);
    if (value == texture_index_) return;
    texture_index_ = value;
    NotifyChange();
}

void TGLTextureExItem::SetTextureOffset(const TGLCoordinates& value) {
    texture_offset_->Assign(&value);
    CalculateTextureMatrix();
}

void TGLTextureExItem::SetTextureScale(const TGLCoordinates& value) {
    texture_scale_->Assign(&value);
    CalculateTextureMatrix();
}

std::string TGLTextureExItem::DisplayName() const {
    return "Tex [" + std::to_string(texture_index_) + "]";
}

void TGLTextureExItem::Assign(const TPersistent* source) {
    auto* src = dynamic_cast<const TGLTextureExItem*>(source);
    if (src == nullptr) {
        TCollectionItem::Assign(source);
        return;
    }
    // Fields are copied without individual notifications; the final CalculateTextureMatrix
    // notifies the material once.
    texture_->Assign(src->texture_.get());
    texture_index_ = src->texture_index_;
    texture_offset_->Assign(src->texture_offset_.get());
    texture_scale_->Assign(src->texture_scale_.get());
    CalculateTextureMatrix();
}

// Returns true and leaves m untouched for offset (0,0,0,0) with scale (1,1,1,0), using exact
// comparison; any other pair builds m from the XYZ parts.
bool TextureMatrixFrom(const TGLCoordinates& scale, const TGLCoordinates& offset, TMat4& m) {
    if (offset.Equals(TVec4{0, 0, 0, 0}) && scale.Equals(TVec4{1, 1, 1, 0})) return true;
    m = Mat4ScaleTranslate(scale.XYZ(), offset.XYZ());
    return false;
}

void TGLTextureExItem::CalculateTextureMatrix() {
    // When identity, texture_matrix_ keeps its old contents, but ApplyItem then loads identity
    // instead of reading it.
    identity_matrix_ = TextureMatrixFrom(*texture_scale_, *texture_offset_, texture_matrix_);
    NotifyChange();
}

void TGLTextureExItem::ApplyItem(TRenderContextInfo& rci) {
    // Reset first so that RevertItem undoes only an apply that completed.
    applied_ = false;
    if (!texture_->Enabled()) return;
    ActiveUnit(GL_TEXTURE0 + GLenum(texture_index_));
    glMatrixMode(GL_TEXTURE);
    // Pushing keeps the unit's previous texture matrix; RevertItem or the catch below pops it,
    // keeping the stack balanced.
    glPushMatrix();
    if (identity_matrix_)
        glLoadIdentity();
    else
        glLoadMatrixf(texture_matrix_.data());
    glMatrixMode(GL_MODELVIEW);
    // Unit 0 is reselected because Apply works on the current unit and ApplyOnUnit selects its
    // own.
    ActiveUnit(GL_TEXTURE0);
    try {
        if (texture_index_ == 0)
            texture_->Apply(rci);
        else
            texture_->ApplyOnUnit(ApplyUnit(), rci, nullptr);
    } catch (...) {
        PopTextureMatrix();
        throw;
    }
    applied_ = true;
}

void TGLTextureExItem::PopTextureMatrix() const {
    ActiveUnit(GL_TEXTURE0 + GLenum(texture_index_));
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    ActiveUnit(GL_TEXTURE0);
}

void TGLTextureExItem::RevertItem(TRenderContextInfo& rci) {
    // Items that were skipped or failed have applied_ false, so they pop nothing.
    if (!applied_) return;
    if (texture_index_ == 0)
        texture_->Revert(rci);
    else
        texture_->RevertOnUnit(ApplyUnit(), rci, nullptr);
    // The texture is reverted before the pop, the reverse of ApplyItem's order.
    PopTextureMatrix();
    applied_ = false;
}

// ---- TGLTextureEx ------------------------------------------------------------------------------

const TClassInfo& TGLTextureEx::StaticClass() {
    static const TClassInfo info = DefineClass<TGLTextureEx, TOwnedCollection>("TGLTextureEx");
    return info;
}

TGLTextureEx::TGLTextureEx(TPersistent* owner)
    : TOwnedCollection(owner, TGLTextureExItem::StaticClass()) {}

TGLTextureExItem* TGLTextureEx::Items(int index) const {
    return static_cast<TGLTextureExItem*>(TCollection::Items(index));
}

TGLTextureExItem* TGLTextureEx::Add() { return static_cast<TGLTextureExItem*>(TCollection::Add()); }

void TGLTextureEx::Apply(TRenderContextInfo& rci) {
    if (!GLCaps.ARB_multitexture) return;
    GLint units = 0;
    // Items on a unit at or beyond the context's unit count are skipped.
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    std::uint32_t mask = 0;
    for (int i = 0; i < Count(); ++i) {
        TGLTextureExItem* item = Items(i);
        if (item->TextureIndex() >= units) continue;
        try {
            item->ApplyItem(rci);
        } catch (...) {
            // The items applied so far are taken back: the caller will not revert a failed Apply.
            Revert(rci);
            throw;
        }
        // One bit per user-mapped unit above 0: items on units 1 and 3 give mask 0b1010 = 10. Unit
        // 0's coordinates come from MapTexCoordsMain, and units of 32 or more do not fit the mask.
        if (item->Applied() && item->TextureIndex() > 0 && item->Texture()->MappingMode() == tmmUser &&
            item->TextureIndex() < 32)
            mask |= 1u << item->TextureIndex();
    }
    if (mask != 0) TexCoordDispatch.AddTexCoordUnits(mask);
}

// Without multitexture Apply did nothing, so there is nothing to undo.
void TGLTextureEx::Revert(TRenderContextInfo& rci) {
    if (!GLCaps.ARB_multitexture) return;
    for (int i = 0; i < Count(); ++i) Items(i)->RevertItem(rci);
}

// Several items may share a unit; one enabled texture among them is enough.
bool TGLTextureEx::IsTextureEnabledAtUnit(int unit) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->TextureIndex() == unit && Items(i)->Texture()->Enabled()) return true;
    return false;
}

void TGLTextureEx::CalculateTextureMatrices() {
    // Each item notifies its material, so this signals once per item.
    for (int i = 0; i < Count(); ++i) Items(i)->CalculateTextureMatrix();
}

} // namespace vantor
