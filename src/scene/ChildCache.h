#pragma once
// What a scene object keeps about its children from pass to pass: their world spheres, so that a
// pick steps over children out of view without visiting them, and its runs of opaque order-free
// children divided into chunks of neighbours, each drawn from batches (one display list per
// stretch of one material and one shape) while none of its objects changes. A change reaches only
// what it touches: the changed child's sphere and the chunk it was drawn in. A child that keeps
// changing is drawn on its own and the rest of its chunk from new batches; it goes back into its
// chunk once it stays still.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "math/GeometryBB.h"
#include "math/VectorGeometry.h"

namespace vantor {

class TGLBaseSceneObject;
struct TRenderContextInfo;

// An opaque order-free object: its box (in any one frame for all entries of a run) and its
// material state.
struct TRunEntry {
    TGLBaseSceneObject* object;
    std::uint64_t key;
    TVec3 min, max;
};

// The entry of an object whose own box is taken into the frame given (its local or world matrix).
TRunEntry RunEntryOf(TGLBaseSceneObject* object, std::uint64_t key, const TMat4& frame);

// True when no two boxes of different keys overlap: then no pixel can be covered by both at the
// same depth, and the entries may be drawn in any order.
bool DifferentStatesApart(std::vector<TRunEntry> entries);

// Whether OpenGL draws opaque objects the same in any order: depth-tested with GL_LESS and depth
// writes, rendering (not selecting or feeding back), no stencil test.
bool DepthDecidesOrder();

class TChildCache {
public:
    using TChildren = std::span<TGLBaseSceneObject* const>;

    explicit TChildCache(TGLBaseSceneObject& parent);
    ~TChildCache();
    TChildCache(const TChildCache&) = delete;
    TChildCache& operator=(const TChildCache&) = delete;

    // ---- What changed, as the parent tells it ----
    // A child's frame, geometry, material, visibility or scene changed.
    void ChildChanged(TGLBaseSceneObject* child);
    // A child left the list (it may be freed right after).
    void ChildRemoved(TGLBaseSceneObject* child);
    // Children were inserted or moved: everything is worked out again.
    void Rearranged();
    // The parent's world frame moved, and every child's world sphere with it.
    void FrameMoved();
    // Moves on with every change: what a pass worked out before a change in the middle of the
    // pass no longer holds.
    std::uint64_t Version() const { return version_; }

    // ---- Picks ----
    // The world spheres of the children that a pass may step over when out of view (visible,
    // childless, MayBeUnseen, in the parent's scene); radius -1 for the others.
    const std::vector<TVec4>& Spheres(TChildren children);
    // After Spheres: for each block of kSphereBlock children in list order, a sphere around the
    // spheres of the block; radius -1 when one of them has none.
    static constexpr std::size_t kSphereBlock = 64;
    const std::vector<TVec4>& SphereBlocks() const { return sphere_blocks_; }

    // ---- Render passes drawing runs ----
    // Brings the chunks up to date for a render pass; false when they cannot serve it (the pass
    // then draws every child on its own).
    // routing is the texture-coordinate routing in force (0 when none may be compiled into a list).
    bool PrepareRuns(TChildren children, const TRenderContextInfo& rci, std::uint32_t routing);
    // After PrepareRuns: the chunk whose batches draw child i in this pass, or -1 when the child
    // is drawn on its own.
    std::int32_t BatchedIn(std::size_t i) const { return i < slots_.size() ? slots_[i] : -1; }
    // Draws the batches of the run that chunk belongs to, once per pass; with cull, only the
    // chunks whose box meets the view volume.
    void DrawRun(std::int32_t chunk, TRenderContextInfo& rci, bool cull);

private:
    struct TChunk;
    struct TRun;
    struct TLoose {
        TGLBaseSceneObject* child;
        std::int32_t home;         // the chunk it goes back into
        std::uint64_t stillSince;  // the pass it last changed in; kNever once found unfit
    };

    // Drops every chunk; the runs are worked out again after a pass without such a change.
    void DropRuns();
    void BuildRuns(TChildren children, const TRenderContextInfo& rci);
    void TakeChanges();
    void FoldBackStill(const TRenderContextInfo& rci);
    void CompileStill(std::uint32_t routing);
    // Whether the child may be drawn from a chunk's batches: see BuildRuns.
    bool Batchable(TGLBaseSceneObject* child, const TRenderContextInfo& rci, std::uint64_t* key) const;
    // Takes the member out of its chunk (the chunk waits to be compiled again).
    void TakeOut(TGLBaseSceneObject* member);
    void SetBatched(TChunk& chunk, bool batched);
    void Reindex(std::size_t count);
    void DropLoose(std::size_t index);
    // Compiles the batches of a chunk; false when an object has no quads or a singular matrix.
    bool Compile(TChunk& chunk);

    TGLBaseSceneObject& parent_;
    std::uint64_t version_ = 0;
    // Spheres, and the children changed since they were worked out.
    std::vector<TVec4> spheres_, sphere_blocks_;
    void SphereBlock(std::size_t block);
    bool spheres_valid_ = false;
    std::vector<TGLBaseSceneObject*> sphere_changes_;
    // Runs: chunks, the chunk drawing each child (by index, -1 for none), the children out of
    // their chunks, and the children changed since the last render pass.
    std::vector<std::unique_ptr<TChunk>> chunks_;
    std::vector<TRun> runs_;
    std::vector<std::int32_t> slots_;
    std::vector<TLoose> loose_;
    std::vector<TGLBaseSceneObject*> run_changes_;
    bool runs_built_ = false;
    bool reindex_ = false;  // indices moved since the slots were set
    bool cull_back_faces_ = false;  // what the runs were worked out for
    std::size_t built_for_ = 0;     // children then
    // False from a change that dropped the runs until the next pass: the runs are worked out
    // again only once a pass finds the list as it was in the one before, and not too many of the
    // children changed since (changes_ counts them).
    bool calm_ = true;
    std::size_t changes_ = 0;
    std::uint32_t routing_ = 0;
    std::uint64_t pass_ = 0;
};

} // namespace vantor
