#pragma once
// Face properties and materials: the colours, polygon mode, face culling, blending and lighting
// options that an object applies through the state cache just before its geometry is drawn.

#include <cstdint>
#include <memory>
#include <string>

#include "materials/GLTexture.h"
#include "platform/EnumInfo.h"
#include "platform/Sets.h"
#include "scene/GLColor.h"
#include "scene/SceneMaterial.h"

namespace vantor {

struct TRenderContextInfo;
class TGLLibMaterial;
class TGLMaterialLibrary;

// 0 .. 128, as glMateriali takes it.
using TShininess = std::uint8_t;
inline constexpr int kMaxShininess = 128;

VANTOR_ENUM(TPolygonMode, std::uint8_t, pmFill, pmLines, pmPoints);

VANTOR_ENUM(TBlendingMode, std::uint8_t, bmOpaque, bmTransparency, bmAdditive, bmAlphaTest50, bmAlphaTest100,
    bmModulate);

VANTOR_ENUM(TMaterialOption, std::uint8_t, moIgnoreFog, moNoLighting);
using TMaterialOptions = TSet<TMaterialOption>;

VANTOR_ENUM(TFaceCulling, std::uint8_t, fcBufferDefault, fcCull, fcNoCull);

// The OpenGL polygon mode (GL_FILL, GL_LINE, GL_POINT) of a TPolygonMode.
std::uint32_t GLPolygonMode(TPolygonMode mode);

class TGLFaceProperties : public TGLUpdateAbleObject {
public:
    VANTOR_CLASS(TGLFaceProperties)

    explicit TGLFaceProperties(TPersistent* owner);
    ~TGLFaceProperties() override;

    TGLColor* Ambient() const { return &ambient_; }
    TGLColor* Diffuse() const { return &diffuse_; }
    TGLColor* Emission() const { return &emission_; }
    TGLColor* Specular() const { return &specular_; }
    // Each copies the given colour into the owned one and signals once.
    void SetAmbient(const TGLColor& value) { SetColor(ambient_, value); }
    void SetDiffuse(const TGLColor& value) { SetColor(diffuse_, value); }
    void SetEmission(const TGLColor& value) { SetColor(emission_, value); }
    void SetSpecular(const TGLColor& value) { SetColor(specular_, value); }

    TShininess Shininess() const { return shininess_; }
    // Values above 128 are refused with an assertion failure.
    void SetShininess(TShininess value);
    TPolygonMode PolygonMode() const { return polygon_mode_; }
    void SetPolygonMode(TPolygonMode value);

    // From other face properties: everything copied, then one signal; other sources are ignored.
    void Assign(const TPersistent* source) override;

    // The lit form: material colours and polygon mode through the state cache.
    void ApplyToFace(TRenderContextInfo& rci, std::uint32_t face) const;
    // The unlit form: the diffuse colour as the current colour, and the polygon mode.
    void ApplyAsColor(TRenderContextInfo& rci, std::uint32_t face) const;

private:
    void SetColor(TGLColor& own, const TGLColor& value);

    // Handed out for changing also by const face properties.
    mutable TGLColor ambient_, diffuse_, emission_, specular_;
    TShininess shininess_ = 0;
    TPolygonMode polygon_mode_ = pmFill;
};

class TGLMaterial : public TGLSceneMaterial {
public:
    VANTOR_CLASS(TGLMaterial)

    // The owner is a scene object or a library material.
    explicit TGLMaterial(TPersistent* owner);
    ~TGLMaterial() override;

    // Created on first read.
    TGLFaceProperties* BackProperties() const;
    bool HasBackProperties() const { return back_ != nullptr; }
    TGLFaceProperties* FrontProperties() const { return &front_; }
    void SetBackProperties(const TGLFaceProperties& value);
    void SetFrontProperties(const TGLFaceProperties& value);

    TBlendingMode BlendingMode() const { return blending_mode_; }
    void SetBlendingMode(TBlendingMode value);
    TMaterialOptions MaterialOptions() const { return options_; }
    void SetMaterialOptions(TMaterialOptions value);
    TFaceCulling FaceCulling() const { return face_culling_; }
    void SetFaceCulling(TFaceCulling value);

    // Created on first read (a new texture is disabled); none frees it, anything else is copied.
    TGLTexture* Texture() const;
    bool HasTexture() const { return texture_ != nullptr; }
    void SetTexture(const TGLTexture* value);
    // Created on first read.
    TGLTextureEx* TextureEx() const;
    bool HasTextureEx() const { return texture_ex_ != nullptr && texture_ex_->Count() > 0; }
    void SetTextureEx(const TGLTextureEx* value);

    TGLMaterialLibrary* MaterialLibrary() const { return library_; }
    // Stores the library and resolves LibMaterialName in it again.
    void SetMaterialLibrary(TGLMaterialLibrary* value);
    const std::string& LibMaterialName() const { return lib_material_name_; }
    // Links the library material of that name (none when there is no such item); raises
    // "Error: Cyclic material reference detected!" for a chain of 16 or more library materials.
    void SetLibMaterialName(const std::string& value);
    TGLLibMaterial* LinkedLibMaterial() const { return linked_; }

    // From another material: everything, with the library link resolved again, then one signal.
    void Assign(const TPersistent* source) override;

    bool UsesBlending() const override;
    void Apply(TRenderContextInfo& rci) override;
    bool Revert(TRenderContextInfo& rci) override;
    void ReleaseTextureHandles() override;
    bool OrderFreeState(const TRenderContextInfo& rci, std::uint64_t* key) const override;

    // Tells the owner (HearChange) and calls no change handler: a scene object signals, a
    // library material notifies its users.
    void SignalChange(TObject* sender) override;
    // Tells the owner that the link changed (HearStructureChange): a scene object recompiles its
    // geometry, a library material notifies its users structurally.
    void NotifyStructureChanged();
    // The library material it uses changed its link.
    void HearStructureChange(TObject*) override { NotifyStructureChanged(); }

private:
    friend class TGLLibMaterial;
    friend class TGLMaterialLibrary;
    // Called by a library material or a library that goes away.
    void DropLibraryLink();
    void DropLibrary();
    bool OwnPropertiesStored() const { return linked_ == nullptr; }
    // Whether the main texture is used: it exists and no enabled extra texture takes unit 0.
    bool MainTextureUsed() const;

    mutable std::unique_ptr<TGLFaceProperties> back_;
    mutable TGLFaceProperties front_; // handed out for changing also by a const material
    TBlendingMode blending_mode_ = bmOpaque;
    TMaterialOptions options_;
    TFaceCulling face_culling_ = fcBufferDefault;
    mutable std::unique_ptr<TGLTexture> texture_;
    TGLMaterialLibrary* library_ = nullptr;
    std::string lib_material_name_;
    TGLLibMaterial* linked_ = nullptr;
    mutable std::unique_ptr<TGLTextureEx> texture_ex_;
};

} // namespace vantor
