/*
 * Keeps an ordered list of items that a collection creates and frees, and lets each item know its
 * collection. An item joins through SetCollection, which calls the collection's InsertItem. It
 * leaves through RemoveItem, called from SetCollection or from its own destructor. The
 * collection's Notify hears each add, extraction and deletion. Changes reach Update only while no
 * BeginUpdate is open, so Insert, Clear and Assign bracket their work and the collection hears one
 * Update at the end.
 */
#include <algorithm>

#include "platform/Component.h"
#include "platform/Properties.h"

namespace vantor {

namespace {

[[noreturn]] void IndexError(int index) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

} // namespace

// ---- TCollectionItem

const TClassInfo& TCollectionItem::StaticClass() {
    static const TClassInfo info = DefineClass<TCollectionItem, TPersistent>("TCollectionItem");
    return info;
}

TCollectionItem::TCollectionItem(TCollection* collection) { SetCollection(collection); }

TCollectionItem::~TCollectionItem() {
    if (collection_ != nullptr) collection_->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* collection) {
    if (collection == collection_) return;
    if (collection_ != nullptr) collection_->RemoveItem(this);
    if (collection != nullptr) collection->InsertItem(this);
}

// An item with a collection is always present in its items_, so the linear search yields its
// position there.
int TCollectionItem::Index() const {
    if (collection_ == nullptr) return -1;
    auto& items = collection_->items_;
    return static_cast<int>(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int index) {
    int current = Index();
    if (current < 0 || index == current) return;
    auto& items = collection_->items_;
    if (index < 0 || index >= static_cast<int>(items.size())) IndexError(index);
    // Erase first, then insert into the shortened list: with [A,B,C], C.SetIndex(0) erases to
    // [A,B] and inserts to give [C,A,B]. An index that passed the bound check on the old size is
    // still valid for the insert.
    items.erase(items.begin() + current);
    items.insert(items.begin() + index, this);
    Changed(true);
}

TPersistent* TCollectionItem::GetOwner() const { return collection_; }

std::string TCollectionItem::DisplayName() const { return ClassName(); }

void TCollectionItem::Changed(bool allItems) {
    // Inside BeginUpdate/EndUpdate nothing is sent; EndUpdate sends one whole-collection Update
    // instead.
    if (collection_ != nullptr && collection_->update_count_ == 0)
        collection_->Update(allItems ? nullptr : this);
}

// ---- TCollection

const TClassInfo& TCollection::StaticClass() {
    static const TClassInfo info = DefineClass<TCollection, TPersistent>("TCollection");
    return info;
}

TCollection::TCollection(const TClassInfo& itemClass) : item_class_(&itemClass) {
    Assert(itemClass.InheritsFrom(TCollectionItem::StaticClass()) && itemClass.CanCreateItem(),
           "Component", "Collection items must be creatable collection items");
}

TCollection::~TCollection() {
    // Items leave without update notifications: the owner is going away.
    ++update_count_;
    while (!items_.empty()) {
        TCollectionItem* item = items_.back();
        Notify(item, cnDeleting);
        items_.pop_back();
        // Cleared before the delete so the item's destructor skips RemoveItem. The cnDeleting
        // notice stays the only one, and the vector is not searched again.
        item->collection_ = nullptr;
        delete item;
    }
}

TCollectionItem* TCollection::Items(int index) const {
    if (index < 0 || index >= Count()) IndexError(index);
    return items_[static_cast<size_t>(index)];
}

TCollectionItem* TCollection::Add() { return item_class_->CreateItem(this); }

TCollectionItem* TCollection::Insert(int index) {
    // index may equal Count, which appends. Add already appends the item, so in that case SetIndex
    // returns at once; otherwise it moves the item into place.
    if (index < 0 || index > Count()) IndexError(index);
    BeginUpdate();
    TCollectionItem* item = nullptr;
    try {
        item = Add();
        item->SetIndex(index);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    return item;
}

void TCollection::Delete(int index) {
    // Notify sees cnDeleting while the item is still listed. Its destructor then removes it
    // through RemoveItem, which adds a cnExtracting notice.
    TCollectionItem* item = Items(index);
    Notify(item, cnDeleting);
    delete item;
}

void TCollection::Clear() {
    if (items_.empty()) return;
    BeginUpdate();
    // Each delete takes the item out of items_ via its destructor, so the loop ends once the list
    // is empty.
    while (!items_.empty()) {
        TCollectionItem* item = items_.back();
        Notify(item, cnDeleting);
        delete item;
    }
    EndUpdate();
}

// IDs come from next_id_, which only grows, so no two items that joined this collection share one;
// nullptr when none matches.
TCollectionItem* TCollection::FindItemID(int id) const {
    for (TCollectionItem* item : items_)
        if (item->id_ == id) return item;
    return nullptr;
}

void TCollection::BeginUpdate() { ++update_count_; }

void TCollection::EndUpdate() {
    // Does not go below zero on unbalanced calls; with nested updates only the outermost EndUpdate
    // reaches Update, as Changed checks for zero.
    if (update_count_ > 0) --update_count_;
    Changed();
}

void TCollection::Assign(const TPersistent* source) {
    auto* other = dynamic_cast<const TCollection*>(source);
    if (other == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    // Assigning to itself would Clear the very items it is about to copy.
    if (other == this) return;
    BeginUpdate();
    try {
        Clear();
        // Each copy is made by this collection's item class and filled by the new item's own
        // Assign.
        for (TCollectionItem* item : other->items_) Add()->Assign(item);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Notify(TCollectionItem*, TCollectionNotification) {}

void TCollection::Changed() {
    if (update_count_ == 0) Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* item) {
    items_.push_back(item);
    item->collection_ = this;
    // Every item gets a fresh ID on joining, so one moved here from another collection is
    // renumbered.
    item->id_ = next_id_++;
    Notify(item, cnAdded);
    Changed();
}

void TCollection::RemoveItem(TCollectionItem* item) {
    // Notified before the erase so the handler still finds the item in the list.
    Notify(item, cnExtracting);
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it != items_.end()) items_.erase(it);
    item->collection_ = nullptr;
    Changed();
}

// ---- TOwnedCollection

const TClassInfo& TOwnedCollection::StaticClass() {
    static const TClassInfo info = DefineClass<TOwnedCollection, TCollection>("TOwnedCollection");
    return info;
}

TOwnedCollection::TOwnedCollection(TPersistent* owner, const TClassInfo& itemClass)
    : TCollection(itemClass), owner_(owner) {}

} // namespace vantor
