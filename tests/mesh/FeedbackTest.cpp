/*
 * Checks the feedback object: its defaults, how its buffer capacity follows the byte size, refusal
 * of sizes above the limit both from the setter and from form text, and that 2D mode refuses to
 * build a mesh. Capturing with nothing recorded empties the caller's lists, while a refused 2D
 * capture leaves them as they were.
 */
#include <gtest/gtest.h>

#include "math/Exceptions.h"
#include "mesh/GLFeedback.h"
#include "platform/FormReader.h"
#include "support/AddressSpaceLimit.h"

using namespace vantor;

TEST(Feedback, StartsEmptyWithABufferOfAMegabyte) {
    TGLFeedback feedback(nullptr);
    // The capacity is the byte size divided by 4: 1048576 bytes give 262144 entries.
    EXPECT_EQ(feedback.MaxBufferSize(), 1048576u);
    EXPECT_EQ(feedback.FeedbackBuffer().Capacity(), 262144);
    EXPECT_EQ(feedback.FeedbackBuffer().Count(), 0);
    EXPECT_FALSE(feedback.Active());
    EXPECT_EQ(feedback.Mode(), fm3DColorTexture);
    EXPECT_TRUE(feedback.Visible());
    EXPECT_FALSE(feedback.Buffered());

    feedback.SetMaxBufferSize(4003);
    // The remainder is dropped: 4003 / 4 gives 1000.
    EXPECT_EQ(feedback.FeedbackBuffer().Capacity(), 1000);

    // Nothing captured: the lists come out empty, whatever they held.
    TAffineVectorList vertices, normals, texCoords;
    TIntegerList indices;
    vertices.Add(1, 2, 3);
    indices.Add(7);
    // With nothing captured, each list given is cleared, including the vertex and index that were
    // put in first.
    feedback.CaptureToMesh(&vertices, &normals, &texCoords, &indices);
    EXPECT_EQ(vertices.Count(), 0);
    EXPECT_EQ(normals.Count(), 0);
    EXPECT_EQ(texCoords.Count(), 0);
    EXPECT_EQ(indices.Count(), 0);
    // All four lists may be null; the call must not throw.
    feedback.CaptureToMesh(nullptr, nullptr, nullptr, nullptr);
}

// A buffer size past 256 MiB is refused where the form names it, before any buffer is taken.
TEST(Feedback, BufferSizeAboveTheLimitIsRefused) {
    TGLFeedback feedback(nullptr);
    try {
        feedback.SetMaxBufferSize(4294967295u);
        ADD_FAILURE() << "accepted";
    } catch (const EAssertionFailed& e) {
        // The message names both the refused value and the limit in bytes.
        EXPECT_EQ(e.Text(), "MaxBufferSize 4294967295 above 268435456 bytes");
    }
    // A refused size leaves the earlier one in place.
    EXPECT_EQ(feedback.MaxBufferSize(), 1048576u);
    test::ExpectRefusedWithinAddressSpace<EReadError>([] {
        // The same value read from form text must raise EReadError; the component is deleted in
        // case reading returns one.
        delete ReadComponent("object F: TGLFeedback\n  MaxBufferSize = 4294967295\nend\n", nullptr);
    });
}

TEST(Feedback, TwoDimensionalFeedbackBuildsNoMesh) {
    TGLFeedback feedback(nullptr);
    feedback.SetMode(fm2D);
    TAffineVectorList vertices;
    vertices.Add(1, 2, 3);
    try {
        feedback.CaptureToMesh(&vertices, nullptr, nullptr, nullptr);
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        // The refusal comes as an assertion naming its unit, not as an empty result.
        EXPECT_EQ(e.Text(), "Cannot build mesh from fm2D feedback mode.");
        EXPECT_EQ(e.Unit(), "GLFeedback");
    }
    // Unlike the empty capture above, the vertex list is not cleared when the mode is refused.
    EXPECT_EQ(vertices.Count(), 1);
}
