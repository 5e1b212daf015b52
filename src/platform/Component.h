#pragma once
// The component model: the root object with its class information, persistent objects that can be
// assigned and streamed, components with an owner, a name and free notification, and collections
// of persistent items.
//
// Ownership: a component is freed by its owner, which frees what it owns last-created first. A
// component may also be freed directly (or by some other structure that holds it, such as a scene
// node freeing its children); its destructor then takes it out of its owner's list, so nothing is
// freed twice.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "math/Exceptions.h"
#include "platform/Sets.h"
#include "platform/SlotList.h"

namespace vantor {

class TClassInfo;
class TFiler;
class TComponent;
class TObject;

// Declares the class information of a class: put it in the public part of every class that the
// class registry or the form streaming should know; define StaticClass() in the .cpp file with
// TClassInfo::Define (platform/Properties.h).
#define VANTOR_CLASS(T)                                                                          \
    static const ::vantor::TClassInfo& StaticClass();                                            \
    const ::vantor::TClassInfo& ClassType() const override { return StaticClass(); }

using TNotifyEvent = std::function<void(TObject* sender)>;

// A component name that is not an identifier, or that is already used under the same owner.
class EComponentError : public Exception {
public:
    using Exception::Exception;
};

// Assign between classes that do not know each other.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// An index outside a list or collection.
class EListError : public Exception {
public:
    using Exception::Exception;
};

// The root of every class the registry knows.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;

    static const TClassInfo& StaticClass();
    virtual const TClassInfo& ClassType() const { return StaticClass(); }
    const std::string& ClassName() const;
    bool InheritsFrom(const TClassInfo& cls) const;
};

// An object that can be copied from another (Assign) and that streams its published properties.
class TPersistent : public TObject {
public:
    VANTOR_CLASS(TPersistent)

    // Copies from source; without a rule of its own, asks the source to AssignTo this object and
    // raises EConvertError when neither knows the other.
    virtual void Assign(const TPersistent* source);
    // The object that owns this one (a collection's owner, a value's component), if any.
    virtual TPersistent* GetOwner() const { return nullptr; }
    // Declares the binary properties this object streams besides its published ones.
    virtual void DefineProperties(TFiler& filer);

    // How a change travels: a value tells the object that owns or uses it, with itself as
    // sender, and that object decides what follows, so no value asks what its owner is. Nothing
    // here; the scene's updatable objects and components, library materials and texture items
    // pass changes on. A structure change is one that what was compiled from the value must
    // follow; it is an ordinary change unless the hearer says otherwise.
    virtual void HearChange(TObject* /*sender*/) {}
    virtual void HearStructureChange(TObject* sender) { HearChange(sender); }

protected:
    virtual void AssignTo(TPersistent* dest) const;
    [[noreturn]] void AssignError(const TPersistent* source) const;
};

enum TComponentStateFlag : std::uint8_t { csLoading, csReading, csWriting, csDestroying, csDesigning };
using TComponentState = TSet<TComponentStateFlag>;

enum TOperation : std::uint8_t { opInsert, opRemove };

using TGetChildProc = std::function<void(TComponent* child)>;

class TComponent : public TPersistent {
public:
    VANTOR_CLASS(TComponent)

    explicit TComponent(TComponent* owner);
    ~TComponent() override;

    TComponent* Owner() const { return owner_; }
    TPersistent* GetOwner() const override { return owner_; }

    const std::string& Name() const { return name_; }
    // Renames: the name must be empty or an identifier, unique (ignoring ASCII case) among the
    // components of the same owner.
    virtual void SetName(const std::string& name);

    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    TComponentState ComponentState() const { return state_; }
    bool IsLoading() const { return state_.Contains(csLoading); }
    bool IsDestroying() const { return state_.Contains(csDestroying); }
    // csLoading and csReading are set by the form reader; csDesigning is never set at run time.
    void SetComponentStateFlag(TComponentStateFlag flag, bool on);
    void SetDesigning(bool on, bool includeOwned = true);

    // Owned components, in order of insertion.
    int ComponentCount() const;
    TComponent* Components(int index) const;
    int ComponentIndex() const;
    TComponent* FindComponent(std::string_view name) const;
    // Takes over a component (from its current owner, if any) / gives it up without freeing it.
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    // Frees every owned component, last first.
    void DestroyComponents();
    // Marks this component and all it owns as being destroyed; derived destructors may call it
    // first so that their parts see the state.
    void Destroying();

    // Links this component and component so that whichever is freed first tells the other
    // (Notification with opRemove). Each call is one request on the link; RemoveFreeNotification
    // takes one back, and the link lasts while any request remains. So two components that refer
    // to each other each keep their own request: one letting go of its reference does not cancel
    // the other's.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);
    // Told when a component is inserted into or removed from this one's owned list, or when a
    // component linked to this one by free notification is freed. Passes the notice on to the
    // owned components that act on it, the last inserted first: those linked to the component
    // (or owning one that is) and those that hear every notice (HearAllNotices).
    virtual void Notification(TComponent* component, TOperation operation);
    // Called once the whole form this component was read from has been read.
    virtual void Loaded();

    // Streaming hooks: which components the form writer nests inside this one, and how a nested
    // component finds its place when read. By default the root nests every component it owns
    // that has no parent component (a parent nests its own children).
    virtual void GetChildren(const TGetChildProc& proc, TComponent* root);
    virtual bool HasParent() const { return false; }
    virtual TComponent* GetParentComponent() const { return nullptr; }
    virtual void SetParentComponent(TComponent* parent);

    // The name of the published handler bound to an event property by the form reader (the form
    // writer writes it back); empty when none is known.
    std::string EventHandlerName(const std::string& eventName) const;
    void SetEventHandlerName(const std::string& eventName, const std::string& handlerName);

protected:
    // Tells every component that asked for this one's free notification, now; the destructor does
    // it anyway for those that remain.
    void SendFreeNotifications();
    // Asks to hear of every component inserted into or removed from the owner (and the owners
    // above it), not only of those this component is linked to.
    void HearAllNotices(bool on);

private:
    struct TOwnerSlot {
        static std::uint32_t& Of(TComponent* c) { return c->owner_slot_; }
    };
    // What a component that owns others keeps about them.
    struct TOwned {
        TSlotList<TComponent, TOwnerSlot> list;
        std::unordered_map<std::string, TComponent*> names; // by name in lower case
        std::vector<TComponent*> hearers;                   // owned ones that hear, or own one that does
    };

    // One end of a free-notification link; mirror is the index of the other end in other's list.
    struct TFreeLink {
        TComponent* other;
        std::uint32_t requests;
        std::uint32_t mirror;
    };

    void ValidateRename(TComponent* component, const std::string& newName) const;
    void Insert(TComponent* component);
    void Remove(TComponent* component);
    bool Hears() const { return hears_all_ || (owned_ && !owned_->hearers.empty()); }
    void UpdateHearing();
    std::size_t FindLink(const TComponent* component) const;
    void Unlink(std::size_t index);
    void EraseLinkEnd(std::size_t index);

    TComponent* owner_ = nullptr;
    std::uint32_t owner_slot_ = 0;
    bool hears_all_ = false;
    bool among_hearers_ = false; // in the owner's hearers
    std::string name_;
    int tag_ = 0;
    TComponentState state_;
    std::unique_ptr<TOwned> owned_;
    std::vector<TFreeLink> free_links_;
    // By event name; made on the first one (most components have none).
    std::unique_ptr<std::map<std::string, std::string>> event_handlers_;
};

bool IsValidIdent(std::string_view name);
bool SameText(std::string_view a, std::string_view b);
// Appends the UTF-8 encoding of a code point.
void AppendUtf8(std::string& out, std::uint32_t cp);

class TCollection;

enum TCollectionNotification : std::uint8_t { cnAdded, cnExtracting, cnDeleting };

// An item of a collection: created by the collection (or with it as argument), freed by it.
class TCollectionItem : public TPersistent {
public:
    VANTOR_CLASS(TCollectionItem)

    explicit TCollectionItem(TCollection* collection);
    ~TCollectionItem() override;

    TCollection* Collection() const { return collection_; }
    void SetCollection(TCollection* collection);
    int Index() const;
    void SetIndex(int index);
    int ID() const { return id_; }
    TPersistent* GetOwner() const override;
    virtual std::string DisplayName() const;

protected:
    // Tells the collection that this item (or, with allItems, the whole collection) changed.
    void Changed(bool allItems);

private:
    friend class TCollection;
    TCollection* collection_ = nullptr;
    int id_ = 0;
};

// A list of items of one class, which it creates and frees.
class TCollection : public TPersistent {
public:
    VANTOR_CLASS(TCollection)

    explicit TCollection(const TClassInfo& itemClass);
    ~TCollection() override;

    const TClassInfo& ItemClass() const { return *item_class_; }
    int Count() const { return static_cast<int>(items_.size()); }
    TCollectionItem* Items(int index) const;
    TCollectionItem* Add();
    TCollectionItem* Insert(int index);
    void Delete(int index);
    void Clear();
    TCollectionItem* FindItemID(int id) const;

    void BeginUpdate();
    virtual void EndUpdate();
    int UpdateCount() const { return update_count_; }

    // From another collection: its items are replaced by copies of the source's items.
    void Assign(const TPersistent* source) override;

protected:
    // Called after an item (or, with none, the whole collection) changed, outside of updates.
    virtual void Update(TCollectionItem* item);
    virtual void Notify(TCollectionItem* item, TCollectionNotification action);
    void Changed();

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* item);
    void RemoveItem(TCollectionItem* item);

    const TClassInfo* item_class_;
    std::vector<TCollectionItem*> items_;
    int update_count_ = 0;
    int next_id_ = 0;
};

// A collection with an owner (the object that frees it).
class TOwnedCollection : public TCollection {
public:
    VANTOR_CLASS(TOwnedCollection)

    TOwnedCollection(TPersistent* owner, const TClassInfo& itemClass);
    TPersistent* GetOwner() const override { return owner_; }

private:
    TPersistent* owner_;
};

} // namespace vantor
