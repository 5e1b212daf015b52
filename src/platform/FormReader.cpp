/*
 * Turns a parsed form tree into live components and decodes tagged values from a byte span.
 * TFormLoader walks the tree depth first. For each node it creates the component, owned by the
 * root, sets the node's properties, then descends into its children. Component and handler
 * references are only recorded during the walk; they are resolved once the whole tree exists,
 * after which Loaded runs on each component in creation order. TReadGuard follows the created
 * components through free notifications, so a failure frees only those still alive before the
 * error is rethrown with a "Line n: " prefix. TComponentDataReader reads tag-prefixed values from
 * a byte span and advances a position.
 */
#include "platform/FormReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>

#include "platform/Properties.h"

namespace vantor {

namespace {

// Follows every component the reader creates, so that a failed read can free exactly those that
// are still alive (freeing one may already have freed others, such as a node's children).
class TReadGuard : public TComponent {
public:
    // With a null owner the guard belongs to no component; it only takes part through free
    // notifications.
    TReadGuard() : TComponent(nullptr) {}
    // Release detaches every tracked component, so none of them still notifies the guard once it
    // is destroyed.
    ~TReadGuard() override { Release(); }

    void Track(TComponent* c) {
        // The index is taken before push_back, so it is the slot the pointer lands in: the third
        // tracked component gets 2.
        index_[c] = created.size();
        created.push_back(c);
        // Registers for the opRemove Notification below, which nulls this slot if the component is
        // destroyed elsewhere.
        FreeNotification(c);
    }
    // True only between Track and the component's removal, FreeAll or Release.
    bool Alive(TComponent* c) const { return index_.count(c) != 0; }
    // Stops following without freeing anything; Run calls this on success so the components live
    // on.
    void Release() {
        for (TComponent* c : created)
            if (c != nullptr) RemoveFreeNotification(c);
        created.clear();
        index_.clear();
    }
    // Frees newest first, so children go before the parents created ahead of them. Deleting one
    // may destroy others, and their slots are nulled through Notification and skipped here.
    void FreeAll() {
        while (!created.empty()) {
            TComponent* c = created.back();
            created.pop_back();
            if (c == nullptr) continue;
            // Forgotten and detached before the delete, so its own removal notification finds
            // nothing to null.
            index_.erase(c);
            RemoveFreeNotification(c);
            delete c;
        }
    }
    // Only removals matter. The slot is nulled rather than erased so the indices stored for later
    // components stay valid.
    void Notification(TComponent* c, TOperation op) override {
        if (op != opRemove) return;
        auto it = index_.find(c);
        if (it == index_.end()) return;
        created[it->second] = nullptr;
        index_.erase(it);
    }

    std::vector<TComponent*> created; // in order of creation; those freed since are null

private:
    std::unordered_map<TComponent*, std::size_t> index_; // where each live one is in created
};

std::string LinePrefix(int line) { return "Line " + std::to_string(line) + ": "; }

// An error that already names its line; passed on as it is.
class ELocatedReadError : public EReadError {
public:
    using EReadError::EReadError;
};

// A failure while reading one property; the loader adds the line and the property's name.
struct TPropertyError {
    // Carries no line or property name; ReadProperty, ReadCollection and ResolveFixups add both.
    std::string message;
};

// Marked noreturn so switch branches may end with it and need no return.
[[noreturn]] void Invalid(const std::string& what) {
    throw TPropertyError{"Invalid property value: " + what};
}

// Accepts an optional '+', then either decimal or '$' followed by hex. The value must consume the
// whole text and fit the property's MinValue..MaxValue. An empty text fails in from_chars.
std::int64_t ParseInteger(const std::string& text, const TPropInfo& prop) {
    std::string_view s = text;
    bool hex = false;
    // Stripped because from_chars does not accept a leading plus sign.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (!s.empty() && s[0] == '$') {
        hex = true;
        s.remove_prefix(1);
    }
    std::int64_t value = 0;
    std::errc ec;
    const char* end;
    if (hex) {
        std::uint64_t u = 0;
        auto r = std::from_chars(s.data(), s.data() + s.size(), u, 16);
        ec = r.ec;
        end = r.ptr;
        // $FFFFFFFF names the 32-bit pattern, as colours are written.
        value = (prop.MinValue() < 0 && u <= 0xFFFFFFFFull && prop.MaxValue() <= 0x7FFFFFFF)
                    ? static_cast<std::int32_t>(static_cast<std::uint32_t>(u))
                    : static_cast<std::int64_t>(u);
        // This only affects the 64-bit branch, since the narrowed branch needs u <= 0xFFFFFFFF. A
        // hex value above INT64_MAX is rejected instead of wrapping negative.
        if (ec == std::errc() && u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            ec = std::errc::result_out_of_range;
    } else {
        auto r = std::from_chars(s.data(), s.data() + s.size(), value);
        ec = r.ec;
        end = r.ptr;
    }
    // The end check rejects trailing text: "12x" stops at 'x' and fails even though 12 parsed.
    if (ec != std::errc() || end != s.data() + s.size() || value < prop.MinValue() || value > prop.MaxValue())
        throw TPropertyError{"Integer value " + text + " out of range"};
    return value;
}

// Also accepts values the parser classed as integers, so "1" sets a float property. NaN and Inf
// arrive as identifiers; "-Inf" arrives as a number and is matched exactly.
template <class F>
F ParseFloat(const TFormValue& v) {
    if (v.kind == TFormValue::vkIdent) {
        if (SameText(v.text, "NaN")) return std::numeric_limits<F>::quiet_NaN();
        if (SameText(v.text, "Inf")) return std::numeric_limits<F>::infinity();
        Invalid("number expected");
    }
    if (v.kind != TFormValue::vkInteger && v.kind != TFormValue::vkFloat) Invalid("number expected");
    if (v.text == "-Inf") return -std::numeric_limits<F>::infinity();
    std::string_view s = v.text;
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    // Hex is refused here so it reports "number expected" rather than an out-of-range message.
    if (!s.empty() && s[0] == '$') Invalid("number expected");
    F value{};
    auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    // Partial parses and out-of-range magnitudes such as "1e999" both land here.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        throw TPropertyError{"Floating-point value " + v.text + " out of range"};
    return value;
}

// Derives from TFiler so it can be handed to DefineProperties for names the class registry does
// not list.
class TFormLoader : public TFiler {
public:
    TFormLoader(TComponent* root, bool rootCreated) : root_(root), root_created_(rootCreated) {
        // A created root is tracked so a failure frees it. An existing root is never tracked and
        // survives.
        if (rootCreated) guard_.Track(root);
    }

    // References are resolved only after the whole body is read, so they may name components
    // described further down. Loaded runs last, so it sees resolved references. On failure,
    // created components are freed, an existing root loses its csReading and csLoading flags, and
    // the exception is rethrown.
    void Run(const TFormObject& tree) {
        try {
            ReadBody(root_, tree);
            ResolveFixups();
            LoadedAll();
        } catch (...) {
            guard_.FreeAll();
            if (!root_created_) {
                root_->SetComponentStateFlag(csReading, false);
                root_->SetComponentStateFlag(csLoading, false);
            }
            throw;
        }
        guard_.Release();
    }

    void DefineBinaryProperty(const std::string& name, const TBinaryRead& read, const TBinaryWrite&,
                              bool) override {
        // Acts only while ReadDefinedProperty is waiting, and only for the first definition whose
        // name matches. Any other names DefineProperties declares are ignored.
        if (pending_name_ == nullptr || handled_ || !SameText(name, *pending_name_)) return;
        handled_ = true;
        if (pending_value_->kind != TFormValue::vkBinary) Invalid("binary data expected");
        read(pending_value_->bytes);
    }

private:
    // instance may be a sub-object or a collection item rather than the component. line and where
    // keep the error text available after the walk.
    struct TFixup {
        TComponent* component; // the component being read, to check it is still alive
        TObject* instance;
        const TPropInfo* prop;
        std::string value;
        int line;
        std::string where;
    };

    static void StartLoading(TComponent* c) {
        c->SetComponentStateFlag(csLoading, true);
        c->SetComponentStateFlag(csReading, true);
    }

    // An unnamed TGLCube is described as "TGLCube".
    static std::string Describe(TComponent* c) { return c->Name().empty() ? c->ClassName() : c->Name(); }

    // Properties are set before children are created. csReading is cleared at the end but
    // csLoading stays set.
    void ReadBody(TComponent* comp, const TFormObject& node) {
        // Kept so LoadedAll can name the line of a component whose Loaded fails.
        lines_[comp] = node.line;
        StartLoading(comp);
        for (const TFormProperty& prop : node.properties) ReadProperty(comp, prop);
        for (const TFormObject& child : node.children) ReadChild(comp, child);
        comp->SetComponentStateFlag(csReading, false);
    }

    // Every nested component is owned by root_, whatever its parent in the tree.
    void ReadChild(TComponent* parent, const TFormObject& node) {
        const TClassInfo* cls = GetClass(node.className);
        if (cls == nullptr) throw ELocatedReadError(LinePrefix(node.line) + "Class " + node.className + " not found");
        if (!cls->InheritsFrom(TComponent::StaticClass()) || !cls->CanCreate())
            throw ELocatedReadError(LinePrefix(node.line) + cls->Name() + " is not a component class");
        TComponent* comp = nullptr;
        try {
            comp = static_cast<TComponent*>(cls->Create(root_));
            // Tracked right after creation, so a failing SetName or SetParentComponent still lets
            // Run free it.
            guard_.Track(comp);
            StartLoading(comp);
            comp->SetName(node.name);
            comp->SetParentComponent(parent);
        } catch (const std::exception& e) {
            throw ELocatedReadError(LinePrefix(node.line) + "Error creating " +
                             (node.name.empty() ? node.className : node.name) + ": " + e.what());
        }
        // Outside the try, so errors from deeper nodes keep their own line instead of being
        // wrapped as "Error creating".
        ReadBody(comp, node);
    }

    // The object that holds the last property of a dotted path (Material.FrontProperties.Diffuse
    // for Material.FrontProperties.Diffuse.Color), walking the owned sub-objects from instance.
    static TObject* OwnerOfLast(TObject* instance, const std::vector<std::string>& path) {
        // Walks every name but the last, each of which must be a set Object property. A one-name
        // path returns instance unchanged.
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            const TPropInfo* info = instance->ClassType().FindProperty(path[i]);
            if (info == nullptr || info->Kind() != TPropKind::Object)
                throw TPropertyError{"Property " + path[i] + " does not exist"};
            instance = info->GetObject(instance);
            if (instance == nullptr) throw TPropertyError{"Property " + path[i] + " is not set"};
        }
        return instance;
    }

    // where reads like "GLCube1.Material.FrontProperties.Diffuse.Color".
    void ReadProperty(TComponent* comp, const TFormProperty& prop) {
        std::string where = Describe(comp);
        for (const std::string& part : prop.path) where += "." + part;
        try {
            SetValue(comp, OwnerOfLast(comp, prop.path), prop.path.back(), prop.value, where);
        } catch (const TPropertyError& e) {
            throw ELocatedReadError(LinePrefix(prop.line) + "Error reading " + where + ": " + e.message);
        } catch (const ELocatedReadError&) {
            throw;
        } catch (const std::exception& e) {
            throw ELocatedReadError(LinePrefix(prop.line) + "Error reading " + where + ": " + e.what());
        }
    }

    void SetValue(TComponent* comp, TObject* instance, const std::string& name, const TFormValue& v,
                  const std::string& where) {
        const TPropInfo* prop = instance->ClassType().FindProperty(name);
        // A name the class does not list may still be one the object defines itself through
        // DefineProperties.
        if (prop == nullptr) {
            ReadDefinedProperty(instance, name, v);
            return;
        }
        switch (prop->Kind()) {
        case TPropKind::Integer:
        case TPropKind::Color:
            // Takes either a number or a name from the property's identifier table, such as a
            // named colour.
            if (v.kind == TFormValue::vkInteger) {
                prop->SetOrd(instance, ParseInteger(v.text, *prop));
            } else if (v.kind == TFormValue::vkIdent) {
                auto idents = prop->Idents();
                auto it = std::find_if(idents.begin(), idents.end(),
                                       [&](const TIdentEntry& e) { return SameText(e.name, v.text); });
                if (it == idents.end()) Invalid("unknown identifier " + v.text);
                prop->SetOrd(instance, it->value);
            } else {
                Invalid("integer expected");
            }
            return;
        case TPropKind::Single:
            prop->SetFloat(instance, ParseFloat<float>(v));
            return;
        case TPropKind::Double:
            prop->SetFloat(instance, ParseFloat<double>(v));
            return;
        case TPropKind::Boolean:
            // Booleans only accept the identifiers True and False, in any case; 1 and 0 are
            // refused.
            if (v.kind == TFormValue::vkIdent && SameText(v.text, "True"))
                prop->SetOrd(instance, 1);
            else if (v.kind == TFormValue::vkIdent && SameText(v.text, "False"))
                prop->SetOrd(instance, 0);
            else
                Invalid("True or False expected");
            return;
        case TPropKind::String:
            if (v.kind != TFormValue::vkString) Invalid("string expected");
            prop->SetString(instance, v.text);
            return;
        case TPropKind::Enumeration: {
            // A value that is not an identifier is forced to -1 so it fails like an unknown name.
            int value = v.kind == TFormValue::vkIdent ? prop->EnumInfo()->ValueOf(v.text) : -1;
            if (value < 0) Invalid("one of " + std::string(prop->EnumInfo()->TypeName()) + " expected");
            prop->SetOrd(instance, value);
            return;
        }
        case TPropKind::Set: {
            if (v.kind != TFormValue::vkSet) Invalid("set expected");
            std::uint64_t bits = 0;
            for (const std::string& m : v.members) {
                int value = prop->EnumInfo()->ValueOf(m);
                // Members must fit a 64-bit mask. [a, c] with values 0 and 2 gives bits 101, i.e.
                // 5; a repeated member just sets its bit again.
                if (value < 0 || value >= 64)
                    Invalid(m + " is not a " + std::string(prop->EnumInfo()->TypeName()) + " value");
                bits |= std::uint64_t{1} << value;
            }
            prop->SetOrd(instance, static_cast<std::int64_t>(bits));
            return;
        }
        case TPropKind::Component:
        case TPropKind::Event:
            if (v.kind != TFormValue::vkIdent)
                Invalid(prop->Kind() == TPropKind::Event ? "handler name expected" : "component name expected");
            // nil is applied at once; only real names wait until every component exists.
            if (SameText(v.text, "nil")) {
                if (prop->Kind() == TPropKind::Event) {
                    prop->ClearEvent(instance);
                    // The handler name is recorded only when the event belongs to the component
                    // itself, not to a sub-object.
                    if (instance == comp) comp->SetEventHandlerName(prop->Name(), "");
                } else {
                    prop->SetObject(instance, nullptr);
                }
                return;
            }
            // Handlers are looked up as methods of the root, so a dotted name can never match.
            if (prop->Kind() == TPropKind::Event && v.text.find('.') != std::string::npos)
                Invalid("handler name expected");
            // Deferred because the target may be described later in the text.
            fixups_.push_back({comp, instance, prop, v.text, v.line, where});
            return;
        case TPropKind::Collection:
            if (v.kind != TFormValue::vkCollection) Invalid("collection expected");
            ReadCollection(comp, static_cast<TCollection*>(prop->GetObject(instance)), v, where);
            return;
        case TPropKind::Object:
            // An object property takes no value of its own; only dotted paths into it can be set.
            Invalid("the properties of " + prop->Name() + " are set one by one");
        }
    }

    // handled_ is reset before each lookup, and pending_name_ is cleared afterwards, also on
    // failure. This keeps DefineBinaryProperty calls outside a lookup inert.
    void ReadDefinedProperty(TObject* instance, const std::string& name, const TFormValue& v) {
        auto* persistent = dynamic_cast<TPersistent*>(instance);
        handled_ = false;
        if (persistent != nullptr) {
            pending_name_ = &name;
            pending_value_ = &v;
            try {
                persistent->DefineProperties(*this);
            } catch (...) {
                pending_name_ = nullptr;
                throw;
            }
            pending_name_ = nullptr;
        }
        // Also reached for objects that are not TPersistent.
        if (!handled_) throw TPropertyError{"Property " + name + " does not exist"};
    }

    // Clear replaces any existing items. BeginUpdate is paired with EndUpdate on both the success
    // and the failure path.
    void ReadCollection(TComponent* comp, TCollection* coll, const TFormValue& v, const std::string& where) {
        if (coll == nullptr) throw TPropertyError{"the collection is not set"};
        coll->BeginUpdate();
        try {
            coll->Clear();
            for (const auto& item : v.items) {
                TCollectionItem* instance = coll->Add();
                // Item paths read like "GLCube1.Nodes[0].X".
                std::string itemWhere = where + "[" + std::to_string(instance->Index()) + "]";
                for (const TFormProperty& prop : item) {
                    std::string propWhere = itemWhere;
                    for (const std::string& part : prop.path) propWhere += "." + part;
                    try {
                        SetValue(comp, OwnerOfLast(instance, prop.path), prop.path.back(), prop.value,
                                 propWhere);
                    } catch (const TPropertyError& e) {
                        throw ELocatedReadError(LinePrefix(prop.line) + "Error reading " + propWhere + ": " + e.message);
                    } catch (const ELocatedReadError&) {
                        throw;
                    } catch (const std::exception& e) {
                        throw ELocatedReadError(LinePrefix(prop.line) + "Error reading " + propWhere + ": " + e.what());
                    }
                }
            }
        } catch (...) {
            coll->EndUpdate();
            throw;
        }
        coll->EndUpdate();
    }

    // "Button1" is looked up under the root, or matches the root's own name. "Frame1.Button1" is
    // looked up under Frame1. A name with two dots yields null.
    TComponent* FindReference(const std::string& name) const {
        auto dot = name.find('.');
        std::string first = name.substr(0, dot);
        TComponent* c = SameText(first, root_->Name()) ? root_ : root_->FindComponent(first);
        if (dot == std::string::npos || c == nullptr) return c;
        std::string rest = name.substr(dot + 1);
        if (rest.find('.') != std::string::npos) return nullptr;
        return c->FindComponent(rest);
    }

    void ResolveFixups() {
        for (const TFixup& f : fixups_) {
            // Skips entries whose component has been freed since. An existing root is never
            // tracked, hence the separate test.
            if (!guard_.Alive(f.component) && f.component != root_) continue;
            try {
                if (f.prop->Kind() == TPropKind::Component) {
                    TComponent* target = FindReference(f.value);
                    if (target == nullptr) throw TPropertyError{"Component " + f.value + " not found"};
                    // The target must be of the property's reference class.
                    if (!target->InheritsFrom(*f.prop->RefClass()))
                        Invalid(f.value + " is not a " + f.prop->RefClass()->Name());
                    f.prop->SetObject(f.instance, target);
                } else {
                    const TMethodInfo* method = root_->ClassType().FindMethod(f.value);
                    if (method == nullptr) throw TPropertyError{"Handler " + f.value + " not found"};
                    // The method is bound to the root; SetEvent returns false when it does not fit
                    // the event.
                    if (!f.prop->SetEvent(f.instance, method->bind(root_)))
                        Invalid("handler " + f.value + " does not fit " + f.prop->Name());
                    if (f.instance == f.component) f.component->SetEventHandlerName(f.prop->Name(), method->name);
                }
            } catch (const TPropertyError& e) {
                throw ELocatedReadError(LinePrefix(f.line) + "Error reading " + f.where + ": " + e.message);
            } catch (const std::exception& e) {
                throw ELocatedReadError(LinePrefix(f.line) + "Error reading " + f.where + ": " + e.what());
            }
        }
    }

    // Order is creation order, so parents come before children. An existing root is not in the
    // created list and is put first; a created root is already first.
    void LoadedAll() {
        std::vector<TComponent*> order;
        if (!root_created_) order.push_back(root_);
        for (TComponent* c : guard_.created)
            if (c != nullptr) order.push_back(c);
        for (TComponent* c : order) {
            // Components freed by an earlier Loaded are skipped.
            if (c != root_ && !guard_.Alive(c)) continue;
            try {
                c->Loaded();
            } catch (const std::exception& e) {
                throw ELocatedReadError(LinePrefix(lines_[c]) + "Error loading " + Describe(c) + ": " + e.what());
            }
        }
    }

    TComponent* root_;
    bool root_created_;
    TReadGuard guard_;
    std::vector<TFixup> fixups_;
    std::unordered_map<TComponent*, int> lines_; // where each component was described
    // Non-null only during the DefineProperties call in ReadDefinedProperty.
    const std::string* pending_name_ = nullptr;
    const TFormValue* pending_value_ = nullptr;
    bool handled_ = false;
};

} // namespace

std::uint8_t TComponentDataReader::Tag() {
    // Bounds-checked, then the position advances past the tag.
    if (pos_ >= data_.size()) throw EReadError("Unexpected end of data");
    return data_[pos_++];
}

std::uint32_t TComponentDataReader::Raw32() {
    std::uint8_t b[4];
    Read(b, 4);
    // Little-endian: bytes 01 02 00 00 give 0x0201, i.e. 513.
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}

std::int32_t TComponentDataReader::ReadInteger() {
    if (Tag() != kDataTagInteger) throw EReadError("Integer expected in data");
    // The cast keeps the bit pattern, so 0xFFFFFFFF reads as -1.
    return static_cast<std::int32_t>(Raw32());
}

bool TComponentDataReader::ReadBoolean() {
    std::uint8_t tag = Tag();
    // The tag itself is the value; no payload follows.
    if (tag != kDataTagTrue && tag != kDataTagFalse) throw EReadError("Boolean expected in data");
    return tag == kDataTagTrue;
}

std::string TComponentDataReader::ReadString() {
    if (Tag() != kDataTagString) throw EReadError("String expected in data");
    std::uint32_t n = Raw32();
    // Compared against the remaining bytes; the subtraction cannot wrap since pos_ never passes
    // the end.
    if (n > data_.size() - pos_) throw EReadError("Unexpected end of data");
    std::string s(reinterpret_cast<const char*>(data_.data() + pos_), n);
    pos_ += n;
    return s;
}

float TComponentDataReader::ReadSingle() {
    if (Tag() != kDataTagSingle) throw EReadError("Single expected in data");
    float value;
    // Copied in host byte order, unlike Raw32, which fixes little-endian.
    Read(&value, sizeof value);
    return value;
}

void TComponentDataReader::Read(void* out, std::size_t size) {
    // All or nothing: on failure pos_ is unchanged.
    if (size > data_.size() - pos_) throw EReadError("Unexpected end of data");
    std::memcpy(out, data_.data() + pos_, size);
    pos_ += size;
}

TComponent* ReadComponent(std::string_view text, TComponent* owner) { return ReadComponent(ParseForm(text), owner); }

TComponent* ReadComponent(const TFormObject& tree, TComponent* owner) {
    const TClassInfo* cls = GetClass(tree.className);
    if (cls == nullptr) throw ELocatedReadError(LinePrefix(tree.line) + "Class " + tree.className + " not found");
    if (!cls->InheritsFrom(TComponent::StaticClass()) || !cls->CanCreate())
        throw ELocatedReadError(LinePrefix(tree.line) + cls->Name() + " is not a component class");
    TComponent* root = nullptr;
    try {
        // The root gets the caller's owner, unlike nested components, which get the root.
        root = static_cast<TComponent*>(cls->Create(owner));
    } catch (const std::exception& e) {
        throw ELocatedReadError(LinePrefix(tree.line) + "Error creating " + tree.className + ": " + e.what());
    }
    // Built before SetName so the root is tracked. Deleting the root below triggers the guard's
    // removal notification, so the guard no longer refers to it.
    TFormLoader loader(root, true);
    try {
        root->SetName(tree.name);
    } catch (const std::exception& e) {
        delete root;
        throw ELocatedReadError(LinePrefix(tree.line) + "Error creating " + tree.name + ": " + e.what());
    }
    // On failure, Run frees the root itself, because it was tracked as created.
    loader.Run(tree);
    return root;
}

void ReadRootComponent(TComponent* root, std::string_view text) {
    TFormObject tree = ParseForm(text);
    // The class names are compared case-insensitively; nothing is changed on a mismatch.
    if (!SameText(tree.className, root->ClassName()))
        throw ELocatedReadError(LinePrefix(tree.line) + "The text describes a " + tree.className + ", not a " +
                         root->ClassName());
    try {
        root->SetName(tree.name);
    } catch (const std::exception& e) {
        throw ELocatedReadError(LinePrefix(tree.line) + "Error reading " + tree.name + ": " + e.what());
    }
    // Passing false leaves the root alive if reading fails; only the components created here are
    // freed.
    TFormLoader(root, false).Run(tree);
}

} // namespace vantor
