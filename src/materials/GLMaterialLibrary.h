#pragma once
// Material libraries: named library materials that materials refer to by name, with a texture
// matrix, an optional second texture and an optional shader; and the shader base class.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "context/GLContext.h"
#include "materials/GLMaterial.h"
#include "math/VectorGeometry.h"
#include "platform/EnumInfo.h"
#include "scene/GLMisc.h"

namespace vantor {

class TGLLibMaterial;
class TGLMaterialLibrary;

VANTOR_ENUM(TGLShaderPlacement, std::uint8_t, spBeforeMaterial, spAfterMaterial, spInsteadOfMaterial);

// A shader that library materials apply around (or instead of) their material. Abstract: concrete
// shaders implement ShaderApply and ShaderRevert.
class TGLShader : public TGLUpdateAbleComponent {
public:
    VANTOR_CLASS(TGLShader)

    explicit TGLShader(TComponent* owner);
    ~TGLShader() override;

    bool Enabled() const { return enabled_; }
    // Refused with "Shader is active." while shading.
    void SetEnabled(bool value);
    TGLShaderPlacement Placement() const { return placement_; }
    void SetPlacement(TGLShaderPlacement value) { placement_ = value; }
    bool IsShading() const { return shading_; }

    // Both raise "Unbalanced shader application." when not called in pairs.
    void BeginShading(TRenderContextInfo& rci, TGLLibMaterial* libMaterial);
    bool EndShading(TRenderContextInfo& rci);

    // A bracket of changes that are told to the users once, at its end.
    void BeginUpdate() { ++update_count_; }
    void EndUpdate();

    // Tells every user library material, then tears the shader down in its context.
    void SignalChange(TObject* sender) override;

protected:
    virtual void ShaderApply(TRenderContextInfo& rci, TGLLibMaterial* libMaterial) = 0;
    // True asks for the object to be drawn once more.
    virtual bool ShaderRevert(TRenderContextInfo& rci) = 0;
    // Run once per context before the first application, and when the shader is torn down.
    virtual void ShaderSetup() {}
    virtual void ShaderTeardown() {}

private:
    friend class TGLLibMaterial;
    void TearDown();

    bool enabled_ = true;
    TGLShaderPlacement placement_ = spAfterMaterial;
    std::vector<TGLLibMaterial*> users_;
    bool shading_ = false;
    bool initialised_ = false;
    int update_count_ = 0;
    TGLVirtualHandle handle_;
};

class TGLLibMaterial : public TCollectionItem {
public:
    VANTOR_CLASS(TGLLibMaterial)

    explicit TGLLibMaterial(TCollection* collection);
    ~TGLLibMaterial() override;

    const std::string& Name() const { return name_; }
    // Keeps the name while the library is read or when it is this item's; otherwise takes the
    // first free name built from it.
    void SetName(const std::string& value);
    std::int32_t NameHash() const { return name_hash_; }
    TGLMaterial* Material() const { return material_.get(); }
    void SetMaterial(const TGLMaterial& value) { material_->Assign(&value); }
    int Tag() const { return tag_; }
    void SetTag(int value) { tag_ = value; }
    TGLCoordinates* TextureOffset() const { return texture_offset_.get(); }
    void SetTextureOffset(const TGLCoordinates& value);
    TGLCoordinates* TextureScale() const { return texture_scale_.get(); }
    void SetTextureScale(const TGLCoordinates& value);
    const std::string& Texture2Name() const { return texture2_name_; }
    void SetTexture2Name(const std::string& value);
    TGLShader* Shader() const { return shader_; }
    void SetShader(TGLShader* value);

    const TMat4& LibTextureMatrix() const { return texture_matrix_; }
    bool HasIdentityTextureMatrix() const { return identity_texture_matrix_; }
    TGLLibMaterial* SecondTextureMaterial() const { return second_; }
    // Materials and library materials that refer to this one.
    const std::vector<TPersistent*>& Users() const { return users_; }

    void Assign(const TPersistent* source) override;
    std::string DisplayName() const override { return name_; }

    void Apply(TRenderContextInfo& rci);
    // True asks for the object to be drawn once more.
    bool Revert(TRenderContextInfo& rci);

    void RegisterUser(TPersistent* user);
    void UnregisterUser(TPersistent* user);
    // A property of this library material changed: every user is told (HearChange).
    void NotifyUsers();
    // The link of this library material changed: every user recompiles what depends on it
    // (HearStructureChange).
    void NotifyUsersOfStructureChange();
    // From its texture offset or scale: the texture matrix is computed anew; from its material
    // or a library material it uses: NotifyUsers.
    void HearChange(TObject* sender) override;
    void HearStructureChange(TObject*) override { NotifyUsersOfStructureChange(); }
    // Scale and translation of the texture coordinates from TextureScale and TextureOffset.
    void CalculateTextureMatrix();
    void ReleaseTextureHandles();

    TGLMaterialLibrary* Library() const;

    // The name's length, then hash := hash * 2 + character code for each character (wrapping).
    static std::int32_t ComputeNameHash(const std::string& name);

private:
    friend class TGLShader;

    std::string name_;
    std::int32_t name_hash_ = 0;
    std::unique_ptr<TGLMaterial> material_;
    int tag_ = 0;
    std::unique_ptr<TGLCoordinates> texture_offset_;
    std::unique_ptr<TGLCoordinates> texture_scale_;
    std::string texture2_name_;
    TGLShader* shader_ = nullptr;
    std::vector<TPersistent*> users_;
    TMat4 texture_matrix_ = Mat4Identity;
    bool identity_texture_matrix_ = true;
    // Whether the last Apply loaded the texture matrix: Revert restores exactly what was loaded.
    bool texture_matrix_loaded_ = false;
    TGLLibMaterial* second_ = nullptr;
    bool notifying_ = false;
    bool notifying_structure_ = false;
};

class TGLLibMaterials : public TOwnedCollection {
public:
    VANTOR_CLASS(TGLLibMaterials)

    explicit TGLLibMaterials(TGLMaterialLibrary* owner);

    TGLLibMaterial* Items(int index) const;
    TGLLibMaterial* Add();
    // Hash first, then the exact (case-sensitive) name; none when absent.
    TGLLibMaterial* ItemByName(const std::string& name) const;
    // base when free, else the first free one of base1, base2, ...
    std::string FreeNameFor(const std::string& base) const;
    TGLMaterialLibrary* Library() const;
};

class TGLMaterialLibrary : public TGLCadenceAbleComponent {
public:
    VANTOR_CLASS(TGLMaterialLibrary)

    explicit TGLMaterialLibrary(TComponent* owner);
    ~TGLMaterialLibrary() override;

    TGLLibMaterials* Materials() const { return materials_.get(); }
    void SetMaterials(const TGLLibMaterials& value) { materials_->Assign(&value); }
    // Folders separated by ";".
    std::string TexturePaths() const;
    void SetTexturePaths(const std::string& value);
    const std::vector<std::string>& TexturePathList() const { return texture_paths_; }

    TTextureNeededEvent OnTextureNeeded;

    // The library material of that name, or none.
    TGLLibMaterial* FindMaterial(const std::string& name) const;
    // A new library material of that name showing the graphic: an enabled, modulating texture
    // with trilinear mipmaps.
    TGLLibMaterial* AddBitmapMaterial(const std::string& name, const TGraphic* bitmap);
    // Asks OnTextureNeeded, then looks for a relative file name in the texture folders; the
    // first candidate that exists replaces the name.
    void ResolveTextureFileName(std::string& fileName);

    void Loaded() override;

private:
    friend class TGLMaterial;
    // Materials that name this library, so that they can forget it when it goes away.
    void RegisterReferrer(TGLMaterial* material);
    void UnregisterReferrer(TGLMaterial* material);

    std::unique_ptr<TGLLibMaterials> materials_;
    std::vector<std::string> texture_paths_;
    std::vector<TGLMaterial*> referrers_;
};

} // namespace vantor
