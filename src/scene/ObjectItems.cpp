/*
 * Registers the item classes and keeps items and lists linked both ways: an item's items_ names
 * the list whose vector holds it. Add, Remove, Clear and the item's destructor each update both
 * sides together. Assign and LoadData build every new item before calling Clear, so a failure part
 * way leaves the list as it was. The list owns its items and deletes them in Clear.
 */
#include "scene/ObjectItems.h"

#include <algorithm>
#include <string>

#include "platform/ClassRegistry.h"
#include "platform/Properties.h"
#include "scene/SceneObject.h"

namespace vantor {

const TClassInfo& TGLObjectItem::StaticClass() {
    static const TClassInfo info = DefineClass<TGLObjectItem, TPersistent>("TGLObjectItem");
    return info;
}
const TClassInfo& TGLObjectItems::StaticClass() {
    static const TClassInfo info = DefineClass<TGLObjectItems, TPersistent>("TGLObjectItems");
    return info;
}
const TClassInfo& TGLBehaviour::StaticClass() {
    static const TClassInfo info = DefineClass<TGLBehaviour, TGLObjectItem>("TGLBehaviour");
    return info;
}
const TClassInfo& TGLBehaviours::StaticClass() {
    static const TClassInfo info = DefineClass<TGLBehaviours, TGLObjectItems>("TGLBehaviours");
    return info;
}
const TClassInfo& TGLObjectEffect::StaticClass() {
    static const TClassInfo info = DefineClass<TGLObjectEffect, TGLObjectItem>("TGLObjectEffect");
    return info;
}
const TClassInfo& TGLObjectEffects::StaticClass() {
    static const TClassInfo info =
        DefineClass<TGLObjectEffects, TGLObjectItems>("TGLObjectEffects");
    return info;
}

namespace {
// Only these two item classes are registered here; the base item class and the lists are not.
const TClassRegistration registrations[] = {
    TClassRegistration(TGLBehaviour::StaticClass()),
    TClassRegistration(TGLObjectEffect::StaticClass()),
};
} // namespace

// ---- Items -----------------------------------------------------------------------------------

TGLObjectItem::TGLObjectItem(TGLObjectItems* items) {
    // Add sets items_, so the item is linked from the moment it is constructed.
    if (items) items->Add(this);
}

TGLObjectItem::~TGLObjectItem() {
    // Deleting an item directly takes it out of its list, so the list never keeps a freed pointer.
    if (items_) items_->Remove(this);
}

TGLBaseSceneObject* TGLObjectItem::OwnerBaseSceneObject() const {
    return items_ ? items_->Owner() : nullptr;
}

TPersistent* TGLObjectItem::GetOwner() const { return items_; }

int TGLObjectItem::Index() const {
    // A linear search; -1 for an item in no list.
    if (!items_) return -1;
    for (int i = 0; i < items_->Count(); ++i)
        if (items_->Items(i) == this) return i;
    return -1;
}

void TGLObjectItem::Advance(const TProgressStep&) {}

void TGLObjectItem::WriteToArchive(TComponentDataWriter&) const {}
void TGLObjectItem::ReadFromArchive(TComponentDataReader&) {}

void TGLObjectItem::Assign(const TPersistent* source) {
    // Any item source is accepted with nothing to copy; other sources go to TPersistent::Assign.
    if (dynamic_cast<const TGLObjectItem*>(source)) return;
    TPersistent::Assign(source);
}

// ---- Lists -----------------------------------------------------------------------------------

TGLObjectItems::TGLObjectItems(TGLBaseSceneObject* owner, const TClassInfo& itemClass)
    : owner_(owner), item_class_(&itemClass) {}

TGLObjectItems::~TGLObjectItems() { Clear(); }

TPersistent* TGLObjectItems::GetOwner() const { return owner_; }

TGLObjectItem* TGLObjectItems::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return items_[static_cast<std::size_t>(index)];
}

void TGLObjectItems::Add(TGLObjectItem* item) {
    // Adding an item twice to one list is a no-op, so no item appears twice.
    if (item->items_ == this) return;
    if (item->items_) item->items_->Remove(item);
    items_.push_back(item);
    item->items_ = this;
}

void TGLObjectItems::Remove(TGLObjectItem* item) {
    // An item not in the list is ignored; the item is not freed.
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    item->items_ = nullptr;
}

void TGLObjectItems::Clear() {
    while (!items_.empty()) {
        TGLObjectItem* last = items_.back();
        // The item is popped and unlinked before delete, so its destructor finds items_ null and
        // does not search this list.
        items_.pop_back();
        last->items_ = nullptr;
        delete last;
    }
}

void TGLObjectItems::Advance(const TProgressStep& step) {
    for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->Advance(step);
}

namespace {

std::unique_ptr<TGLObjectItem> NewItem(const TClassInfo& cls, const TClassInfo& itemClass) {
    // The class must descend from the list's item class and be creatable, else EConvertError is
    // thrown; the new item belongs to no list until the caller adds it.
    if (!cls.InheritsFrom(itemClass) || !cls.CanCreate())
        throw EConvertError("Cannot create a " + cls.Name() + " as a " + itemClass.Name());
    return std::unique_ptr<TGLObjectItem>(static_cast<TGLObjectItem*>(cls.Create(nullptr)));
}

} // namespace

void TGLObjectItems::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TGLObjectItems*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Self-assignment changes nothing.
    if (other == this) return;
    // The copies are held by unique_ptr until they are added, so an exception from NewItem or an
    // item's Assign frees them and leaves this list unchanged.
    std::vector<std::unique_ptr<TGLObjectItem>> copies;
    for (TGLObjectItem* from : other->items_) {
        copies.push_back(NewItem(from->ClassType(), *item_class_));
        copies.back()->Assign(from);
    }
    Clear();
    for (auto& copy : copies) Add(copy.release());
}

std::vector<std::uint8_t> TGLObjectItems::SaveData() const {
    TComponentDataWriter writer;
    // Version 0 comes first; LoadData refuses any other.
    writer.WriteInteger(0);
    writer.WriteInteger(static_cast<std::int32_t>(items_.size()));
    for (const TGLObjectItem* item : items_) {
        writer.WriteString(item->ClassName());
        item->WriteToArchive(writer);
    }
    return writer.Data();
}

void TGLObjectItems::LoadData(std::span<const std::uint8_t> data) {
    TComponentDataReader reader(data);
    const std::int32_t version = reader.ReadInteger();
    if (version != 0) throw EReadError("Unknown item data version " + std::to_string(version));
    const std::int32_t count = reader.ReadInteger();
    if (count < 0) throw EReadError("Negative item count " + std::to_string(count));
    // Each item takes some bytes, so a count beyond the data ends the loop with an error.
    std::vector<std::unique_ptr<TGLObjectItem>> loaded;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string className = reader.ReadString();
        const TClassInfo* cls = GetClass(className);
        if (!cls) throw EReadError("Class " + className + " not found");
        try {
            loaded.push_back(NewItem(*cls, *item_class_));
        } catch (const EConvertError& e) {
            throw EReadError(e.what());
        }
        loaded.back()->ReadFromArchive(reader);
    }
    // Trailing bytes also reject the data, for example a count of 1 followed by two items' worth
    // of data.
    if (!reader.AtEnd()) throw EReadError("Unexpected data after the last item");
    Clear();
    for (auto& item : loaded) Add(item.release());
}

} // namespace vantor
