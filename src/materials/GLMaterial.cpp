/*
 * Implements materials, which set colours, polygon mode, face culling, blending, lighting and fog
 * switches and textures through the render context's state cache before geometry is drawn and undo
 * the switches after it. Each material owns front face properties and creates back face properties
 * and textures when they are first read. A material can instead link a library material by name;
 * it then applies, reverts and reports blending through that link, and its own values are not
 * streamed. Every setter that changes a value reports the change to the material's owner, and a
 * change of link reports a structure change.
 */
#include "materials/GLMaterial.h"

#include <GL/gl.h>

#include <cstring>

#include "context/GLState.h"
#include "materials/GLMaterialLibrary.h"
#include "platform/Properties.h"
#include "scene/RenderContextInfo.h"
#include "scene/SceneObject.h"

namespace vantor {

namespace {


// The longest chain of library materials a material may lead into.
constexpr int kMaxLibMaterialChain = 16;

// The writers that store a differing value and then signal.
template <class T>
void StoreAndSignal(TGLUpdateAbleObject& self, T& field, T value) {
    // An equal value returns early, so repeating a write sends no signal.
    if (field == value) return;
    field = value;
    self.SignalChange(&self);
}

} // namespace

// pmFill and any value not listed map to GL_FILL.
std::uint32_t GLPolygonMode(TPolygonMode mode) {
    switch (mode) {
    case pmLines: return GL_LINE;
    case pmPoints: return GL_POINT;
    default: return GL_FILL;
    }
}

// ---- TGLFaceProperties -------------------------------------------------------------------------

const TClassInfo& TGLFaceProperties::StaticClass() {
    // Built once, on the first call; it registers the streamed properties together with their
    // setters and defaults.
    static const TClassInfo info = DefineClass<TGLFaceProperties, TGLUpdateAbleObject>(
        "TGLFaceProperties", [](TClassBuilder<TGLFaceProperties>& b) {
            b.Object("Ambient", &TGLFaceProperties::Ambient);
            b.Object("Diffuse", &TGLFaceProperties::Diffuse);
            b.Object("Emission", &TGLFaceProperties::Emission);
            b.Integer("Shininess", &TGLFaceProperties::Shininess, &TGLFaceProperties::SetShininess)
                .Default(0);
            b.Enumeration("PolygonMode", &TGLFaceProperties::PolygonMode,
                          &TGLFaceProperties::SetPolygonMode)
                .Default(pmFill);
            b.Object("Specular", &TGLFaceProperties::Specular);
        });
    return info;
}

TGLFaceProperties::TGLFaceProperties(TPersistent* owner)
    : TGLUpdateAbleObject(owner), ambient_(this, clrGray20), diffuse_(this, clrGray80), emission_(this, clrBlack),
      specular_(this, clrBlack) {}

TGLFaceProperties::~TGLFaceProperties() = default;

void TGLFaceProperties::SetColor(TGLColor& own, const TGLColor& value) {
    // The colour is copied without its own signal, so setting one colour sends exactly one change
    // signal, from this object.
    own.SetSilently(value.Color());
    SignalChange(this);
}

void TGLFaceProperties::SetShininess(TShininess value) {
    // Shininess is unsigned, so only values above 128 can fail here.
    Assert(value <= kMaxShininess, kGLTextureUnit, "Shininess out of range 0..128");
    StoreAndSignal(*this, shininess_, value);
}

void TGLFaceProperties::SetPolygonMode(TPolygonMode value) {
    StoreAndSignal(*this, polygon_mode_, value);
}

void TGLFaceProperties::Assign(const TPersistent* source) {
    auto* src = dynamic_cast<const TGLFaceProperties*>(source);
    if (src == nullptr) return;
    // Each colour is copied silently and one signal follows the whole copy, so listeners see one
    // change and never a half-copied state.
    ambient_.SetSilently(src->ambient_.Color());
    diffuse_.SetSilently(src->diffuse_.Color());
    specular_.SetSilently(src->specular_.Color());
    shininess_ = src->shininess_;
    polygon_mode_ = src->polygon_mode_;
    emission_.SetSilently(src->emission_.Color());
    SignalChange(this);
}

// Both calls go through the state cache, so state the cache already holds need not be sent again.
void TGLFaceProperties::ApplyToFace(TRenderContextInfo& rci, std::uint32_t face) const {
    rci.States->ApplyMaterialColors(face, emission_.Color(), ambient_.Color(), diffuse_.Color(),
                                    specular_.Color(), shininess_);
    rci.States->ApplyPolygonMode(face, GLPolygonMode(polygon_mode_));
}

void TGLFaceProperties::ApplyAsColor(TRenderContextInfo& rci, std::uint32_t face) const {
    // Calls OpenGL directly rather than through the state cache; it is used when lighting is off,
    // where the diffuse colour stands in for the lit colours.
    glColor4fv(diffuse_.ColorData());
    rci.States->ApplyPolygonMode(face, GLPolygonMode(polygon_mode_));
}

// ---- TGLMaterial -------------------------------------------------------------------------------

const TClassInfo& TGLMaterial::StaticClass() {
    // An immediately invoked lambda, since the class info also needs a factory after it has been
    // defined.
    static const TClassInfo info = [] {
        TClassInfo cls = DefineClass<TGLMaterial, TGLSceneMaterial>(
            "TGLMaterial", [](TClassBuilder<TGLMaterial>& b) {
                // While a library material is linked, the material's own values are not streamed,
                // because the linked material supplies them.
                std::function<bool(const TObject*)> ownStored = [](const TObject* o) {
                    return static_cast<const TGLMaterial*>(o)->OwnPropertiesStored();
                };
                // Back properties are stored only if they have been created and nothing is linked.
                b.Object("BackProperties", &TGLMaterial::BackProperties)
                    .Stored(std::function<bool(const TObject*)>([](const TObject* o) {
                        auto* m = static_cast<const TGLMaterial*>(o);
                        return m->OwnPropertiesStored() && m->HasBackProperties();
                    }));
                b.Object("FrontProperties", &TGLMaterial::FrontProperties).Stored(ownStored);
                b.Enumeration("BlendingMode", &TGLMaterial::BlendingMode,
                              &TGLMaterial::SetBlendingMode)
                    .Default(bmOpaque)
                    .Stored(ownStored);
                b.Set("MaterialOptions", &TGLMaterial::MaterialOptions,
                      &TGLMaterial::SetMaterialOptions);
                b.Object("Texture", &TGLMaterial::Texture)
                    .Stored(std::function<bool(const TObject*)>([](const TObject* o) {
                        auto* m = static_cast<const TGLMaterial*>(o);
                        return m->OwnPropertiesStored() && m->HasTexture();
                    }));
                b.Enumeration("FaceCulling", &TGLMaterial::FaceCulling,
                              &TGLMaterial::SetFaceCulling)
                    .Default(fcBufferDefault);
                b.Component("MaterialLibrary", &TGLMaterial::MaterialLibrary,
                            &TGLMaterial::SetMaterialLibrary);
                b.String("LibMaterialName", &TGLMaterial::LibMaterialName,
                         &TGLMaterial::SetLibMaterialName);
                // Extra textures are stored only when at least one exists, even while linked.
                b.Collection("TextureEx", &TGLMaterial::TextureEx)
                    .Stored(std::function<bool(const TObject*)>([](const TObject* o) {
                        return static_cast<const TGLMaterial*>(o)->HasTextureEx();
                    }));
            });
        // Scene objects create their material through the registry, as its owner.
        cls.SetFactory([](TComponent* owner) -> TObject* { return new TGLMaterial(owner); });
        return cls;
    }();
    return info;
}

// Registers the class at static initialisation, so the registry can create materials by class
// name.
static TClassRegistration materialRegistration(TGLMaterial::StaticClass());

TGLMaterial::TGLMaterial(TPersistent* owner)
    : TGLSceneMaterial(owner), front_(this) {}

TGLMaterial::~TGLMaterial() {
    // Both registrations are withdrawn, so neither the library material nor the library keeps a
    // pointer to a destroyed material.
    if (linked_ != nullptr) linked_->UnregisterUser(this);
    if (library_ != nullptr) library_->UnregisterReferrer(this);
}

TGLFaceProperties* TGLMaterial::BackProperties() const {
    // Created lazily from a const getter, which is why back_ is mutable; this also makes
    // HasBackProperties true from then on.
    if (!back_) back_ = std::make_unique<TGLFaceProperties>(const_cast<TGLMaterial*>(this));
    return back_.get();
}

TGLTexture* TGLMaterial::Texture() const {
    if (!texture_) texture_ = std::make_unique<TGLTexture>(const_cast<TGLMaterial*>(this));
    return texture_.get();
}

void TGLMaterial::SetTexture(const TGLTexture* value) {
    // A null texture destroys the texture, so HasTexture turns false and the texture is no longer
    // streamed.
    if (value == nullptr) {
        texture_.reset();
        return;
    }
    Texture()->Assign(value);
}

TGLTextureEx* TGLMaterial::TextureEx() const {
    if (!texture_ex_) texture_ex_ = std::make_unique<TGLTextureEx>(const_cast<TGLMaterial*>(this));
    return texture_ex_.get();
}

void TGLMaterial::SetTextureEx(const TGLTextureEx* value) {
    // A null value with no extra textures yet does nothing, so clearing an absent set allocates
    // nothing.
    if (value != nullptr || texture_ex_ != nullptr) TextureEx()->Assign(value);
}

bool TGLMaterial::MainTextureUsed() const {
    // Extra textures take over only when one is enabled on unit 0; otherwise an existing main
    // texture is used.
    return texture_ != nullptr &&
           (texture_ex_ == nullptr || !texture_ex_->IsTextureEnabledAtUnit(0));
}

void TGLMaterial::SetBackProperties(const TGLFaceProperties& value) {
    BackProperties()->Assign(&value);
    // Assign has already signalled from the face properties; this adds the material's own signal.
    SignalChange(this);
}

void TGLMaterial::SetFrontProperties(const TGLFaceProperties& value) {
    front_.Assign(&value);
    SignalChange(this);
}

void TGLMaterial::SetBlendingMode(TBlendingMode value) {
    StoreAndSignal(*this, blending_mode_, value);
}

void TGLMaterial::SetMaterialOptions(TMaterialOptions value) {
    StoreAndSignal(*this, options_, value);
}

void TGLMaterial::SetFaceCulling(TFaceCulling value) {
    StoreAndSignal(*this, face_culling_, value);
}

void TGLMaterial::SetMaterialLibrary(TGLMaterialLibrary* value) {
    // The registration moves only when the library changes, but the name is always resolved again,
    // so setting the same library after its items have changed still relinks.
    if (value != library_) {
        if (library_ != nullptr) library_->UnregisterReferrer(this);
        library_ = value;
        if (library_ != nullptr) library_->RegisterReferrer(this);
    }
    SetLibMaterialName(lib_material_name_);
}

void TGLMaterial::SetLibMaterialName(const std::string& value) {
    // No library, or no item of that name, gives a null link; the name is kept in either case.
    TGLLibMaterial* item = library_ != nullptr ? library_->Materials()->ItemByName(value) : nullptr;
    // Follow the chain the new link would start, this material already carrying the new name; a
    // chain this long can only be a cycle.
    TGLLibMaterial* step = item;
    // Example of a cycle: this material belongs to item X and is given the name Y, and Y's
    // material names X; the walk goes Y, X, Y, X and so on until step 16 throws. The throw comes
    // before the name is stored, so the material keeps its old link.
    for (int steps = 0; step != nullptr;) {
        TGLMaterial* material = step->Material();
        // This material's new name is not stored yet, so the walk uses the value being set when it
        // reaches this material.
        const std::string& name = material == this ? value : material->lib_material_name_;
        step = material->library_ != nullptr ? material->library_->Materials()->ItemByName(name)
                                             : nullptr;
        if (++steps == kMaxLibMaterialChain)
            throw Exception("Error: Cyclic material reference detected!");
    }
    lib_material_name_ = value;
    // The same item as before means no re-registration and no structure notice.
    if (item == linked_) return;
    if (linked_ != nullptr) linked_->UnregisterUser(this);
    linked_ = item;
    if (linked_ != nullptr) linked_->RegisterUser(this);
    NotifyStructureChanged();
}

void TGLMaterial::DropLibraryLink() {
    // Called by a library material that is going away, which has already dropped this material
    // from its users, so no UnregisterUser call follows.
    linked_ = nullptr;
    lib_material_name_.clear();
    DropLibrary();
}

void TGLMaterial::DropLibrary() {
    // Withdraws the referrer entry and then forgets the library.
    if (library_ != nullptr) library_->UnregisterReferrer(this);
    library_ = nullptr;
}

void TGLMaterial::Assign(const TPersistent* source) {
    auto* src = dynamic_cast<const TGLMaterial*>(source);
    // Other sources go to the base class.
    if (src == nullptr) {
        TGLSceneMaterial::Assign(source);
        return;
    }
    // An absent back, texture or extra-texture part in the source resets the part here, so the
    // copy does not keep stale parts.
    if (src->back_)
        BackProperties()->Assign(src->back_.get());
    else
        back_.reset();
    front_.Assign(&src->front_);
    blending_mode_ = src->blending_mode_;
    options_ = src->options_;
    if (src->texture_)
        Texture()->Assign(src->texture_.get());
    else
        texture_.reset();
    face_culling_ = src->face_culling_;
    // The library moves first, because SetLibMaterialName resolves the name in the library that is
    // now current.
    if (src->library_ != library_) {
        if (library_ != nullptr) library_->UnregisterReferrer(this);
        library_ = src->library_;
        if (library_ != nullptr) library_->RegisterReferrer(this);
    }
    SetLibMaterialName(src->lib_material_name_);
    // Reading src->TextureEx() can create the source's extra textures, which is allowed because
    // the getter is const.
    if (src->texture_ex_ != nullptr || texture_ex_ != nullptr) TextureEx()->Assign(src->TextureEx());
    SignalChange(this);
}

bool TGLMaterial::UsesBlending() const {
    // A linked material answers for the linked one, whatever its own mode is.
    if (linked_ != nullptr) return linked_->Material()->UsesBlending();
    return blending_mode_ == bmTransparency || blending_mode_ == bmAdditive ||
           blending_mode_ == bmModulate;
}

void TGLMaterial::Apply(TRenderContextInfo& rci) {
    // A linked material applies only the library material; none of its own values are used.
    if (linked_ != nullptr) {
        linked_->Apply(rci);
        return;
    }
    TGLStateCache& states = *rci.States;
    // The depth counts every material that wants lighting or fog off while it is off on their
    // behalf, so that only the outermost Revert switches it back on.
    bool lightingOn = states.EnabledCaps().Contains(capLighting);
    // Example: an outer material disables lighting and sets the depth to 1; an inner material also
    // without lighting finds lighting off and raises the depth to 2. The inner Revert lowers it to
    // 1, and the outer Revert lowers it to 0 and enables lighting. If lighting was already off
    // with the depth at 0, nothing counts and Revert leaves it off.
    if (options_.Contains(moNoLighting)) {
        if (lightingOn) {
            states.DisableCap(capLighting);
            ++rci.LightingOffDepth;
            lightingOn = false;
        } else if (rci.LightingOffDepth > 0) {
            ++rci.LightingOffDepth;
        }
    }
    // With lighting off the material colours would have no effect, so the diffuse colour is sent
    // as the plain colour.
    if (lightingOn)
        front_.ApplyToFace(rci, GL_FRONT);
    else
        front_.ApplyAsColor(rci, GL_FRONT);

    bool cullOn = states.EnabledCaps().Contains(capCullFace);
    // fcBufferDefault defers to the render context's back-face setting; fcNoCull never culls.
    bool cull = face_culling_ == fcCull || (face_culling_ == fcBufferDefault && rci.CullBackFaces);
    if (cull) {
        if (!cullOn) states.EnableCap(capCullFace);
    } else {
        if (cullOn) states.DisableCap(capCullFace);
        // Unculled back faces become visible, so their colours are applied; this creates the back
        // properties if they do not exist yet.
        BackProperties()->ApplyToFace(rci, GL_BACK);
    }

    // With SkipBlending set, blending and alpha-test state is left exactly as the caller set it.
    if (!rci.SkipBlending) {
        switch (blending_mode_) {
        case bmOpaque:
            states.DisableCap(capBlend);
            states.DisableCap(capAlphaTest);
            break;
        case bmTransparency:
            states.EnableCap(capBlend);
            states.EnableCap(capAlphaTest);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case bmAdditive:
            states.EnableCap(capBlend);
            states.EnableCap(capAlphaTest);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            break;
        case bmAlphaTest50:
            states.DisableCap(capBlend);
            states.EnableCap(capAlphaTest);
            // The alpha-test modes change the alpha function, which Revert resets to GL_GREATER 0.
            glAlphaFunc(GL_GEQUAL, 0.5f);
            break;
        case bmAlphaTest100:
            states.DisableCap(capBlend);
            states.EnableCap(capAlphaTest);
            glAlphaFunc(GL_GEQUAL, 1.0f);
            break;
        case bmModulate:
            states.EnableCap(capBlend);
            states.EnableCap(capAlphaTest);
            glBlendFunc(GL_DST_COLOR, GL_ZERO);
            break;
        }
    }

    // Fog uses the same depth count as lighting above, with FogOffDepth.
    if (options_.Contains(moIgnoreFog)) {
        if (states.EnabledCaps().Contains(capFog)) {
            states.DisableCap(capFog);
            ++rci.FogOffDepth;
        } else if (rci.FogOffDepth > 0) {
            ++rci.FogOffDepth;
        }
    }

    // The main texture and the extra textures are mutually exclusive here; the extra textures
    // apply only when at least one exists.
    if (MainTextureUsed())
        texture_->Apply(rci);
    else if (texture_ex_ != nullptr && texture_ex_->Count() > 0)
        texture_ex_->Apply(rci);
}

// Always returns false: a plain material needs one pass only.
bool TGLMaterial::Revert(TRenderContextInfo& rci) {
    if (linked_ != nullptr) return linked_->Revert(rci);
    // Resets the alpha function that only the two alpha-test modes changed in Apply.
    if (blending_mode_ == bmAlphaTest50 || blending_mode_ == bmAlphaTest100)
        glAlphaFunc(GL_GREATER, 0.0f);
    // Decrements only while the depth is positive, so a material whose Apply did not count leaves
    // the depth and lighting as they are.
    if (options_.Contains(moNoLighting) && rci.LightingOffDepth > 0) {
        if (--rci.LightingOffDepth == 0) rci.States->EnableCap(capLighting);
    }
    if (options_.Contains(moIgnoreFog) && rci.FogOffDepth > 0) {
        if (--rci.FogOffDepth == 0) rci.States->EnableCap(capFog);
    }
    if (MainTextureUsed() && texture_->Enabled())
        texture_->Revert(rci);
    else if (texture_ex_ != nullptr)
        texture_ex_->Revert(rci);
    return false;
}

void TGLMaterial::ReleaseTextureHandles() {
    if (texture_) texture_->ReleaseTextureName();
}

// With a null key, only answers whether the material qualifies; with a key, it also writes a hash
// of the front values, so equal front values give equal keys.
bool TGLMaterial::OrderFreeState(const TRenderContextInfo& rci, std::uint64_t* key) const {
    // Anything Apply sets beyond the front colours and polygon mode (back colours, blending,
    // lighting or fog switched off, a library material, a texture) makes the drawing order matter.
    const bool culls = face_culling_ == fcCull || (face_culling_ == fcBufferDefault && rci.CullBackFaces);
    // The culling condition is the same one Apply uses.
    if (linked_ != nullptr || blending_mode_ != bmOpaque || !options_.Empty() || !culls) return false;
    // Textures bind per material.
    if ((texture_ != nullptr && texture_->Enabled()) || HasTextureEx()) return false;
    if (!key) return true;
    const TGLFaceProperties& f = front_;
    // A hash of the values that Apply sends, 64 bits at a time.
    struct {
        TVec4 colours[4];
        std::int32_t extra[2];
    } sent{{f.Emission()->Color(), f.Ambient()->Color(), f.Diffuse()->Color(), f.Specular()->Color()},
           {f.Shininess(), std::int32_t(f.PolygonMode())}};
    // Nine 64-bit words must cover the struct exactly, so the memcpy reads nothing outside it.
    static_assert(sizeof sent == 72);
    std::uint64_t words[9];
    std::memcpy(words, &sent, sizeof words);
    // Each word is XOR-ed in, multiplied by a fixed odd constant and mixed with its own upper
    // bits; different values can still give the same key.
    std::uint64_t hash = 0x9E3779B97F4A7C15ull;
    for (std::uint64_t word : words) {
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
        hash ^= hash >> 31;
    }
    *key = hash;
    return true;
}

void TGLMaterial::SignalChange(TObject* /*sender*/) {
    // Only the owner is told, and a material without an owner sends nothing.
    if (TPersistent* owner = Owner()) owner->HearChange(this);
}

void TGLMaterial::NotifyStructureChanged() {
    if (TPersistent* owner = Owner()) owner->HearStructureChange(this);
}

} // namespace vantor
