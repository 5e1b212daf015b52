/*
 * Provides material libraries: named library materials held in a collection, shaders they can run,
 * and the texture search paths of the library. A material links an item by name and registers as a
 * user of it, and the library records each material that refers to it, so whichever side goes
 * first clears the other's pointer. An item owns its own material, a texture matrix built from
 * offset and scale, an optional second texture taken from another item by name, and an optional
 * shader placed before, after or instead of the material. Applying an item loads the matrix,
 * applies the material and the second texture and routes texture coordinates, and reverting undoes
 * these steps in reverse order. Changes spread to users through NotifyUsers, which guards against
 * re-entry.
 */
#include "materials/GLMaterialLibrary.h"

#include <algorithm>
#include <filesystem>

#include "context/GLState.h"
#include "context/OpenGL1x.h"
#include "context/XOpenGL.h"
#include "platform/Properties.h"
#include "scene/RenderContextInfo.h"
#include "scene/ScopedValue.h"

namespace vantor {

namespace {


// Strips spaces, tabs and line breaks from both ends; an all-whitespace string gives an empty one.
std::string Trim(const std::string& s) {
    auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// Groups the routing changes of one application of a library material into one, until the
// returned guard goes.
auto TexCoordBatch() {
    // The batch is begun now and ended by the guard's destructor, so each return path out of the
    // caller, early or not, ends it.
    TexCoordDispatch.BeginTexCoordBatch();
    return TScopeExit([] { TexCoordDispatch.EndTexCoordBatch(); });
}

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

template <class T>
void EraseValue(std::vector<T>& v, const T& value) {
    // Removes every copy of the value, not just the first.
    v.erase(std::remove(v.begin(), v.end(), value), v.end());
}

} // namespace

// ---- TGLShader ---------------------------------------------------------------------------------

const TClassInfo& TGLShader::StaticClass() {
    // Registers the one streamed property of shaders: Enabled, which defaults to true.
    static const TClassInfo info = DefineClass<TGLShader, TGLUpdateAbleComponent>(
        "TGLShader", [](TClassBuilder<TGLShader>& b) {
            b.Boolean("Enabled", &TGLShader::Enabled, &TGLShader::SetEnabled).Default(true);
        });
    return info;
}

// A created name of 1 only marks that setup has run in the current context; deleting the name runs
// the teardown, and only after a setup.
TGLShader::TGLShader(TComponent* owner) : TGLUpdateAbleComponent(owner) {
    // The handle only marks the context the shader was set up in.
    handle_.OnCreateName = [](TGLVirtualHandle&, std::uint32_t& name) { name = 1; };
    handle_.OnDeleteName = [this](TGLVirtualHandle&, std::uint32_t&) {
        if (initialised_) {
            initialised_ = false;
            ShaderTeardown();
        }
    };
}

TGLShader::~TGLShader() {
    // Too late for a derived class's teardown: concrete shaders tear down in their destructor.
    handle_.OnDeleteName = nullptr;
    // Library materials still using this shader have their pointers cleared, so none calls into a
    // destroyed shader.
    for (TGLLibMaterial* user : users_)
        user->shader_ = nullptr;
}

void TGLShader::SetEnabled(bool value) {
    // Changing Enabled between BeginShading and EndShading raises an assertion.
    if (shading_) RaiseAssertion(kGLTextureUnit, "Shader is active.");
    if (value == enabled_) return;
    enabled_ = value;
    SignalChange(this);
}

void TGLShader::BeginShading(TRenderContextInfo& rci, TGLLibMaterial* libMaterial) {
    if (shading_) RaiseAssertion(kGLTextureUnit, "Unbalanced shader application.");
    if (enabled_) {
        // A zero name means no setup in this context yet, so the first Begin, or the first after a
        // TearDown, runs ShaderSetup before applying.
        if (handle_.GLName() == 0) {
            handle_.AllocateName();
            initialised_ = true;
            ShaderSetup();
        }
        ShaderApply(rci, libMaterial);
    }
    // Set even when the shader is disabled, so a disabled shader still needs its matching
    // EndShading.
    shading_ = true;
}

bool TGLShader::EndShading(TRenderContextInfo& rci) {
    if (!shading_) RaiseAssertion(kGLTextureUnit, "Unbalanced shader application.");
    if (!enabled_) {
        shading_ = false;
        return false;
    }
    // True asks the caller to draw the geometry again and call EndShading once more; shading_
    // stays set until a pass returns false.
    bool again = ShaderRevert(rci);
    if (!again) shading_ = false;
    return again;
}

void TGLShader::EndUpdate() {
    // Each EndUpdate needs an earlier increment of update_count_; only the last one signals, once.
    Assert(update_count_ > 0, kGLTextureUnit);
    if (--update_count_ == 0) SignalChange(this);
}

void TGLShader::SignalChange(TObject* /*sender*/) {
    // Signals are dropped while an update is open, and EndUpdate sends one at the end.
    if (update_count_ > 0) return;
    // Works on a copy, because a user's reaction may change the list.
    std::vector<TGLLibMaterial*> users = users_;
    for (TGLLibMaterial* user : users)
        user->NotifyUsers();
    // Releasing the handle makes the next BeginShading run setup again with the changed values.
    TearDown();
}

void TGLShader::TearDown() {
    if (handle_.GLName() != 0) handle_.ReleaseName();
}

// ---- TGLLibMaterial ----------------------------------------------------------------------------

const TClassInfo& TGLLibMaterial::StaticClass() {
    // Registers the streamed properties of library materials; the matrix and the second-texture
    // link are derived, not stored.
    static const TClassInfo info = DefineClass<TGLLibMaterial, TCollectionItem>(
        "TGLLibMaterial", [](TClassBuilder<TGLLibMaterial>& b) {
            b.String("Name", &TGLLibMaterial::Name, &TGLLibMaterial::SetName);
            b.Object("Material", &TGLLibMaterial::Material);
            b.Integer("Tag", &TGLLibMaterial::Tag, &TGLLibMaterial::SetTag).Default(0);
            b.Object("TextureOffset", &TGLLibMaterial::TextureOffset);
            b.Object("TextureScale", &TGLLibMaterial::TextureScale);
            b.String("Texture2Name", &TGLLibMaterial::Texture2Name,
                     &TGLLibMaterial::SetTexture2Name);
            b.Component("Shader", &TGLLibMaterial::Shader, &TGLLibMaterial::SetShader);
        });
    return info;
}

TGLLibMaterial::TGLLibMaterial(TCollection* collection) : TCollectionItem(collection) {
    // Inside a library collection, a default name already in use gets a number added, as
    // FreeNameFor gives it.
    if (auto* items = dynamic_cast<TGLLibMaterials*>(collection))
        name_ = items->FreeNameFor("LibMaterial");
    else
        name_ = "LibMaterial";
    name_hash_ = ComputeNameHash(name_);
    // The item owns the material as its owner, so the material's changes reach HearChange here and
    // are passed on to users.
    material_ = std::make_unique<TGLMaterial>(this);
    // File names requested by the texture go through the library, which can rewrite them first.
    material_->Texture()->OnFileRequest = [this](TObject*, std::string& fileName) {
        if (TGLMaterialLibrary* library = Library()) library->ResolveTextureFileName(fileName);
    };
    // Offset starts at zero and scale at one, which CalculateTextureMatrix turns into its identity
    // case.
    texture_offset_ = std::make_unique<TGLCoordinates>(this, TVec4{0, 0, 0, 0}, ckFree);
    texture_scale_ = std::make_unique<TGLCoordinates>(this, TVec4{1, 1, 1, 0}, ckFree);
}

TGLLibMaterial::~TGLLibMaterial() {
    // Withdraws this item from its shader and its second-texture item first.
    SetShader(nullptr);
    SetTexture2Name("");
    // The list is copied and cleared first, so that callbacks cannot find this item still
    // registered.
    std::vector<TPersistent*> users = users_;
    users_.clear();
    for (TPersistent* user : users) {
        if (auto* material = dynamic_cast<TGLMaterial*>(user)) {
            material->DropLibraryLink();
        } else if (auto* libMaterial = dynamic_cast<TGLLibMaterial*>(user)) {
            // An item that used this one as its second texture loses both the link and the name,
            // so its next Apply does not look the name up again.
            libMaterial->second_ = nullptr;
            libMaterial->texture2_name_.clear();
        }
    }
}

// Doubles and adds each byte, starting from the length, with unsigned wrap-around. Example "ab":
// 2, then 2*2+97 = 101, then 101*2+98 = 300. Used only as a quick filter before comparing the
// names.
std::int32_t TGLLibMaterial::ComputeNameHash(const std::string& name) {
    std::uint32_t hash = static_cast<std::uint32_t>(name.size());
    for (unsigned char c : name)
        hash = hash * 2 + c;
    return static_cast<std::int32_t>(hash);
}

TGLMaterialLibrary* TGLLibMaterial::Library() const {
    // Null when the item is not in a library collection or the collection has no library owner.
    auto* items = dynamic_cast<TGLLibMaterials*>(Collection());
    return items != nullptr ? items->Library() : nullptr;
}

void TGLLibMaterial::SetName(const std::string& value) {
    if (value == name_) return;
    auto* items = dynamic_cast<TGLLibMaterials*>(Collection());
    TGLMaterialLibrary* library = Library();
    // While the library is being read or loaded, names are taken as they are, so streamed names
    // keep their exact values.
    bool reading = library != nullptr && (library->ComponentState().Contains(csReading) ||
                                          library->ComponentState().Contains(csLoading));
    // Outside reading, a name that another item already has gets a number added: with "Stone"
    // taken, the item becomes "Stone1", or "Stone2" if that is also taken.
    if (items == nullptr || reading || items->ItemByName(value) == nullptr)
        name_ = value;
    else
        name_ = items->FreeNameFor(value);
    // The hash must follow every name change, or ItemByName would skip this item.
    name_hash_ = ComputeNameHash(name_);
}

void TGLLibMaterial::SetTextureOffset(const TGLCoordinates& value) {
    texture_offset_->Assign(&value);
    CalculateTextureMatrix();
}

void TGLLibMaterial::SetTextureScale(const TGLCoordinates& value) {
    texture_scale_->Assign(&value);
    CalculateTextureMatrix();
}

void TGLLibMaterial::SetTexture2Name(const std::string& value) {
    if (value == texture2_name_) return;
    // The new name is resolved only at the next Apply; until then there is no second texture.
    if (second_ != nullptr) second_->UnregisterUser(this);
    second_ = nullptr;
    texture2_name_ = value;
    NotifyUsers();
}

void TGLLibMaterial::SetShader(TGLShader* value) {
    if (value == shader_) return;
    // Keeps the shader's user list in step with this pointer, so the shader's destructor can clear
    // it.
    if (shader_ != nullptr) EraseValue(shader_->users_, this);
    shader_ = value;
    if (shader_ != nullptr) shader_->users_.push_back(this);
    NotifyUsers();
}

void TGLLibMaterial::Assign(const TPersistent* source) {
    auto* src = dynamic_cast<const TGLLibMaterial*>(source);
    if (src == nullptr) {
        TCollectionItem::Assign(source);
        return;
    }
    // The name goes through SetName, so a copy in the same collection gets a number added rather
    // than a duplicate name.
    SetName(src->name_);
    material_->Assign(src->material_.get());
    tag_ = src->tag_;
    texture_offset_->Assign(src->texture_offset_.get());
    texture_scale_->Assign(src->texture_scale_.get());
    SetTexture2Name(src->texture2_name_);
    SetShader(src->shader_);
    // Recomputed after offset and scale are copied; it also notifies the users once more.
    CalculateTextureMatrix();
}

void TGLLibMaterial::HearChange(TObject* sender) {
    // Offset or scale changes rebuild the matrix, and that notifies the users; any other change is
    // passed straight to the users.
    if (sender == texture_offset_.get() || sender == texture_scale_.get())
        CalculateTextureMatrix();
    else
        NotifyUsers();
}

void TGLLibMaterial::RegisterUser(TPersistent* user) {
    // Registering the same user twice fails the assertion.
    Assert(std::find(users_.begin(), users_.end(), user) == users_.end(), kGLTextureUnit);
    users_.push_back(user);
}

void TGLLibMaterial::UnregisterUser(TPersistent* user) { EraseValue(users_, user); }

void TGLLibMaterial::NotifyUsers() {
    // A notice that leads back to this item while it is still notifying is dropped, which ends
    // chains through linked items.
    if (notifying_) return;
    TScopedValue guard(notifying_, true);
    // Copied, because a user's reaction may change the list.
    std::vector<TPersistent*> users = users_;
    for (TPersistent* user : users)
        user->HearChange(this);
}

void TGLLibMaterial::NotifyUsersOfStructureChange() {
    if (notifying_structure_) return;
    TScopedValue guard(notifying_structure_, true);
    std::vector<TPersistent*> users = users_;
    for (TPersistent* user : users)
        user->HearStructureChange(this);
}

void TGLLibMaterial::CalculateTextureMatrix() {
    // Also records whether the result is the identity, so Apply can skip loading the matrix.
    identity_texture_matrix_ = TextureMatrixFrom(*texture_scale_, *texture_offset_, texture_matrix_);
    NotifyUsers();
}

void TGLLibMaterial::Apply(TRenderContextInfo& rci) {
    auto batch = TexCoordBatch();
    // Read once, so Apply and its shader calls use the same shader.
    TGLShader* shader = shader_;
    if (shader != nullptr) {
        // Instead of the material: only the shader runs; the material, matrix and second texture
        // are left untouched.
        if (shader->Placement() == spInsteadOfMaterial) {
            shader->BeginShading(rci, this);
            return;
        }
        if (shader->Placement() == spBeforeMaterial) shader->BeginShading(rci, this);
    }
    // The second texture is resolved lazily, only when multitexturing is available and the second
    // unit is allowed; an unknown name is cleared so the lookup is not repeated.
    if (!texture2_name_.empty() && second_ == nullptr && GLCaps.ARB_multitexture &&
        !TexCoordDispatch.SecondUnitForbidden()) {
        auto* items = dynamic_cast<TGLLibMaterials*>(Collection());
        TGLLibMaterial* second = items != nullptr ? items->ItemByName(texture2_name_) : nullptr;
        if (second != nullptr) {
            second->RegisterUser(this);
            second_ = second;
        } else {
            texture2_name_.clear();
        }
    }
    TGLTexture* own = material_->Texture();
    const bool withSecond = second_ != nullptr && second_->material_->Texture()->Enabled();
    // Remembered for Revert: the matrix is loaded only when it is not the identity and some
    // texture that it affects is enabled.
    texture_matrix_loaded_ = !identity_texture_matrix_ && (withSecond || own->Enabled());
    if (texture_matrix_loaded_) rci.States->LoadTextureMatrix(texture_matrix_);
    if (withSecond) {
        material_->Apply(rci);
        TGLTexture* second = second_->material_->Texture();
        second->ApplyOnUnit(2, rci, second_);
        // Coordinate routing: if the second texture does not use user mapping, the main
        // coordinates are used; if only the second uses it, the second set; if both do, the dual
        // routing.
        if (second->MappingMode() != tmmUser)
            TexCoordDispatch.MapTexCoordsMain();
        else if (own->Disabled() || own->MappingMode() != tmmUser)
            TexCoordDispatch.MapTexCoordsSecond();
        else
            TexCoordDispatch.MapTexCoordsDual();
    } else {
        material_->Apply(rci);
    }
    if (shader != nullptr && shader->Placement() == spAfterMaterial)
        shader->BeginShading(rci, this);
}

bool TGLLibMaterial::Revert(TRenderContextInfo& rci) {
    // Reverts in the reverse order of Apply, so the shader placed after the material ends first
    // and the one placed before it ends last.
    TGLShader* shader = shader_;
    bool again = false;
    if (shader != nullptr) {
        if (shader->Placement() == spInsteadOfMaterial) return shader->EndShading(rci);
        if (shader->Placement() == spAfterMaterial) again = shader->EndShading(rci);
    }
    // A shader that asks for another pass leaves the material applied for it.
    if (again) return true;
    // Checks the same unit condition as Apply and resets the coordinate routing to the main set.
    if (second_ != nullptr && !TexCoordDispatch.SecondUnitForbidden()) {
        second_->material_->Texture()->RevertOnUnit(2, rci, second_);
        TexCoordDispatch.MapTexCoordsMain();
    }
    material_->Revert(rci);
    // The matrix is restored only if Apply loaded it, and the flag is cleared so a repeated Revert
    // does not restore it twice.
    if (texture_matrix_loaded_) {
        texture_matrix_loaded_ = false;
        rci.States->RestoreTextureMatrix();
    }
    if (shader != nullptr && shader->Placement() == spBeforeMaterial)
        return shader->EndShading(rci);
    return false;
}

void TGLLibMaterial::ReleaseTextureHandles() {
    material_->ReleaseTextureHandles();
    // The linked second-texture item releases its handles too.
    if (second_ != nullptr) second_->ReleaseTextureHandles();
}

// ---- TGLLibMaterials ---------------------------------------------------------------------------

const TClassInfo& TGLLibMaterials::StaticClass() {
    // Library materials need no streamed properties of their own.
    static const TClassInfo info =
        DefineClass<TGLLibMaterials, TOwnedCollection>("TGLLibMaterials");
    return info;
}

// The collection is created for TGLLibMaterial items, which makes the casts in Items and Add hold.
TGLLibMaterials::TGLLibMaterials(TGLMaterialLibrary* owner)
    : TOwnedCollection(owner, TGLLibMaterial::StaticClass()) {}

TGLLibMaterial* TGLLibMaterials::Items(int index) const {
    return static_cast<TGLLibMaterial*>(TCollection::Items(index));
}

TGLLibMaterial* TGLLibMaterials::Add() { return static_cast<TGLLibMaterial*>(TCollection::Add()); }

// A linear scan where the hash rules out most items before the string comparison; the first match
// wins.
TGLLibMaterial* TGLLibMaterials::ItemByName(const std::string& name) const {
    std::int32_t hash = TGLLibMaterial::ComputeNameHash(name);
    for (int i = 0; i < Count(); ++i) {
        TGLLibMaterial* item = Items(i);
        if (item->NameHash() == hash && item->Name() == name) return item;
    }
    return nullptr;
}

std::string TGLLibMaterials::FreeNameFor(const std::string& base) const {
    // Takes the base name if it is free, or else the base followed by the first number from 1 up
    // that is free.
    if (ItemByName(base) == nullptr) return base;
    for (int i = 1;; ++i) {
        std::string candidate = base + std::to_string(i);
        if (ItemByName(candidate) == nullptr) return candidate;
    }
}

TGLMaterialLibrary* TGLLibMaterials::Library() const {
    // Null when the collection's owner is not a material library.
    return dynamic_cast<TGLMaterialLibrary*>(GetOwner());
}

// ---- TGLMaterialLibrary ------------------------------------------------------------------------

const TClassInfo& TGLMaterialLibrary::StaticClass() {
    static const TClassInfo info = DefineClass<TGLMaterialLibrary, TGLCadenceAbleComponent>(
        "TGLMaterialLibrary", [](TClassBuilder<TGLMaterialLibrary>& b) {
            // Materials are stored only when there is at least one.
            b.Collection("Materials", &TGLMaterialLibrary::Materials)
                .Stored(std::function<bool(const TObject*)>([](const TObject* o) {
                    return static_cast<const TGLMaterialLibrary*>(o)->Materials()->Count() > 0;
                }));
            b.String("TexturePaths", &TGLMaterialLibrary::TexturePaths,
                     &TGLMaterialLibrary::SetTexturePaths);
            b.Event("OnTextureNeeded", &TGLMaterialLibrary::OnTextureNeeded);
        });
    return info;
}

static TClassRegistration libraryRegistration(TGLMaterialLibrary::StaticClass());

// The library creates the collection and owns it for its lifetime.
TGLMaterialLibrary::TGLMaterialLibrary(TComponent* owner)
    : TGLCadenceAbleComponent(owner), materials_(std::make_unique<TGLLibMaterials>(this)) {}

TGLMaterialLibrary::~TGLMaterialLibrary() {
    // Clearing the items runs their destructors first, which drop the links of materials using
    // them.
    materials_->Clear();
    materials_.reset();
    std::vector<TGLMaterial*> referrers = referrers_;
    referrers_.clear();
    // Pointers are cleared directly instead of through DropLibrary, which would call back into
    // this library while it is being destroyed.
    for (TGLMaterial* material : referrers)
        material->library_ = nullptr;
}

std::string TGLMaterialLibrary::TexturePaths() const {
    std::string text;
    // Joined with ';' between paths, the format SetTexturePaths reads.
    for (const std::string& path : texture_paths_) {
        if (!text.empty()) text += ';';
        text += path;
    }
    return text;
}

void TGLMaterialLibrary::SetTexturePaths(const std::string& value) {
    texture_paths_.clear();
    std::size_t start = 0;
    // Example "a; b/ ;;c" gives "a/", "b/" and "c/": pieces are trimmed, empty ones are dropped,
    // and a missing separator is added. The loop stops when start passes the end after the last
    // piece.
    while (start <= value.size()) {
        std::size_t end = value.find(';', start);
        if (end == std::string::npos) end = value.size();
        std::string piece = Trim(value.substr(start, end - start));
        if (!piece.empty()) {
            if (!IsPathSeparator(piece.back())) piece += '/';
            texture_paths_.push_back(std::move(piece));
        }
        start = end + 1;
    }
}

TGLLibMaterial* TGLMaterialLibrary::FindMaterial(const std::string& name) const {
    return materials_->ItemByName(name);
}

void TGLMaterialLibrary::ResolveTextureFileName(std::string& fileName) {
    // The event runs first and may rewrite the name or fill in an empty one.
    if (OnTextureNeeded) OnTextureNeeded(this, fileName);
    // Empty names, names containing ':' and names starting with a separator are kept as they are,
    // without a search.
    if (fileName.empty() || fileName.find(':') != std::string::npos || IsPathSeparator(fileName[0]))
        return;
    for (const std::string& folder : texture_paths_) {
        std::string candidate = folder + fileName;
        std::error_code ec;
        // The error-code form makes an unreadable path count as not found instead of throwing; if
        // no folder has the file, the name is unchanged.
        if (std::filesystem::exists(candidate, ec)) {
            fileName = candidate;
            return;
        }
    }
}

void TGLMaterialLibrary::Loaded() {
    TGLCadenceAbleComponent::Loaded();
    // After loading, each item's matrix, and the extra-texture matrices of its material, are
    // rebuilt from the values that were read.
    for (int i = 0; i < materials_->Count(); ++i) {
        TGLLibMaterial* item = materials_->Items(i);
        item->CalculateTextureMatrix();
        TGLMaterial* material = item->Material();
        if (material->HasTextureEx()) material->TextureEx()->CalculateTextureMatrices();
    }
}

TGLLibMaterial* TGLMaterialLibrary::AddBitmapMaterial(const std::string& name, const TGraphic* bitmap) {
    TGLLibMaterial* item = materials_->Add();
    // Goes through SetName, so a name that is taken gets a number added.
    item->SetName(name);
    TGLTexture* texture = item->Material()->Texture();
    texture->SetMinFilter(miLinearMipmapLinear);
    texture->SetMagFilter(maLinear);
    texture->SetTextureMode(tmModulate);
    // Enables the texture with mipmapped filtering; a null bitmap leaves the image as it is.
    texture->SetDisabled(false);
    if (bitmap != nullptr) texture->Image()->Assign(bitmap);
    return item;
}

void TGLMaterialLibrary::RegisterReferrer(TGLMaterial* material) {
    // Registering a material twice is ignored, unlike TGLLibMaterial::RegisterUser, which fails an
    // assertion on a duplicate.
    if (std::find(referrers_.begin(), referrers_.end(), material) == referrers_.end())
        referrers_.push_back(material);
}

void TGLMaterialLibrary::UnregisterReferrer(TGLMaterial* material) {
    EraseValue(referrers_, material);
}

} // namespace vantor
