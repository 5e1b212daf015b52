/*
 * Implements the object roots, assignment between persistent objects and the component tree. An
 * owner keeps its components in an owned list, a case-insensitive name index and a list of
 * hearers, and insertion and removal keep the three in step. Insertion and removal also tell the
 * owner through Notification, which passes the notice down to the owned components that act on it.
 * Free-notification links are held at both ends with mirrored indices, so either end drops its
 * entry without a search. Destruction runs Destroying, free notifications, freeing of owned
 * components and leaving the owner, in that order.
 */
#include "platform/Component.h"

#include <algorithm>

#include "platform/Properties.h"

namespace vantor {

namespace {

// Only A to Z are folded; other bytes, including each byte of a multibyte UTF-8 sequence, pass
// unchanged.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The key under which an owner finds a name: names compare ignoring ASCII case.
std::string NameKey(std::string_view name) {
    std::string key(name);
    for (char& c : key) c = LowerAscii(c);
    return key;
}

} // namespace

bool SameText(std::string_view a, std::string_view b) {
    // Folding keeps one byte per byte, so strings of different lengths never match.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsValidIdent(std::string_view name) {
    if (name.empty()) return false;
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    // ASCII only: a letter or underscore first, then letters, digits or underscores, so "_1"
    // passes and "1a" fails.
    if (!alpha(name[0])) return false;
    return std::all_of(name.begin() + 1, name.end(),
                       [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

// ---- TObject, TPersistent

const TClassInfo& TObject::StaticClass() {
    static const TClassInfo info("TObject", nullptr);
    return info;
}

const std::string& TObject::ClassName() const { return ClassType().Name(); }

bool TObject::InheritsFrom(const TClassInfo& cls) const { return ClassType().InheritsFrom(cls); }

const TClassInfo& TPersistent::StaticClass() {
    static const TClassInfo info = DefineClass<TPersistent, TObject>("TPersistent");
    return info;
}

void TPersistent::Assign(const TPersistent* source) {
    // The source decides how to copy. TPersistent's own AssignTo ends in AssignError, so two
    // classes that know nothing of each other raise EConvertError naming both.
    if (source != nullptr) {
        source->AssignTo(this);
        return;
    }
    // A null source raises with "nil" as the source class name.
    AssignError(source);
}

void TPersistent::AssignTo(TPersistent* dest) const { dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* source) const {
    const std::string from = source != nullptr ? source->ClassName() : std::string("nil");
    throw EConvertError("Cannot assign a " + from + " to a " + ClassName());
}

void TPersistent::DefineProperties(TFiler&) {}

// ---- TComponent

const TClassInfo& TComponent::StaticClass() {
    static const TClassInfo info =
        DefineClass<TComponent, TPersistent>("TComponent", [](TClassBuilder<TComponent>& b) {
            b.Integer("Tag", &TComponent::Tag, &TComponent::SetTag);
        });
    return info;
}

TComponent::TComponent(TComponent* owner) {
    // Joining through InsertComponent gives the owner its opInsert notice; the name check passes
    // since the name is still empty.
    if (owner != nullptr) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    // The whole owned subtree is marked destroying before anyone hears of the free. Partners are
    // told while this component still owns its components. The owned components are freed before
    // this one leaves its owner, whose RemoveComponent then sends opRemove.
    Destroying();
    SendFreeNotifications();
    DestroyComponents();
    if (owner_ != nullptr) owner_->RemoveComponent(this);
}

void TComponent::SendFreeNotifications() {
    // Each partner is unlinked before it is told, so a partner that answers by removing its
    // request finds nothing left to do.
    while (!free_links_.empty()) {
        TComponent* other = free_links_.back().other;
        Unlink(free_links_.size() - 1);
        other->Notification(this, opRemove);
    }
}

void TComponent::Destroying() {
    // The flag doubles as a guard, so a subtree already marked is not walked again.
    if (state_.Contains(csDestroying)) return;
    state_.Include(csDestroying);
    if (owned_) owned_->list.ForEach([](TComponent* c) { c->Destroying(); });
}

void TComponent::SetComponentStateFlag(TComponentStateFlag flag, bool on) {
    if (on)
        state_.Include(flag);
    else
        state_.Exclude(flag);
}

void TComponent::SetDesigning(bool on, bool includeOwned) {
    SetComponentStateFlag(csDesigning, on);
    if (includeOwned && owned_) owned_->list.ForEach([on](TComponent* c) { c->SetDesigning(on, true); });
}

int TComponent::ComponentCount() const { return owned_ ? static_cast<int>(owned_->list.Count()) : 0; }

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return owned_->list.At(static_cast<size_t>(index));
}

int TComponent::ComponentIndex() const {
    if (owner_ == nullptr) return -1;
    return static_cast<int>(owner_->owned_->list.IndexOf(this));
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    // Empty names are never indexed, so an unnamed component cannot be found by name.
    if (name.empty() || !owned_) return nullptr;
    auto it = owned_->names.find(NameKey(name));
    return it == owned_->names.end() ? nullptr : it->second;
}

void TComponent::ValidateRename(TComponent* component, const std::string& newName) const {
    // Any number of components under one owner may stay unnamed.
    if (newName.empty()) return;
    TComponent* other = FindComponent(newName);
    // A match that is the component itself is allowed, so renaming "button1" to "Button1" passes.
    if (other != nullptr && other != component)
        throw EComponentError("A component named " + newName + " already exists");
}

void TComponent::SetName(const std::string& name) {
    // The comparison is exact, so a change of case alone goes on and re-keys the entry under the
    // same lowered key.
    if (name == name_) return;
    if (!name.empty() && !IsValidIdent(name))
        throw EComponentError("\"" + name + "\" is not a valid component name");
    if (owner_ == nullptr) {
        name_ = name;
        return;
    }
    // Checked before anything changes, so a clash leaves the old name and its index entry in
    // place.
    owner_->ValidateRename(this, name);
    auto& names = owner_->owned_->names;
    if (!name_.empty()) names.erase(NameKey(name_));
    name_ = name;
    if (!name_.empty()) names[NameKey(name_)] = this;
}

void TComponent::InsertComponent(TComponent* component) {
    if (component->owner_ == this) return;
    // The clash check precedes leaving the old owner, so a failure leaves the component where it
    // was.
    ValidateRename(component, component->name_);
    if (component->owner_ != nullptr) component->owner_->RemoveComponent(component);
    Insert(component);
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    if (component->owner_ != this) return;
    // The opRemove notice goes out while the component still has this owner.
    Notification(component, opRemove);
    Remove(component);
}

void TComponent::Insert(TComponent* component) {
    // The owned record is made on the first insertion, so components that own nothing carry only a
    // null pointer.
    if (!owned_) owned_ = std::make_unique<TOwned>();
    owned_->list.Append(component);
    component->owner_ = this;
    if (!component->name_.empty()) owned_->names[NameKey(component->name_)] = component;
    // Runs after owner_ is set, so a component that already hears joins the new owner's hearers at
    // once.
    component->UpdateHearing();
}

void TComponent::Remove(TComponent* component) {
    // A hearer leaving may leave this owner with none, so the owner re-checks whether it still
    // hears.
    if (component->among_hearers_) {
        std::erase(owned_->hearers, component);
        component->among_hearers_ = false;
        UpdateHearing();
    }
    if (!component->name_.empty()) owned_->names.erase(NameKey(component->name_));
    owned_->list.Remove(component);
    component->owner_ = nullptr;
}

// Joins or leaves the owner's hearers as this component starts or stops hearing, and lets the
// owners above know.
void TComponent::UpdateHearing() {
    // For example, a grandchild turning on HearAllNotices joins its owner's hearers. That owner
    // then hears and joins its own owner's list, and so on upward until an owner is already listed
    // or has no owner.
    if (owner_ == nullptr || Hears() == among_hearers_) return;
    among_hearers_ = !among_hearers_;
    if (among_hearers_)
        owner_->owned_->hearers.push_back(this);
    else
        std::erase(owner_->owned_->hearers, this);
    owner_->UpdateHearing();
}

void TComponent::HearAllNotices(bool on) {
    hears_all_ = on;
    UpdateHearing();
}

void TComponent::DestroyComponents() {
    // Freeing one component may free others of this list (a scene node frees its children); they
    // leave the list from their own destructors, so take the last one afresh every time.
    while (TComponent* c = owned_ ? owned_->list.Last() : nullptr) {
        // Remove rather than RemoveComponent: the component leaves without an opRemove notice, and
        // its destructor then finds no owner to leave.
        Remove(c);
        delete c;
    }
}

// Both ends hold the link, so look through the shorter list: a component linked to thousands of
// others is found from the other end at once.
std::size_t TComponent::FindLink(const TComponent* component) const {
    const bool here = free_links_.size() <= component->free_links_.size();
    const auto& list = here ? free_links_ : component->free_links_;
    const TComponent* wanted = here ? component : this;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].other == wanted) return here ? i : list[i].mirror;
    // Not found is reported as this list's size, one past its last index.
    return free_links_.size();
}

// Takes the entry at index out by moving the last entry into its place.
void TComponent::EraseLinkEnd(std::size_t index) {
    // Moving the last entry invalidates the index its partner stored, so the partner's mirror is
    // repointed. With [X,Y,Z], erasing 0 moves Z to 0, and Z's entry for this component gets
    // mirror 0.
    if (index + 1 != free_links_.size()) {
        free_links_[index] = free_links_.back();
        const TFreeLink& moved = free_links_[index];
        moved.other->free_links_[moved.mirror].mirror = static_cast<std::uint32_t>(index);
    }
    free_links_.pop_back();
}

void TComponent::Unlink(std::size_t index) {
    // Read before the erase, which may overwrite this entry.
    TComponent* other = free_links_[index].other;
    const std::size_t mirror = free_links_[index].mirror;
    EraseLinkEnd(index);
    other->EraseLinkEnd(mirror);
}

void TComponent::FreeNotification(TComponent* component) {
    if (component == nullptr || component == this) return;
    const std::size_t i = FindLink(component);
    if (i < free_links_.size()) {
        // Both ends keep the same request count.
        ++free_links_[i].requests;
        ++component->free_links_[free_links_[i].mirror].requests;
        return;
    }
    // When no link exists, i equals this list's size, which is exactly the index the new entry
    // gets here. Likewise, the partner's current size becomes this end's mirror.
    free_links_.push_back({component, 1, static_cast<std::uint32_t>(component->free_links_.size())});
    component->free_links_.push_back({this, 1, static_cast<std::uint32_t>(i)});
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (component == nullptr || component == this) return;
    const std::size_t i = FindLink(component);
    if (i == free_links_.size()) return;
    // At zero the link goes from both ends; otherwise the partner's count is lowered to match.
    if (--free_links_[i].requests == 0)
        Unlink(i);
    else
        --component->free_links_[free_links_[i].mirror].requests;
}

void TComponent::Notification(TComponent* component, TOperation operation) {
    if (!owned_ || owned_->list.Empty()) return;
    // The owned components to tell: the hearers, and for each component linked to the one the
    // notice is about, the owned component it is (or is owned by, at some depth).
    std::vector<std::pair<std::uint32_t, TComponent*>> to;
    // Each entry carries the component's slot so that it can be checked after earlier receivers
    // have run.
    for (TComponent* c : owned_->hearers) to.emplace_back(c->owner_slot_, c);
    if (component != nullptr)
        for (const TFreeLink& link : component->free_links_) {
            TComponent* c = link.other;
            while (c != nullptr && c->owner_ != this) c = c->owner_;
            if (c != nullptr) to.emplace_back(c->owner_slot_, c);
        }
    if (to.empty()) return;
    // Descending slot order; a component reached twice, as hearer and through links, ends up
    // adjacent and is kept once.
    std::sort(to.begin(), to.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    to.erase(std::unique(to.begin(), to.end()), to.end());
    // The slots stay put while the notice goes round, so one that is freed or leaves meanwhile
    // is recognised and skipped.
    TSlotList<TComponent, TOwnerSlot>::TPin pin(owned_->list);
    for (const auto& [slot, c] : to)
        if (c != component && owned_->list.Holds(c, slot)) c->Notification(component, operation);
}

void TComponent::Loaded() { state_.Exclude(csLoading); }

void TComponent::GetChildren(const TGetChildProc& proc, TComponent* root) {
    // Only the root nests components this way; one with a parent component is left for that parent
    // to nest.
    if (root != this || !owned_) return;
    owned_->list.ForEach([&](TComponent* c) {
        if (!c->HasParent() || c->GetParentComponent() == nullptr) proc(c);
    });
}

void TComponent::SetParentComponent(TComponent*) {}

std::string TComponent::EventHandlerName(const std::string& eventName) const {
    if (!event_handlers_) return {};
    auto it = event_handlers_->find(eventName);
    return it == event_handlers_->end() ? std::string() : it->second;
}

void TComponent::SetEventHandlerName(const std::string& eventName, const std::string& handlerName) {
    // An empty handler name removes the binding instead of storing an empty string.
    if (handlerName.empty()) {
        if (event_handlers_) event_handlers_->erase(eventName);
    } else {
        if (!event_handlers_) event_handlers_ = std::make_unique<std::map<std::string, std::string>>();
        (*event_handlers_)[eventName] = handlerName;
    }
}

} // namespace vantor
