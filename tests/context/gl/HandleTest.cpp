/*
 * Tests the handles that hold OpenGL names (display lists, textures, and a virtual handle whose
 * names come from callbacks) and the contexts that own them. A handle takes a name from the
 * current context, which becomes its owner and records it among its allocated handles. Contexts in
 * one share group can use each other's names, and releasing a context hands its handles to a
 * partner in the group, while the last context deletes them and zeroes the handles. Releasing a
 * name makes its owner current for the deletion and then restores whatever was active before.
 */
#include "context/GLContext.h"
#include "support/GLTestSupport.h"

#include <GL/gl.h>

namespace vantor::test {
namespace {

using HandleGL = GLTest;

// Compiles a list that clears to the given red level.
void CompileClear(TGLListHandle& list, float red) {
    // Needs a current context, which becomes the list's owner.
    list.AllocateName();
    glNewList(list.GLName(), GL_COMPILE);
    glClearColor(red, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEndList();
}

bool IsListIn(TGLContext& context, uint32_t name) {
    // Activates the context only for the query and restores the previous state when it returns.
    TCurrent current(context);
    return glIsList(name);
}

TEST_F(HandleGL, ListMadeInOneContextIsCalledInAnotherOfItsShareGroup) {
    auto first = NewOffscreenContext(8, 8);
    auto second = NewOffscreenContext(8, 8);
    second->JoinShareGroup(first.get());
    // The joining context comes first in the group, and both members report the same group.
    EXPECT_EQ(second->ShareGroup(), (std::vector<TGLContext*>{second.get(), first.get()}));
    EXPECT_EQ(first->ShareGroup(), second->ShareGroup());
    second->JoinShareGroup(first.get()); // already a member: nothing changes
    EXPECT_EQ(second->ShareGroup().size(), 2u);

    TGLListHandle list;
    {
        TCurrent current(*first);
        CompileClear(list, 1);
    }
    EXPECT_EQ(list.OwnerContext(), first.get());
    TCurrent current(*second);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glCallList(list.GLName());
    // The list's clear to red level 1 gives 255 in the red byte, although the list was compiled in
    // the other context.
    EXPECT_EQ(ReadPixelsRGBA(1, 1)[0], 255);
}

TEST_F(HandleGL, ReleasingAContextMovesItsHandlesToThePartnerAndTheLastDeletesThem) {
    auto first = NewOffscreenContext(8, 8);
    auto second = NewOffscreenContext(8, 8);
    auto outsider = NewOffscreenContext(8, 8); // outside the group, sees the names all the same
    second->JoinShareGroup(first.get());
    TGLListHandle a, b;
    TGLTextureHandle c;
    {
        TCurrent current(*first);
        a.AllocateName();
        b.AllocateName();
        c.AllocateName();
        // Binding is what creates the texture object, so glIsTexture can see it after the
        // handover.
        glBindTexture(GL_TEXTURE_2D, c.GLName()); // a texture object exists once bound
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Handles are listed in the order their names were allocated.
    EXPECT_EQ(first->AllocatedHandles(), (std::vector<TGLContextHandle*>{&a, &b, &c}));

    first->ReleaseContext();
    // After the handover the handles appear in the partner in reverse order.
    EXPECT_EQ(second->AllocatedHandles(), (std::vector<TGLContextHandle*>{&c, &b, &a}));
    EXPECT_EQ(a.OwnerContext(), second.get());
    EXPECT_EQ(second->ShareGroup(), std::vector<TGLContext*>{second.get()});
    // A released context leaves its group entirely, and the group shrinks to the partner alone.
    EXPECT_TRUE(first->ShareGroup().empty());
    EXPECT_TRUE(IsListIn(*second, a.GLName()));
    {
        TCurrent current(*second);
        EXPECT_TRUE(glIsTexture(c.GLName()));
    }

    uint32_t nameA = a.GLName(), nameB = b.GLName(), nameC = c.GLName();
    // The last context of the group deletes the names and zeroes the handles, leaving them without
    // an owner.
    second->ReleaseContext();
    EXPECT_EQ(a.GLName(), 0u);
    EXPECT_EQ(a.OwnerContext(), nullptr);
    EXPECT_EQ(c.GLName(), 0u);
    EXPECT_FALSE(IsListIn(*outsider, nameA));
    EXPECT_FALSE(IsListIn(*outsider, nameB));
    TCurrent current(*outsider);
    EXPECT_FALSE(glIsTexture(nameC));
}

TEST_F(HandleGL, ReleaseNameSwitchesToTheOwnerContextAndBack) {
    auto owner = NewOffscreenContext(8, 8);
    auto other = NewOffscreenContext(8, 8);
    TGLListHandle list;
    {
        TCurrent current(*owner);
        list.AllocateName();
    }
    uint32_t name = list.GLName();
    other->MakeCurrent();
    other->MakeCurrent();
    // With other current at depth 2, ReleaseName makes the owner current for the deletion and then
    // restores other at the same depth.
    list.ReleaseName();
    EXPECT_EQ(ActiveGLContext(), other.get());
    EXPECT_EQ(other->ActivationDepth(), 2);
    EXPECT_EQ(owner->ActivationDepth(), 0);
    EXPECT_EQ(list.GLName(), 0u);
    // The handle is removed from its owner's list when its name goes.
    EXPECT_TRUE(owner->AllocatedHandles().empty());
    EXPECT_FALSE(glIsList(name)); // the name space is one: the deletion shows here too
    other->ReleaseCurrent();
    other->ReleaseCurrent();
}

TEST_F(HandleGL, HandleDestructionDeletesTheNameInItsContext) {
    auto context = NewOffscreenContext(8, 8);
    uint32_t name = 0;
    {
        // Declared before TCurrent, so it is destroyed after the context is released, and its
        // destructor still deletes the name in its owner.
        TGLListHandle list;
        TCurrent current(*context);
        list.AllocateName();
        name = list.GLName();
        ASSERT_TRUE(glIsList(name));
    }
    EXPECT_TRUE(context->AllocatedHandles().empty());
    EXPECT_FALSE(IsListIn(*context, name));
}

TEST_F(HandleGL, VirtualHandleCreatesAndDeletesThroughItsEvents) {
    auto first = NewOffscreenContext(8, 8);
    TGLVirtualHandle handle;
    std::vector<std::string> calls;
    handle.OnCreateName = [&](TGLVirtualHandle& sender, uint32_t& name) {
        EXPECT_EQ(&sender, &handle);
        EXPECT_EQ(name, 0u);
        calls.push_back("create");
        // The callback receives 0 and must set the name itself.
        name = glGenLists(1);
    };
    handle.OnDeleteName = [&](TGLVirtualHandle&, uint32_t& name) {
        calls.push_back("delete " + std::to_string(name));
        // Receives the name the handle held.
        glDeleteLists(name, 1);
    };
    TCurrent current(*first);
    handle.AllocateName();
    uint32_t name = handle.GLName();
    EXPECT_NE(name, 0u);
    EXPECT_EQ(handle.OwnerContext(), first.get());
    handle.ReleaseName();
    EXPECT_EQ(calls, (std::vector<std::string>{"create", "delete " + std::to_string(name)}));

    TGLVirtualHandle failing; // no event: name 0 leaves the handle without context
    // A context is current here, yet with no create callback the name stays 0, no owner is set and
    // the context records no handle.
    failing.AllocateName();
    EXPECT_EQ(failing.GLName(), 0u);
    EXPECT_EQ(failing.OwnerContext(), nullptr);
    EXPECT_TRUE(first->AllocatedHandles().empty());
}

TEST_F(HandleGL, AllocateNameNeedsAnActiveContextAndAnEmptyHandle) {
    TGLListHandle list;
    // Fails when no context is current.
    EXPECT_THROW(list.AllocateName(), EAssertionFailed);
    auto context = NewOffscreenContext(8, 8);
    TCurrent current(*context);
    list.AllocateName();
    // Fails when the handle already holds a name.
    EXPECT_THROW(list.AllocateName(), EAssertionFailed);
}

TEST_F(HandleGL, ReleasingAContextRestoresTheOneThatWasCurrent) {
    auto current = NewOffscreenContext(8, 8);
    auto released = NewOffscreenContext(8, 8);
    current->MakeCurrent();
    // Releasing a context that is not current leaves the current one active at its depth.
    released->ReleaseContext();
    EXPECT_EQ(ActiveGLContext(), current.get());
    EXPECT_EQ(current->ActivationDepth(), 1);
    current->ReleaseCurrent();

    // A context released while current gives up all its activations.
    current->MakeCurrent();
    current->MakeCurrent();
    // Releasing the current context drops every nested activation at once, so nothing stays
    // active.
    current->ReleaseContext();
    EXPECT_EQ(ActiveGLContext(), nullptr);
    EXPECT_EQ(current->ActivationDepth(), 0);
}

} // namespace
} // namespace vantor::test
