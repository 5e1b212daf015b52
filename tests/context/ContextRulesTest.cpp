/*
 * Checks the rules of the engine's GL contexts through TPlainContext, whose counters (activations,
 * deactivations, shares, destroys) and created flag the tests read and set. The rules run from
 * nested activation and its balancing, through refusals while no platform context exists or while
 * a context is current, to share groups that are copied from context to context and shrink when a
 * member releases. The last tests use the process-wide context manager: its registry, its count of
 * created contexts and its list of context classes. Those tests compare against totals read at
 * their start, and undo any change to the class list.
 */
#include "context/GLContext.h"
#include "support/GLTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test {
namespace {

// Returns what() of an E thrown by f. Any other exception passes through, and a call that throws
// nothing gives "(nothing raised)", which then shows up in the failing comparison.
template <typename E, typename F> std::string MessageOf(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "(nothing raised)";
}

// Activations nest: the second MakeCurrent and the first ReleaseCurrent only change depth, so the
// platform is called once each way.
TEST(ContextRules, NestedActivationCallsThePlatformOnceEachWay) {
    TPlainContext context;
    context.CreateOffscreen(0, 1, 1);
    context.MakeCurrent();
    context.MakeCurrent();
    EXPECT_TRUE(context.IsInUse());
    context.ReleaseCurrent();
    context.ReleaseCurrent();
    EXPECT_EQ(context.activations, 1);
    EXPECT_EQ(context.deactivations, 1);
    EXPECT_EQ(ActiveGLContext(), nullptr);
    // No longer the active context: a third release is a programming error.
    EXPECT_THROW(context.ReleaseCurrent(), EAssertionFailed);
    // SetCurrentState returns the state it was asked for, and switching on again reaches the
    // platform a second time.
    EXPECT_EQ(context.SetCurrentState(true), true);
    EXPECT_EQ(context.SetCurrentState(false), false);
    EXPECT_EQ(context.activations, 2);
}

// MakeCurrent is refused before any platform context exists, and the refusal leaves nothing
// active.
TEST(ContextRules, ReleaseWithoutPlatformContextThenUnbalanced) {
    TPlainContext context;
    EXPECT_EQ(MessageOf<EGLContext>([&] { context.MakeCurrent(); }), "Context not created");
    EXPECT_EQ(ActiveGLContext(), nullptr);
    context.CreateOffscreen(0, 1, 1);
    context.MakeCurrent();
    context.created = false; // the platform context vanished behind the engine's back
    // The failed release leaves the context active but has still used up its one activation, so
    // the next release finds nothing to balance.
    EXPECT_EQ(MessageOf<EGLContext>([&] { context.ReleaseCurrent(); }), "Context not created");
    EXPECT_EQ(ActiveGLContext(), &context);
    EXPECT_EQ(MessageOf<EGLContext>([&] { context.ReleaseCurrent(); }),
              "Unbalanced context activations");
    context.created = true;
    // With created restored, ReleaseContext also clears the active context.
    context.ReleaseContext();
    EXPECT_EQ(ActiveGLContext(), nullptr);
}

// Defaults are 32 colour bits, aaDefault and rkUnknown. A setter is refused only while the context
// is current: created alone is not enough.
TEST(ContextRules, RequestSettersRefuseOnlyWhileCurrent) {
    TPlainContext context;
    EXPECT_EQ(context.ColorBitCount(), 32);
    EXPECT_EQ(context.Antialias(), aaDefault);
    EXPECT_EQ(context.RasterizerKind(), rkUnknown);
    context.CreateOffscreen(0, 1, 1);
    context.SetDepthBitCount(24); // created but not current: accepted
    EXPECT_EQ(context.DepthBitCount(), 24);
    context.MakeCurrent();
    const std::pair<const char*, std::function<void()>> setters[] = {
        {"ColorBitCount", [&] { context.SetColorBitCount(16); }},
        {"AlphaBitCount", [&] { context.SetAlphaBitCount(8); }},
        {"DepthBitCount", [&] { context.SetDepthBitCount(16); }},
        {"StencilBitCount", [&] { context.SetStencilBitCount(8); }},
        {"AccumBitCount", [&] { context.SetAccumBitCount(32); }},
        {"AuxBufferCount", [&] { context.SetAuxBufferCount(1); }},
        {"Antialias", [&] { context.SetAntialias(aa4x); }},
        {"ContextFlags", [&] { context.SetContextFlags({cfStereo}); }},
    };
    for (auto& [name, set] : setters)
        EXPECT_EQ(MessageOf<EGLContext>(set), "Cannot alter an active context") << name;
    // The refused setters left the earlier accepted depth of 24 as it was.
    EXPECT_EQ(context.DepthBitCount(), 24);
    context.ReleaseCurrent();
}

// Joining a share group needs a created context, and either way of creating is refused once one
// exists. A lone context's group holds only itself.
TEST(ContextRules, CreateTwiceAndJoinWithoutContextAreRefused) {
    TPlainContext a, b;
    EXPECT_EQ(MessageOf<EGLContext>([&] { a.JoinShareGroup(&b); }), "Context not created");
    a.CreateForDevice(0);
    EXPECT_EQ(MessageOf<EGLContext>([&] { a.CreateForDevice(0); }), "Context already created");
    EXPECT_EQ(MessageOf<EGLContext>([&] { a.CreateOffscreen(0, 1, 1); }),
              "Context already created");
    EXPECT_EQ(a.ShareGroup(), std::vector<TGLContext*>{&a});
}

// Traced: a+b gives {a,b} and c+d gives {c,d}. Then a+c copies {a,b,c} to a, b and c, while d
// keeps {c,d}. Joining b again adds nothing, so shares stays 2.
TEST(ContextRules, ShareGroupsAreCopiedNotMerged) {
    TPlainContext a, b, c, d;
    for (TPlainContext* x : {&a, &b, &c, &d}) x->CreateOffscreen(0, 1, 1);
    a.JoinShareGroup(&b);
    c.JoinShareGroup(&d);
    a.JoinShareGroup(&c); // c learns a's group; d, known only to c, is not added
    EXPECT_EQ(a.ShareGroup(), (std::vector<TGLContext*>{&a, &b, &c}));
    EXPECT_EQ(b.ShareGroup(), a.ShareGroup());
    EXPECT_EQ(c.ShareGroup(), a.ShareGroup());
    EXPECT_EQ(d.ShareGroup(), (std::vector<TGLContext*>{&c, &d}));
    EXPECT_EQ(a.shares, 2);
    a.JoinShareGroup(&b);
    EXPECT_EQ(a.shares, 2);
    EXPECT_EQ(a.FirstSharingContext(), &b);

    // A releasing member drops out of every group that lists it and ends with an empty group of
    // its own.
    b.ReleaseContext();
    EXPECT_EQ(a.ShareGroup(), (std::vector<TGLContext*>{&a, &c}));
    EXPECT_TRUE(b.ShareGroup().empty());
    EXPECT_EQ(b.destroys, 1);

    // d releases: c adopts d's group; a, outside it, must still forget nothing it cannot reach.
    d.ReleaseContext();
    EXPECT_EQ(c.ShareGroup(), std::vector<TGLContext*>{&c});
    c.ReleaseContext();
    EXPECT_EQ(a.ShareGroup(), std::vector<TGLContext*>{&a}); // no dangling member
    EXPECT_EQ(a.FirstSharingContext(), nullptr);
}

// Constructing a context registers it and destroying it unregisters it. A second AddContext, or
// removing an address that was never registered, is refused with the same message.
TEST(ContextRules, RegistryRefusesDoubleRegistrationAndStrangers) {
    TGLContextManager* manager = ContextManager();
    int total = manager->ContextTotal();
    {
        TPlainContext context;
        EXPECT_EQ(manager->ContextTotal(), total + 1);
        EXPECT_EQ(MessageOf<EGLContext>([&] { manager->AddContext(&context); }),
                  "Invalid context registration");
        // The registry is read only between LockContexts and UnlockContexts. The newest context is
        // at its back.
        const auto& registry = manager->LockContexts();
        EXPECT_EQ(registry.back(), &context);
        manager->UnlockContexts();
    }
    EXPECT_EQ(manager->ContextTotal(), total);
    TGLContext* stranger = reinterpret_cast<TGLContext*>(&total);
    EXPECT_EQ(MessageOf<EGLContext>([&] { manager->RemoveContext(stranger); }),
              "Invalid context registration");
}

// The manager counts contexts it owns that hold a platform context: one more on creation, back
// again on release.
TEST(ContextRules, CreatedContextsAreCounted) {
    TGLContextManager* manager = ContextManager();
    int created = manager->CreatedContextCount();
    TPlainContext context;
    context.SetOwnerManager(manager);
    context.CreateOffscreen(0, 1, 1);
    EXPECT_EQ(manager->CreatedContextCount(), created + 1);
    context.ReleaseContext();
    EXPECT_EQ(manager->CreatedContextCount(), created);
}

// NewContext builds from the first registered class, without creating a platform context. With
// NewPlatformContext removed it yields null, and the class is added back so later tests still get
// contexts.
TEST(ContextRules, NewContextUsesTheFirstRegisteredClass) {
    auto context = ContextManager()->NewContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->OwnerManager(), ContextManager());
    EXPECT_FALSE(context->HasPlatformContext());

    RemoveContextClass(&NewPlatformContext);
    EXPECT_EQ(ContextManager()->NewContext(), nullptr);
    AddContextClass(&NewPlatformContext);
    EXPECT_NE(ContextManager()->NewContext(), nullptr);
}

// While one context is current, making another current or releasing it fails as an assertion, and
// the first stays active.
TEST(ContextRules, SecondContextCannotBeMadeCurrentOverTheActiveOne) {
    TPlainContext a, b;
    a.CreateOffscreen(0, 1, 1);
    b.CreateOffscreen(0, 1, 1);
    a.MakeCurrent();
    EXPECT_THROW(b.MakeCurrent(), EAssertionFailed);
    EXPECT_EQ(ActiveGLContext(), &a);
    EXPECT_THROW(b.ReleaseCurrent(), EAssertionFailed);
    a.ReleaseCurrent();
}

} // namespace
} // namespace vantor::test
