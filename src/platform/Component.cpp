#include "platform/Component.h"

#include <algorithm>

#include "platform/Properties.h"

namespace vantor {

namespace {

void EraseOne(std::vector<TComponent*>& list, TComponent* c) {
    auto it = std::find(list.begin(), list.end(), c);
    if (it != list.end()) list.erase(it);
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

bool SameText(std::string_view a, std::string_view b) {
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
    if (source != nullptr) {
        source->AssignTo(this);
        return;
    }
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
    if (owner != nullptr) owner->InsertComponent(this);
}

TComponent::~TComponent() {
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
    if (state_.Contains(csDestroying)) return;
    state_.Include(csDestroying);
    for (TComponent* c : components_) c->Destroying();
}

void TComponent::SetComponentStateFlag(TComponentStateFlag flag, bool on) {
    if (on)
        state_.Include(flag);
    else
        state_.Exclude(flag);
}

void TComponent::SetDesigning(bool on, bool includeOwned) {
    SetComponentStateFlag(csDesigning, on);
    if (includeOwned)
        for (TComponent* c : components_) c->SetDesigning(on, true);
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return components_[static_cast<size_t>(index)];
}

int TComponent::ComponentIndex() const {
    if (owner_ == nullptr) return -1;
    auto& list = owner_->components_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    if (name.empty()) return nullptr;
    for (TComponent* c : components_)
        if (SameText(c->name_, name)) return c;
    return nullptr;
}

void TComponent::ValidateRename(TComponent* component, const std::string& newName) const {
    if (newName.empty()) return;
    TComponent* other = FindComponent(newName);
    if (other != nullptr && other != component)
        throw EComponentError("A component named " + newName + " already exists");
}

void TComponent::SetName(const std::string& name) {
    if (name == name_) return;
    if (!name.empty() && !IsValidIdent(name))
        throw EComponentError("\"" + name + "\" is not a valid component name");
    if (owner_ != nullptr) owner_->ValidateRename(this, name);
    name_ = name;
}

void TComponent::InsertComponent(TComponent* component) {
    if (component->owner_ == this) return;
    ValidateRename(component, component->name_);
    if (component->owner_ != nullptr) component->owner_->RemoveComponent(component);
    Insert(component);
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    if (component->owner_ != this) return;
    Notification(component, opRemove);
    Remove(component);
}

void TComponent::Insert(TComponent* component) {
    components_.push_back(component);
    component->owner_ = this;
}

void TComponent::Remove(TComponent* component) {
    EraseOne(components_, component);
    component->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
    // Freeing one component may free others of this list (a scene node frees its children); they
    // leave the list from their own destructors, so take the last one afresh every time.
    while (!components_.empty()) {
        TComponent* c = components_.back();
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
    return free_links_.size();
}

// Takes the entry at index out by moving the last entry into its place.
void TComponent::EraseLinkEnd(std::size_t index) {
    if (index + 1 != free_links_.size()) {
        free_links_[index] = free_links_.back();
        const TFreeLink& moved = free_links_[index];
        moved.other->free_links_[moved.mirror].mirror = static_cast<std::uint32_t>(index);
    }
    free_links_.pop_back();
}

void TComponent::Unlink(std::size_t index) {
    TComponent* other = free_links_[index].other;
    const std::size_t mirror = free_links_[index].mirror;
    EraseLinkEnd(index);
    other->EraseLinkEnd(mirror);
}

void TComponent::FreeNotification(TComponent* component) {
    if (component == nullptr || component == this) return;
    const std::size_t i = FindLink(component);
    if (i < free_links_.size()) {
        ++free_links_[i].requests;
        ++component->free_links_[free_links_[i].mirror].requests;
        return;
    }
    free_links_.push_back({component, 1, static_cast<std::uint32_t>(component->free_links_.size())});
    component->free_links_.push_back({this, 1, static_cast<std::uint32_t>(i)});
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (component == nullptr || component == this) return;
    const std::size_t i = FindLink(component);
    if (i == free_links_.size()) return;
    if (--free_links_[i].requests == 0)
        Unlink(i);
    else
        --component->free_links_[free_links_[i].mirror].requests;
}

void TComponent::Notification(TComponent* component, TOperation operation) {
    // Owned components may leave the list while being told; walk it by index from the end.
    for (size_t i = components_.size(); i-- > 0;) {
        if (i >= components_.size()) continue;
        TComponent* c = components_[i];
        if (c != component) c->Notification(component, operation);
    }
}

void TComponent::Loaded() { state_.Exclude(csLoading); }

void TComponent::GetChildren(const TGetChildProc& proc, TComponent* root) {
    if (root != this) return;
    for (size_t i = 0; i < components_.size(); ++i)
        if (!components_[i]->HasParent() || components_[i]->GetParentComponent() == nullptr)
            proc(components_[i]);
}

void TComponent::SetParentComponent(TComponent*) {}

std::string TComponent::EventHandlerName(const std::string& eventName) const {
    auto it = event_handlers_.find(eventName);
    return it == event_handlers_.end() ? std::string() : it->second;
}

void TComponent::SetEventHandlerName(const std::string& eventName, const std::string& handlerName) {
    if (handlerName.empty())
        event_handlers_.erase(eventName);
    else
        event_handlers_[eventName] = handlerName;
}

} // namespace vantor
