/*
 * Keeps the per-class information (parent, factories, published properties and handlers) and a
 * process-wide registry that finds a class by name without regard to ASCII case. Property and
 * handler look-ups walk from a class up through its parents, so a descendant's declaration is
 * found before its base's. Units register their classes from static initialisers through
 * TClassRegistration; this unit registers the three base classes.
 */
#include "platform/ClassRegistry.h"

#include <algorithm>
#include <map>

#include "platform/Properties.h"

namespace vantor {

namespace {

// Compares with ASCII letters lowered, so "TButton" and "tbutton" are the same key. is_transparent
// lets find take a string_view without building a std::string.
struct LessText {
    using is_transparent = void;
    static char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
    bool operator()(std::string_view a, std::string_view b) const {
        size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            char x = Lower(a[i]), y = Lower(b[i]);
            if (x != y) return x < y;
        }
        // On a common prefix the shorter name sorts first: "TForm" before "TFormX".
        return a.size() < b.size();
    }
};

// Built on first call, so registrations from other units' static initialisers find it ready
// whatever order those run in.
std::map<std::string, const TClassInfo*, LessText>& Registry() {
    static std::map<std::string, const TClassInfo*, LessText> registry;
    return registry;
}

} // namespace

TClassInfo::TClassInfo(std::string name, const TClassInfo* parent)
    : name_(std::move(name)), parent_(parent) {}

TClassInfo::TClassInfo(TClassInfo&&) noexcept = default;
TClassInfo::~TClassInfo() = default;

bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
    for (const TClassInfo* c = this; c != nullptr; c = c->parent_)
        if (c == &other) return true;
    return false;
}

TObject* TClassInfo::Create(TComponent* owner) const {
    // A class without a factory raises EFilerError naming the class instead of yielding null.
    if (!factory_) throw EFilerError("Cannot create an instance of " + name_);
    return factory_(owner);
}

TCollectionItem* TClassInfo::CreateItem(TCollection* collection) const {
    if (!item_factory_) throw EFilerError("Cannot create an instance of " + name_);
    return item_factory_(collection);
}

std::vector<const TPropInfo*> TClassInfo::Properties() const {
    std::vector<const TPropInfo*> result;
    // The base's full list comes first. A base list [Left, Width] with this class redeclaring
    // Width and adding Caption gives [Left, this class's Width, Caption].
    if (parent_ != nullptr) result = parent_->Properties();
    for (auto& p : properties_) {
        // A redeclared property (a descendant's own default) takes its base's place.
        auto same = std::find_if(result.begin(), result.end(),
                                 [&](const TPropInfo* q) { return SameText(q->Name(), p->Name()); });
        if (same != result.end())
            *same = p.get();
        else
            result.push_back(p.get());
    }
    return result;
}

const TPropInfo* TClassInfo::FindProperty(std::string_view name) const {
    for (const TClassInfo* c = this; c != nullptr; c = c->parent_)
        for (auto& p : c->properties_)
            if (SameText(p->Name(), name)) return p.get();
    return nullptr;
}

const TMethodInfo* TClassInfo::FindMethod(std::string_view name) const {
    for (const TClassInfo* c = this; c != nullptr; c = c->parent_)
        for (auto& m : c->methods_)
            if (SameText(m.name, name)) return &m;
    return nullptr;
}

TPropInfo& TClassInfo::AddProperty(std::unique_ptr<TPropInfo> prop) {
    properties_.push_back(std::move(prop));
    return *properties_.back();
}

void TClassInfo::AddMethod(TMethodInfo method) { methods_.push_back(std::move(method)); }

void RegisterClass(const TClassInfo& cls) {
    auto [it, inserted] = Registry().emplace(cls.Name(), &cls);
    // emplace keeps any existing entry: the same object again is a no-op, while a different class
    // under that name, in any case, throws.
    if (!inserted && it->second != &cls)
        throw EFilerError("A class named " + cls.Name() + " is already registered");
}

void UnRegisterClass(const TClassInfo& cls) {
    auto it = Registry().find(cls.Name());
    // Erases only when the entry is this very object, so another class registered under the name
    // stays.
    if (it != Registry().end() && it->second == &cls) Registry().erase(it);
}

std::vector<const TClassInfo*> RegisteredClasses() {
    std::vector<const TClassInfo*> result;
    result.reserve(Registry().size());
    for (auto& [name, cls] : Registry()) result.push_back(cls);
    return result;
}

const TClassInfo* GetClass(std::string_view name) {
    auto it = Registry().find(name);
    return it == Registry().end() ? nullptr : it->second;
}

const TClassInfo& FindClass(std::string_view name) {
    const TClassInfo* cls = GetClass(name);
    if (cls == nullptr) throw EClassNotFound("Class " + std::string(name) + " not found");
    return *cls;
}

TComponent* CreateComponent(std::string_view className, TComponent* owner) {
    const TClassInfo& cls = FindClass(className);
    // The inheritance check is what makes the static_cast below valid.
    if (!cls.InheritsFrom(TComponent::StaticClass()))
        throw EFilerError(cls.Name() + " is not a component class");
    return static_cast<TComponent*>(cls.Create(owner));
}

static TClassRegistration registerPersistent(TPersistent::StaticClass());
static TClassRegistration registerComponent(TComponent::StaticClass());
static TClassRegistration registerItem(TCollectionItem::StaticClass());

} // namespace vantor
