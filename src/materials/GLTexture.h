#pragma once
// Textures: where the picture comes from (an image, GLTextureImage.h), how it becomes texels
// (alpha rule, brightness, gamma, normal map, internal format, compression), how it is sampled
// (filters, wrap, anisotropy) and how it is combined and mapped while an object is drawn
// (environment, texture-coordinate generation, the cube-map texture matrix).
//
// The OpenGL texture object is created in the current context on first use and sent again
// (parameters and image) at the first use after any change that affects it: ChangeFlags bit 0
// marks the image, bit 1 the parameters. Mapping mode, mapping planes and Disabled never cause an
// upload: texture-coordinate generation is sent at every Apply. Binding goes through the state
// cache.
//
// A material carries one texture and a collection of extra textures (TGLTextureEx), one per unit.

#include <memory>
#include <string>

#include "context/GLContext.h"
#include "materials/GLTextureImage.h"
#include "materials/GLTextureTypes.h"
#include "scene/GLColor.h"
#include "scene/SceneTexture.h"

namespace vantor {

struct TRenderContextInfo;
class TGLLibMaterial;
class TGLMaterial;

class TGLTexture : public TGLSceneTexture {
public:
    VANTOR_CLASS(TGLTexture)

    // Change flags.
    static constexpr unsigned kImageChanged = 1, kParamsChanged = 2;

    // The owner is a material, an extra-texture item or any other persistent object.
    explicit TGLTexture(TPersistent* owner);
    ~TGLTexture() override;

    // ---- Published ----
    std::string ImageClassName() const { return image_->ClassName(); }
    // A registered class other than the image's replaces the image; unknown names do nothing.
    void SetImageClassName(const std::string& value);
    TGLTextureImage* Image() const { return image_.get(); }
    // A copy of the value (an image of its class); none puts a new persistent image in place.
    void SetImage(const TGLTextureImage* value);
    TGLTextureImageAlpha ImageAlpha() const { return image_alpha_; }
    void SetImageAlpha(TGLTextureImageAlpha value) { StoreImage(image_alpha_, value); }
    float ImageBrightness() const { return image_brightness_; }
    void SetImageBrightness(float value) { StoreImage(image_brightness_, value); }
    float ImageGamma() const { return image_gamma_; }
    void SetImageGamma(float value) { StoreImage(image_gamma_, value); }
    TGLMagFilter MagFilter() const { return mag_filter_; }
    void SetMagFilter(TGLMagFilter value) { StoreParams(mag_filter_, value); }
    TGLMinFilter MinFilter() const { return min_filter_; }
    void SetMinFilter(TGLMinFilter value) { StoreParams(min_filter_, value); }
    TGLTextureMode TextureMode() const { return texture_mode_; }
    void SetTextureMode(TGLTextureMode value) { StoreParams(texture_mode_, value); }
    TGLTextureWrap TextureWrap() const { return texture_wrap_; }
    void SetTextureWrap(TGLTextureWrap value) { StoreParams(texture_wrap_, value); }
    TGLTextureFormat TextureFormat() const { return texture_format_; }
    void SetTextureFormat(TGLTextureFormat value) { StoreParams(texture_format_, value); }
    TGLTextureCompression Compression() const { return compression_; }
    void SetCompression(TGLTextureCompression value) { StoreParams(compression_, value); }
    TGLTextureFilteringQuality FilteringQuality() const { return filtering_quality_; }
    void SetFilteringQuality(TGLTextureFilteringQuality value) { StoreParams(filtering_quality_, value); }
    TGLTextureMappingMode MappingMode() const { return mapping_mode_; }
    void SetMappingMode(TGLTextureMappingMode value);
    // Created on first read: (1, 0, 0, 0) both.
    TGLCoordinates4* MappingSCoordinates() const;
    void SetMappingSCoordinates(const TGLCoordinates& value) { MappingSCoordinates()->Assign(&value); }
    TGLCoordinates4* MappingTCoordinates() const;
    void SetMappingTCoordinates(const TGLCoordinates& value) { MappingTCoordinates()->Assign(&value); }
    TGLColor* EnvColor() const { return env_color_.get(); }
    void SetEnvColor(const TGLColor& value);
    bool Disabled() const { return disabled_; }
    void SetDisabled(bool value);
    bool Enabled() const { return !disabled_; }
    void SetEnabled(bool value) { SetDisabled(!value); }
    float NormalMapScale() const { return normal_map_scale_; }
    void SetNormalMapScale(float value);

    // ---- State ----
    TGLTextureHandle& TextureHandle() { return handle_; }
    unsigned ChangeFlags() const { return change_flags_; }
    // Marks the image (bit 0) or the parameters (bit 1) changed and signals.
    void NotifyImageChange();
    void NotifyParamsChange();
    int CompressedByteSize() const { return compressed_byte_size_; }
    int UploadedWidth() const { return uploaded_width_; }
    int UploadedHeight() const { return uploaded_height_; }
    bool IsFloatFormat() const;

    // Asked for the image's file names; a library material routes it to its library.
    TTextureNeededEvent OnFileRequest;

    // ---- Operations ----
    // The texture object, created and brought up to date in the current context.
    GLuint PreparedName() override;
    GLenum ImageTextureTarget() const override { return image_->TextureTarget(); }
    bool UsesMipmaps() const override { return IsMipmapFilter(min_filter_); }
    bool HasTextureName() const override { return handle_.GLName() != 0; }
    virtual void ApplyTexParameters(GLenum target);
    virtual void UploadImage(GLenum target);
    GLenum GLInternalFormat() const;

    // On unit 0 through the state cache.
    void Apply(TRenderContextInfo& rci);
    void Revert(TRenderContextInfo& rci);
    // On unit n counted from 1 (2 is GL_TEXTURE1), with a library material's texture matrix.
    void ApplyOnUnit(int n, TRenderContextInfo& rci, TGLLibMaterial* libMaterial);
    void RevertOnUnit(int n, TRenderContextInfo& rci, TGLLibMaterial* libMaterial);
    void ApplyTexGen();
    void RevertTexGen();

    // Back to no texture object: the next use creates and uploads it again.
    void ReleaseTextureName();

    // From another texture (not brightness, gamma, filtering quality, environment colour or
    // normal-map scale), from none (disabled, no image), or a platform graphic or picture into
    // the image.
    void Assign(const TPersistent* source) override;

private:
    template <class V> void StoreImage(V& field, V value) {
        if (field == value) return;
        field = value;
        NotifyImageChange();
    }
    template <class V> void StoreParams(V& field, V value) {
        if (field == value) return;
        field = value;
        NotifyParamsChange();
    }
    void ReplaceImage(std::unique_ptr<TGLTextureImage> image);
    // The material whose structure depends on this texture: the owner, or the owner of the
    // extra-texture item's collection.
    TGLMaterial* StructuralMaterial() const;
    void ApplyEnvironment();
    void LoadCubeMapMatrix(TRenderContextInfo& rci);

    std::unique_ptr<TGLTextureImage> image_;
    TGLTextureImageAlpha image_alpha_ = tiaDefault;
    float image_brightness_ = 1;
    float image_gamma_ = 1;
    TGLMagFilter mag_filter_ = maLinear;
    TGLMinFilter min_filter_ = miLinearMipmapLinear;
    TGLTextureMode texture_mode_ = tmDecal;
    TGLTextureWrap texture_wrap_ = twBoth;
    TGLTextureFormat texture_format_ = tfDefault;
    TGLTextureCompression compression_ = tcDefault;
    TGLTextureFilteringQuality filtering_quality_ = tfIsotropic;
    TGLTextureMappingMode mapping_mode_ = tmmUser;
    mutable std::unique_ptr<TGLCoordinates4> mapping_s_;
    mutable std::unique_ptr<TGLCoordinates4> mapping_t_;
    std::unique_ptr<TGLColor> env_color_;
    bool disabled_ = true;
    float normal_map_scale_ = 0.125f;

    TGLTextureHandle handle_;
    unsigned change_flags_ = kImageChanged | kParamsChanged;
    int compressed_byte_size_ = -1;
    int uploaded_width_ = 0;
    int uploaded_height_ = 0;
};

// Whether scale (1, 1, 1, 0) and offset (0, 0, 0, 0) leave texture coordinates alone; otherwise m
// becomes their scale-and-translation matrix.
bool TextureMatrixFrom(const TGLCoordinates& scale, const TGLCoordinates& offset, TMat4& m);

class TGLTextureEx;

// One extra texture, on unit TextureIndex, with its own texture matrix.
class TGLTextureExItem : public TCollectionItem {
public:
    VANTOR_CLASS(TGLTextureExItem)

    explicit TGLTextureExItem(TCollection* collection);
    ~TGLTextureExItem() override;

    TGLTexture* Texture() const { return texture_.get(); }
    void SetTexture(const TGLTexture& value);
    int TextureIndex() const { return texture_index_; }
    // Negative values are stored as 0.
    void SetTextureIndex(int value);
    TGLCoordinates* TextureOffset() const { return texture_offset_.get(); }
    void SetTextureOffset(const TGLCoordinates& value);
    TGLCoordinates* TextureScale() const { return texture_scale_.get(); }
    void SetTextureScale(const TGLCoordinates& value);

    bool IdentityMatrix() const { return identity_matrix_; }
    const TMat4& ItemTextureMatrix() const { return texture_matrix_; }
    bool Applied() const { return applied_; }

    // "Tex [<TextureIndex>]"
    std::string DisplayName() const override;
    void Assign(const TPersistent* source) override;

    void ApplyItem(TRenderContextInfo& rci);
    void RevertItem(TRenderContextInfo& rci);
    // From TextureScale and TextureOffset; then the material is told.
    void CalculateTextureMatrix();
    // The material that owns the collection, or none.
    TGLMaterial* OwnerMaterial() const;
    // SignalChange of the owning material with this item as sender.
    void NotifyChange();
    // From its texture offset or scale: CalculateTextureMatrix; from its texture: NotifyChange.
    void HearChange(TObject* sender) override;

private:
    // The unit ApplyOnUnit counts from 1, for items on units above 0.
    int ApplyUnit() const { return texture_index_ + 1; }
    // Pops the texture matrix that ApplyItem pushed on the item's unit.
    void PopTextureMatrix() const;

    std::unique_ptr<TGLTexture> texture_;
    int texture_index_ = 0;
    std::unique_ptr<TGLCoordinates> texture_offset_;
    std::unique_ptr<TGLCoordinates> texture_scale_;
    bool identity_matrix_ = true;
    TMat4 texture_matrix_ = Mat4Identity;
    bool applied_ = false;
};

class TGLTextureEx : public TOwnedCollection {
public:
    VANTOR_CLASS(TGLTextureEx)

    // The owner is a material.
    explicit TGLTextureEx(TPersistent* owner);

    TGLTextureExItem* Items(int index) const;
    TGLTextureExItem* Add();

    void Apply(TRenderContextInfo& rci);
    void Revert(TRenderContextInfo& rci);
    // Some item with that TextureIndex has an enabled texture.
    bool IsTextureEnabledAtUnit(int unit) const;
    void CalculateTextureMatrices();
};

} // namespace vantor
