#pragma once
// Runs of opaque objects kept by a buffer from frame to frame and drawn from batches: one display
// list for each stretch of objects of one material and one shape.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "math/VectorGeometry.h"

namespace vantor {

class TGLBaseSceneObject;
struct TRenderContextInfo;

// An object of an opaque run: its world box and its material state (no padding: runs are compared
// byte for byte).
struct TRunEntry {
    TGLBaseSceneObject* object;
    std::uint64_t key;
    TVec3 min, max;
};
static_assert(sizeof(TRunEntry) == 40);

// The runs of order-free objects (see TGLBaseSceneObject::OrderFreeKey) that one buffer draws. A
// run drawn again with the same entries and nothing changed in the scenes since (BoundsEpoch) for
// a few frames is drawn from batches: the quads of each stretch of objects of one material and
// one shared shape, taken into the frame of the run's parent on the CPU (normals by the inverse
// transpose, as OpenGL takes them) less those OpenGL would cull in the view of the moment,
// compiled into one display list and called under the parent's model-view in the state of the
// stretch's first object. Any change, other entries, another view, another texture-coordinate
// routing or another context draws the run object by object again.
class TOpaqueBatches {
public:
    TOpaqueBatches();
    ~TOpaqueBatches();
    TOpaqueBatches(const TOpaqueBatches&) = delete;
    TOpaqueBatches& operator=(const TOpaqueBatches&) = delete;

    // Draws the run (its entries in drawing order, all in view, drawn at their world transforms
    // under the parent's model-view) from its batches and returns true; returns false having drawn
    // nothing when the run is to be drawn object by object. routing is the texture-coordinate
    // routing in force (0 when none may be compiled into a list).
    bool Draw(const std::vector<TRunEntry>& entries, std::uint32_t routing, TRenderContextInfo& rci);

private:
    struct TKept;
    // Compiles the batches of a run; false when an object has no quads or a singular matrix.
    static bool Build(TKept& kept, std::uint32_t routing);
    std::vector<std::unique_ptr<TKept>> kept_;
};

} // namespace vantor
