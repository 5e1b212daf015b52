#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Properties.h"

using namespace vantor;

namespace {

using Names = std::vector<std::string>;
Names g_freed;
// Who was told of the insertion (+) or removal (-) of which component, in order. The component
// is kept as a pointer: it may be half built or half freed when the notice goes round.
struct TTold {
    std::string who;
    char op;
    const TComponent* about;
};
std::vector<TTold> g_told;

// The notices so far as "who+name" / "who-name".
Names Told(const std::map<const TComponent*, std::string>& names) {
    Names out;
    for (const TTold& t : g_told) {
        auto it = names.find(t.about);
        out.push_back(t.who + t.op + (it == names.end() ? std::string("?") : it->second));
    }
    return out;
}

// Records its destruction and the notifications it receives; by default it hears every notice of
// its owner. onNotice runs once, at the next notice, after it is recorded.
class TProbe : public TComponent {
public:
    VANTOR_CLASS(TProbe)
    explicit TProbe(TComponent* owner, std::string label = "", bool hearsAll = true)
        : TComponent(owner), label_(std::move(label)) {
        HearAllNotices(hearsAll);
    }
    ~TProbe() override { g_freed.push_back(label_); }

    void Notification(TComponent* c, TOperation op) override {
        if (op == opRemove && c == watched) watched = nullptr;
        seen.push_back({c, op});
        g_told.push_back({label_, op == opInsert ? '+' : '-', c});
        if (auto action = std::move(onNotice)) {
            onNotice = nullptr;
            action();
        }
        TComponent::Notification(c, op);
    }

    TComponent* watched = nullptr;
    std::vector<std::pair<TComponent*, TOperation>> seen;
    std::function<void()> onNotice;

private:
    std::string label_;
};

const TClassInfo& TProbe::StaticClass() {
    static const TClassInfo info = DefineClass<TProbe, TComponent>("TProbe");
    return info;
}

// A node that owns its children besides being owned by a form, as scene objects are.
class TNode : public TProbe {
public:
    VANTOR_CLASS(TNode)
    using TProbe::TProbe;
    ~TNode() override {
        while (!children.empty()) {
            TNode* c = children.back();
            children.pop_back();
            c->parent = nullptr;
            delete c;
        }
        if (parent != nullptr) std::erase(parent->children, this);
    }
    void Append(TNode* child) {
        children.push_back(child);
        child->parent = this;
    }
    std::vector<TNode*> children;
    TNode* parent = nullptr;
};

const TClassInfo& TNode::StaticClass() {
    static const TClassInfo info = DefineClass<TNode, TProbe>("TNode");
    return info;
}

} // namespace

TEST(Component, OwnerFreesOwnedInReverseOrderOfCreation) {
    g_freed.clear();
    {
        TProbe form(nullptr, "form");
        new TProbe(&form, "a");
        new TProbe(&form, "b");
        new TProbe(new TProbe(&form, "c"), "c.child");
        ASSERT_EQ(form.ComponentCount(), 3);
        EXPECT_EQ(form.Components(1)->ComponentIndex(), 1);
    }
    // A destructor body runs before the component frees what it owns.
    EXPECT_EQ(g_freed, (std::vector<std::string>{"form", "c", "c.child", "b", "a"}));
}

TEST(Component, ComponentFreedDirectlyLeavesItsOwner) {
    TProbe form(nullptr);
    auto* a = new TProbe(&form);
    delete a;
    EXPECT_EQ(form.ComponentCount(), 0);
    EXPECT_THROW(form.Components(0), EListError);
}

TEST(Component, NodesOwnedByFormAndByParentAreFreedOnce) {
    g_freed.clear();
    {
        TProbe form(nullptr, "form");
        auto* root = new TNode(&form, "root");
        auto* child = new TNode(&form, "child");
        auto* grandchild = new TNode(&form, "grandchild");
        auto* other = new TNode(&form, "other");
        root->Append(child);
        child->Append(grandchild);
        // Re-parented after creation: the form's order no longer follows the tree.
        grandchild->Append(other);
    }
    std::sort(g_freed.begin(), g_freed.end());
    EXPECT_EQ(g_freed, (std::vector<std::string>{"child", "form", "grandchild", "other", "root"}));
}

TEST(Component, NamesAreIdentifiersUniqueUnderTheOwner) {
    TComponent form(nullptr);
    auto* a = new TComponent(&form);
    auto* b = new TComponent(&form);
    a->SetName("Cube1");
    EXPECT_THROW(b->SetName("cube1"), EComponentError);
    EXPECT_THROW(b->SetName("1Cube"), EComponentError);
    EXPECT_THROW(b->SetName("Cube 2"), EComponentError);
    EXPECT_EQ(b->Name(), "");
    b->SetName("Cube2");
    EXPECT_EQ(form.FindComponent("CUBE2"), b);
    try {
        b->SetName("Cube1");
        FAIL();
    } catch (const EComponentError& e) {
        EXPECT_STREQ(e.what(), "A component named Cube1 already exists");
    }
    // Moving a component to an owner that has its name is refused too.
    TComponent other(nullptr);
    auto* c = new TComponent(&other);
    c->SetName("Cube1");
    EXPECT_THROW(form.InsertComponent(c), EComponentError);
    EXPECT_EQ(c->Owner(), &other);
}

TEST(Component, FreeNotificationClearsReferencesAcrossOwners) {
    TProbe formA(nullptr), formB(nullptr);
    auto* camera = new TProbe(&formA);
    auto* target = new TProbe(&formB);
    camera->watched = target;
    camera->FreeNotification(target);
    delete target;
    EXPECT_EQ(camera->watched, nullptr);

    // After RemoveFreeNotification nothing is said, and freeing the watcher first is safe.
    auto* target2 = new TProbe(&formB);
    camera->FreeNotification(target2);
    camera->RemoveFreeNotification(target2);
    camera->seen.clear();
    delete target2;
    EXPECT_TRUE(camera->seen.empty());

    auto* target3 = new TProbe(&formB);
    camera->FreeNotification(target3);
    delete camera;
    delete target3; // must not notify the freed camera
}

// Each of two components that refer to each other asks for the other's free notification; the
// one that lets go of its reference first (a setter taking another value, or its destructor) must
// not cancel the other's request.
TEST(Component, MutualReferencesKeepTheirOwnFreeNotifications) {
    TProbe formA(nullptr), formB(nullptr);
    auto* a = new TProbe(&formA);
    auto* b = new TProbe(&formB);
    a->watched = b;
    b->FreeNotification(a);
    b->watched = a;
    a->FreeNotification(b);
    a->RemoveFreeNotification(b);
    b->watched = nullptr;
    delete b;
    EXPECT_EQ(a->watched, nullptr);

    // Referring to the same component twice (two properties) asks twice; letting go of one
    // reference keeps the other's.
    auto* c = new TProbe(&formB);
    a->watched = c;
    c->FreeNotification(a);
    c->FreeNotification(a);
    c->RemoveFreeNotification(a);
    delete c;
    EXPECT_EQ(a->watched, nullptr);
}

TEST(Component, OwnerTellsItsComponentsOfInsertAndRemove) {
    TProbe form(nullptr);
    auto* watcher = new TProbe(&form);
    auto* item = new TProbe(&form);
    watcher->watched = item;
    ASSERT_FALSE(watcher->seen.empty());
    EXPECT_EQ(watcher->seen.back(), (std::pair<TComponent*, TOperation>{item, opInsert}));
    delete item;
    EXPECT_EQ(watcher->watched, nullptr);
    EXPECT_EQ(watcher->seen.back(), (std::pair<TComponent*, TOperation>{item, opRemove}));
}

// The owner passes a notice on to the components that act on it, the last inserted first: those
// that hear every notice (also through an owned one that does) and those linked to the component
// the notice is about. Others are not visited.
TEST(Component, NoticesReachThoseThatActOnThemLastInsertedFirst) {
    TProbe form(nullptr, "form", false);
    new TProbe(&form, "h1");
    new TProbe(&form, "quiet", false);
    auto* group = new TProbe(&form, "group", false);
    new TProbe(group, "group.h");
    auto* linked = new TProbe(&form, "linked", false);
    new TProbe(&form, "h2");
    TProbe other(nullptr, "other", false);
    auto* x = new TProbe(&other, "x", false);
    x->FreeNotification(linked);

    const std::map<const TComponent*, std::string> names{{x, "x"}};

    g_told.clear();
    form.InsertComponent(x);  // re-owned
    EXPECT_EQ(Told(names), (Names{"other-x", "form+x", "h2+x", "linked+x", "group+x", "group.h+x", "h1+x"}));

    g_told.clear();
    delete x;  // the link first, then the owner's notice
    EXPECT_EQ(Told(names), (Names{"linked-x", "form-x", "h2-x", "group-x", "group.h-x", "h1-x"}));
}

// A component freed while a notice goes round is not told any more; one inserted meanwhile is
// not told of it either.
TEST(Component, ComponentsFreedDuringANoticeAreSkipped) {
    TProbe form(nullptr, "form", false);
    auto* first = new TProbe(&form, "first");
    new TProbe(&form, "second");
    auto* freer = new TProbe(&form, "freer");
    TProbe* late = nullptr;
    freer->onNotice = [&] {
        late = new TProbe(&form, "late");
        delete first;
    };
    g_told.clear();
    auto* x = new TProbe(&form, "x", false);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(Told({{x, "x"}, {first, "first"}, {late, "late"}}),
              (Names{"form+x", "freer+x", "form+late", "freer+late", "second+late", "first+late", "form-first",
                     "late-first", "freer-first", "second-first", "second+x"}));
    EXPECT_EQ(form.ComponentCount(), 4);
}

TEST(Component, NameLookupFollowsRenamesMovesAndFrees) {
    TComponent form(nullptr), other(nullptr);
    auto* a = new TComponent(&form);
    a->SetName("Cube1");
    a->SetName("CUBE1");  // the case alone may change
    EXPECT_EQ(form.FindComponent("cube1"), a);
    a->SetName("Cube2");
    EXPECT_EQ(form.FindComponent("Cube1"), nullptr);
    auto* b = new TComponent(&form);
    b->SetName("cube1");  // the old name is free again
    EXPECT_EQ(form.FindComponent("Cube1"), b);
    try {
        b->SetName("CUBE2");
        FAIL();
    } catch (const EComponentError& e) {
        EXPECT_STREQ(e.what(), "A component named CUBE2 already exists");
    }

    other.InsertComponent(a);
    EXPECT_EQ(form.FindComponent("Cube2"), nullptr);
    EXPECT_EQ(other.FindComponent("cube2"), a);
    b->SetName("");
    EXPECT_EQ(form.FindComponent("Cube1"), nullptr);
    delete a;
    EXPECT_EQ(other.FindComponent("Cube2"), nullptr);
    (new TComponent(&other))->SetName("Cube2");  // a freed component's name is free

    // Named before it has an owner: found once inserted.
    auto* loose = new TComponent(nullptr);
    loose->SetName("Loose");
    form.InsertComponent(loose);
    EXPECT_EQ(form.FindComponent("LOOSE"), loose);
}

// Components taken out anywhere (front, middle, back) leave the order and the indices right.
TEST(Component, OrderAndIndicesSurviveRemovalsAnywhere) {
    TComponent form(nullptr);
    std::vector<TComponent*> all;
    for (int i = 0; i < 100; ++i) {
        all.push_back(new TComponent(&form));
        all.back()->SetTag(i);
    }
    std::vector<int> expected;
    for (int i = 0; i < 100; ++i) expected.push_back(i);
    for (int i : {0, 1, 2, 50, 99, 98, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}) {
        delete all[size_t(i)];
        std::erase(expected, i);
        // Asked after every removal, while holes remain from the earlier ones.
        ASSERT_EQ(form.ComponentCount(), int(expected.size()));
        EXPECT_EQ(form.Components(0)->Tag(), expected.front());
        EXPECT_EQ(all[60]->ComponentIndex(), int(std::find(expected.begin(), expected.end(), 60) - expected.begin()));
    }
    for (int i = 0; i < form.ComponentCount(); ++i) {
        EXPECT_EQ(form.Components(i)->Tag(), expected[size_t(i)]);
        EXPECT_EQ(form.Components(i)->ComponentIndex(), i);
    }
}

namespace {
bool g_sawDestroying = false;
struct TDestroyChecker : TComponent {
    using TComponent::TComponent;
    ~TDestroyChecker() override { g_sawDestroying = Owner() == nullptr && IsDestroying(); }
};
} // namespace

TEST(Component, DestroyingMarksOwnedComponents) {
    {
        TComponent form(nullptr);
        new TDestroyChecker(&form);
    }
    EXPECT_TRUE(g_sawDestroying);
}

TEST(Component, AssignWithoutRuleRaisesConvertError) {
    TComponent a(nullptr), b(nullptr);
    try {
        a.Assign(&b);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TComponent to a TComponent");
    }
    EXPECT_THROW(a.Assign(nullptr), EConvertError);
}

namespace {

class TValueItem : public TCollectionItem {
public:
    VANTOR_CLASS(TValueItem)
    using TCollectionItem::TCollectionItem;
    int Value() const { return value_; }
    void SetValue(int v) {
        value_ = v;
        Changed(false);
    }
    void Assign(const TPersistent* source) override {
        if (auto* s = dynamic_cast<const TValueItem*>(source)) {
            value_ = s->value_;
            return;
        }
        TCollectionItem::Assign(source);
    }

private:
    int value_ = 0;
};

const TClassInfo& TValueItem::StaticClass() {
    static const TClassInfo info = DefineClass<TValueItem, TCollectionItem>("TValueItem");
    return info;
}

class TRecordingCollection : public TOwnedCollection {
public:
    using TOwnedCollection::TOwnedCollection;
    std::vector<TCollectionItem*> updates;

protected:
    void Update(TCollectionItem* item) override { updates.push_back(item); }
};

} // namespace

TEST(Collection, UpdatesArriveOutsideBatchesOnly) {
    TComponent owner(nullptr);
    TRecordingCollection c(&owner, TValueItem::StaticClass());
    EXPECT_EQ(c.GetOwner(), &owner);
    auto* a = static_cast<TValueItem*>(c.Add());
    EXPECT_EQ(c.updates, (std::vector<TCollectionItem*>{nullptr}));
    c.updates.clear();
    a->SetValue(3);
    EXPECT_EQ(c.updates, (std::vector<TCollectionItem*>{a}));

    c.updates.clear();
    c.BeginUpdate();
    c.Add();
    a->SetValue(4);
    c.BeginUpdate();
    c.EndUpdate();
    EXPECT_TRUE(c.updates.empty());
    c.EndUpdate();
    EXPECT_EQ(c.updates, (std::vector<TCollectionItem*>{nullptr}));
}

TEST(Collection, ItemsOrderIndexAndAssign) {
    TCollection c(TValueItem::StaticClass());
    for (int v : {10, 20, 30}) static_cast<TValueItem*>(c.Add())->SetValue(v);
    auto* inserted = static_cast<TValueItem*>(c.Insert(1));
    inserted->SetValue(15);
    c.Items(3)->SetIndex(0);
    std::vector<int> values;
    for (int i = 0; i < c.Count(); ++i) values.push_back(static_cast<TValueItem*>(c.Items(i))->Value());
    EXPECT_EQ(values, (std::vector<int>{30, 10, 15, 20}));
    EXPECT_EQ(c.FindItemID(inserted->ID()), inserted);
    EXPECT_THROW(c.Items(4), EListError);
    EXPECT_THROW(c.Insert(9), EListError);

    TCollection copy(TValueItem::StaticClass());
    copy.Add();
    copy.Assign(&c);
    ASSERT_EQ(copy.Count(), 4);
    EXPECT_EQ(static_cast<TValueItem*>(copy.Items(2))->Value(), 15);

    c.Delete(0);
    delete c.Items(0);
    EXPECT_EQ(c.Count(), 2);
    EXPECT_EQ(static_cast<TValueItem*>(c.Items(0))->Value(), 15);
    c.Clear();
    EXPECT_EQ(c.Count(), 0);
}

TEST(ClassRegistry, CreatesRegisteredClassesByName) {
    RegisterClass(TProbe::StaticClass());
    RegisterClass(TProbe::StaticClass()); // again: nothing
    TComponent form(nullptr);
    TComponent* p = CreateComponent("tprobe", &form);
    EXPECT_EQ(p->ClassName(), "TProbe");
    EXPECT_EQ(p->Owner(), &form);
    EXPECT_TRUE(p->InheritsFrom(TComponent::StaticClass()));
    EXPECT_FALSE(p->InheritsFrom(TNode::StaticClass()));

    try {
        CreateComponent("TGLNothing", &form);
        FAIL();
    } catch (const EClassNotFound& e) {
        EXPECT_STREQ(e.what(), "Class TGLNothing not found");
    }
    RegisterClass(TValueItem::StaticClass());
    EXPECT_THROW(CreateComponent("TValueItem", &form), EFilerError);
    static const TClassInfo impostor("TProbe", &TComponent::StaticClass());
    EXPECT_THROW(RegisterClass(impostor), EFilerError);
    UnRegisterClass(TProbe::StaticClass());
    EXPECT_EQ(GetClass("TProbe"), nullptr);
}
