#pragma once
// The items a scene object carries besides its children: behaviours and effects. Each item
// receives every progress step of its object, after the object's children.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/FormReader.h"
#include "platform/FormWriter.h"

#include "platform/Component.h"
#include "scene/GLMisc.h"

namespace vantor {

class TGLBaseSceneObject;
class TGLObjectItems;

// An item of a scene object's behaviours or effects. Descendants add the motion or effect and
// copy their own values in Assign.
class TGLObjectItem : public TPersistent {
public:
    VANTOR_CLASS(TGLObjectItem)

    // Appends itself to items when given.
    explicit TGLObjectItem(TGLObjectItems* items = nullptr);
    ~TGLObjectItem() override;

    TGLObjectItems* Items() const { return items_; }
    TGLBaseSceneObject* OwnerBaseSceneObject() const;
    TPersistent* GetOwner() const override;
    int Index() const;
    virtual void Advance(const TProgressStep& step);
    // From any item nothing to copy here (descendants copy their own values from their own
    // class); other sources are refused.
    void Assign(const TPersistent* source) override;
    // The item's own values inside its list's stream data; nothing here.
    virtual void WriteToArchive(TComponentDataWriter& writer) const;
    virtual void ReadFromArchive(TComponentDataReader& reader);

private:
    friend class TGLObjectItems;
    TGLObjectItems* items_ = nullptr;
};

// An ordered list of items of any item class, owned by a scene object; frees its items.
class TGLObjectItems : public TPersistent {
public:
    VANTOR_CLASS(TGLObjectItems)

    TGLObjectItems(TGLBaseSceneObject* owner, const TClassInfo& itemClass);
    ~TGLObjectItems() override;

    TGLBaseSceneObject* Owner() const { return owner_; }
    TPersistent* GetOwner() const override;
    int Count() const { return static_cast<int>(items_.size()); }
    TGLObjectItem* Items(int index) const;
    // Takes the item over (from another list, if it is in one).
    void Add(TGLObjectItem* item);
    // Gives the item up without freeing it.
    void Remove(TGLObjectItem* item);
    void Clear();
    // Each item's Advance, in list order.
    void Advance(const TProgressStep& step);
    // Items replaced by copies of the source's items, each of its source's class.
    void Assign(const TPersistent* source) override;

    // The stream data, through the component data writer: the version (0), the item count, then
    // per item its class name and its own values.
    std::vector<std::uint8_t> SaveData() const;
    // Replaces the items by those of the data; bad data raises EReadError and changes nothing.
    void LoadData(std::span<const std::uint8_t> data);

private:
    TGLBaseSceneObject* owner_;
    const TClassInfo* item_class_;
    std::vector<TGLObjectItem*> items_;
};

class TGLBehaviour : public TGLObjectItem {
public:
    VANTOR_CLASS(TGLBehaviour)
    using TGLObjectItem::TGLObjectItem;
};

class TGLBehaviours : public TGLObjectItems {
public:
    VANTOR_CLASS(TGLBehaviours)
    explicit TGLBehaviours(TGLBaseSceneObject* owner)
        : TGLObjectItems(owner, TGLBehaviour::StaticClass()) {}
};

class TGLObjectEffect : public TGLObjectItem {
public:
    VANTOR_CLASS(TGLObjectEffect)
    using TGLObjectItem::TGLObjectItem;
};

class TGLObjectEffects : public TGLObjectItems {
public:
    VANTOR_CLASS(TGLObjectEffects)
    explicit TGLObjectEffects(TGLBaseSceneObject* owner)
        : TGLObjectItems(owner, TGLObjectEffect::StaticClass()) {}
};

} // namespace vantor
