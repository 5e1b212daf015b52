#pragma once
// Shared steps of the lists that own their items and are named as their items' Owner.

#include "lists/PersistentClasses.h"

namespace vantor {

// Clears each item's Owner first, so that the item does not leave the list while it dies, then
// frees it; the list ends empty.
template <class Item, class List>
void FreeOwnedItems(List& list) {
    for (int i = 0; i < list.Count(); ++i) {
        Item* item = static_cast<Item*>(list.TPersistentObjectList::Items(i));
        if (item == nullptr) continue;
        item->SetOwner(nullptr);
        delete item;
    }
    list.TPersistentObjectList::Clear();
}

// Reads the list's archive; an empty reference in it fails the read, which leaves the list empty.
// Every item read names the list as its Owner.
template <class Item, class List>
void ReadOwnedItems(List& list, TVirtualReader* reader) {
    try {
        list.TPersistentObjectList::ReadArchive(reader);
        for (int i = 0; i < list.Count(); ++i)
            if (list.TPersistentObjectList::Items(i) == nullptr)
                throw EFilerException(list.ClassName() + " : empty item");
    } catch (...) {
        FreeOwnedItems<Item>(list);
        throw;
    }
    for (int i = 0; i < list.Count(); ++i) static_cast<Item*>(list.TPersistentObjectList::Items(i))->SetOwner(&list);
}

// Refuses an item of a class that the list cannot hold.
template <class Item>
void CheckItemClass(TPersistentObject* object, const char* kind) {
    if (dynamic_cast<Item*>(object) == nullptr) throw EFilerException(object->ClassName() + " is not a " + kind + " class");
}

} // namespace vantor
