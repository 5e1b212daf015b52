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
const TClassRegistration registrations[] = {
    TClassRegistration(TGLBehaviour::StaticClass()),
    TClassRegistration(TGLObjectEffect::StaticClass()),
};
} // namespace

// ---- Items -----------------------------------------------------------------------------------

TGLObjectItem::TGLObjectItem(TGLObjectItems* items) {
    if (items) items->Add(this);
}

TGLObjectItem::~TGLObjectItem() {
    if (items_) items_->Remove(this);
}

TGLBaseSceneObject* TGLObjectItem::OwnerBaseSceneObject() const {
    return items_ ? items_->Owner() : nullptr;
}

TPersistent* TGLObjectItem::GetOwner() const { return items_; }

int TGLObjectItem::Index() const {
    if (!items_) return -1;
    for (int i = 0; i < items_->Count(); ++i)
        if (items_->Items(i) == this) return i;
    return -1;
}

void TGLObjectItem::Advance(const TProgressStep&) {}

void TGLObjectItem::WriteData(std::vector<std::uint8_t>&) const {}
void TGLObjectItem::ReadData(std::span<const std::uint8_t>) {}

void TGLObjectItem::Assign(const TPersistent* source) {
    if (source && &source->ClassType() == &ClassType()) return;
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
    if (item->items_ == this) return;
    if (item->items_) item->items_->Remove(item);
    items_.push_back(item);
    item->items_ = this;
}

void TGLObjectItems::Remove(TGLObjectItem* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    item->items_ = nullptr;
}

void TGLObjectItems::Clear() {
    while (!items_.empty()) {
        TGLObjectItem* last = items_.back();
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
    if (!cls.InheritsFrom(itemClass) || !cls.CanCreate())
        throw EConvertError("Cannot create a " + cls.Name() + " as a " + itemClass.Name());
    return std::unique_ptr<TGLObjectItem>(static_cast<TGLObjectItem*>(cls.Create(nullptr)));
}

void PutUInt32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Reads the stream data from front to back; running past its end raises EReadError.
class DataCursor {
public:
    explicit DataCursor(std::span<const std::uint8_t> data) : data_(data) {}
    std::uint32_t UInt32() {
        auto bytes = Take(4);
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t{bytes[i]} << (8 * i);
        return v;
    }
    std::span<const std::uint8_t> Take(std::size_t n) {
        if (n > data_.size() - pos_)
            throw EReadError("Item data ends at offset " + std::to_string(data_.size()) +
                             ", " + std::to_string(n) + " more bytes expected at offset " +
                             std::to_string(pos_));
        auto part = data_.subspan(pos_, n);
        pos_ += n;
        return part;
    }
    bool AtEnd() const { return pos_ == data_.size(); }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

} // namespace

void TGLObjectItems::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TGLObjectItems*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    if (other == this) return;
    std::vector<std::unique_ptr<TGLObjectItem>> copies;
    for (TGLObjectItem* from : other->items_) {
        copies.push_back(NewItem(from->ClassType(), *item_class_));
        copies.back()->Assign(from);
    }
    Clear();
    for (auto& copy : copies) Add(copy.release());
}

std::vector<std::uint8_t> TGLObjectItems::SaveData() const {
    std::vector<std::uint8_t> out;
    PutUInt32(out, 0);
    PutUInt32(out, static_cast<std::uint32_t>(items_.size()));
    for (const TGLObjectItem* item : items_) {
        const std::string& name = item->ClassName();
        PutUInt32(out, static_cast<std::uint32_t>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        std::vector<std::uint8_t> own;
        item->WriteData(own);
        PutUInt32(out, static_cast<std::uint32_t>(own.size()));
        out.insert(out.end(), own.begin(), own.end());
    }
    return out;
}

void TGLObjectItems::LoadData(std::span<const std::uint8_t> data) {
    DataCursor in(data);
    const std::uint32_t version = in.UInt32();
    if (version != 0) throw EReadError("Unknown item data version " + std::to_string(version));
    const std::uint32_t count = in.UInt32();
    std::vector<std::unique_ptr<TGLObjectItem>> loaded;
    for (std::uint32_t i = 0; i < count; ++i) {
        auto name = in.Take(in.UInt32());
        const std::string className(name.begin(), name.end());
        const TClassInfo* cls = GetClass(className);
        if (!cls) throw EReadError("Class " + className + " not found");
        try {
            loaded.push_back(NewItem(*cls, *item_class_));
        } catch (const EConvertError& e) {
            throw EReadError(e.what());
        }
        loaded.back()->ReadData(in.Take(in.UInt32()));
    }
    if (!in.AtEnd()) throw EReadError("Unexpected data after the last item");
    Clear();
    for (auto& item : loaded) Add(item.release());
}

} // namespace vantor
