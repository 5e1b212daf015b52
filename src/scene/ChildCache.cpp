// A parent's kept spheres and chunks of its children, brought up to date by what changed.
#include "scene/ChildCache.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "context/GLContext.h"
#include "context/XOpenGL.h"
#include "scene/RenderContextInfo.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/ScopedValue.h"

namespace vantor {

namespace {

// Passes a chunk goes unchanged before its batches are compiled in the last of them (drawn object
// by object in the others): compiling costs more than such a pass, so chunks that change all the
// time never pay for it.
constexpr int kStillPasses = 3;
// Passes a child that changed stays out of its chunk after its last change.
constexpr std::uint64_t kFoldBackAfter = 4;
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
// Objects in a chunk of neighbours at the most, and the fewest worth a batch.
constexpr std::size_t kChunkObjects = 64;
constexpr std::size_t kBatchFrom = 2;
// Objects compiled into batches in one pass at the most: a large scene becomes batched over a
// few frames instead of stalling one.
constexpr std::size_t kCompiledPerPass = 8192;
// Changes noted one by one before the whole list counts as changed.
constexpr std::size_t kChangesNoted = 1024;

// Empties a vector and gives its storage back.
template <class V> void Release(V& v) { V().swap(v); }

bool BoxesOverlap(const TRunEntry& a, const TRunEntry& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// Whether the list can be called in the active context.
bool Callable(const TGLListHandle& list) {
    TGLContext* owner = list.OwnerContext();
    TGLContext* active = ActiveGLContext();
    if (list.GLName() == 0 || owner == nullptr || active == nullptr) return false;
    const auto& group = active->ShareGroup();
    return owner == active || std::find(group.begin(), group.end(), owner) != group.end();
}

// Adds the child's change to a list of changes; false when there are too many to note.
bool Note(std::vector<TGLBaseSceneObject*>& changes, TGLBaseSceneObject* child, std::size_t children) {
    if (changes.size() >= kChangesNoted + children / 2) return false;
    changes.push_back(child);
    return true;
}

} // namespace

TRunEntry RunEntryOf(TGLBaseSceneObject* object, std::uint64_t key, const TMat4& frame) {
    const TVec4 h = object->HalfExtentsUnscaled();
    TRunEntry entry{object, key, {frame[3].x, frame[3].y, frame[3].z}, {}};
    entry.max = entry.min;
    for (int axis = 0; axis < 3; ++axis) {
        float reach = 0;
        for (int row = 0; row < 3; ++row) reach += std::fabs((&frame[row].x)[axis]) * (&h.x)[row];
        (&entry.min.x)[axis] -= reach;
        (&entry.max.x)[axis] += reach;
    }
    return entry;
}

// The boxes go into columns as wide as the widest box; a box meets only boxes of its own column
// and the next, which are swept along y.
bool DifferentStatesApart(std::vector<TRunEntry> entries) {
    float width = 0, height = 0;
    for (const TRunEntry& e : entries) {
        width = std::max(width, e.max.x - e.min.x);
        height = std::max(height, e.max.y - e.min.y);
    }
    if (!(width > 0) || !std::isfinite(width) || !std::isfinite(height)) return false;
    auto column = [width](const TRunEntry& e) { return std::floor(e.min.x / width); };
    std::sort(entries.begin(), entries.end(), [&](const TRunEntry& a, const TRunEntry& b) {
        const float ca = column(a), cb = column(b);
        return ca < cb || (ca == cb && a.min.y < b.min.y);
    });
    const std::size_t n = entries.size();
    std::size_t begin = 0;
    while (begin < n) {
        const float c = column(entries[begin]);
        std::size_t end = begin;
        while (end < n && column(entries[end]) == c) ++end;
        std::size_t nextEnd = end;
        while (nextEnd < n && column(entries[nextEnd]) == c + 1) ++nextEnd;
        for (std::size_t i = begin; i < end; ++i) {
            const TRunEntry& a = entries[i];
            for (std::size_t j = i + 1; j < end && entries[j].min.y <= a.max.y; ++j)
                if (entries[j].key != a.key && BoxesOverlap(a, entries[j])) return false;
            // The next column, from the first box that can reach down to this one.
            auto from = std::lower_bound(entries.begin() + std::ptrdiff_t(end),
                                         entries.begin() + std::ptrdiff_t(nextEnd), a.min.y - height,
                                         [](const TRunEntry& e, float y) { return e.min.y < y; });
            for (auto j = from; j != entries.begin() + std::ptrdiff_t(nextEnd) && j->min.y <= a.max.y; ++j)
                if (j->key != a.key && BoxesOverlap(a, *j)) return false;
        }
        begin = end;
    }
    return true;
}

bool DepthDecidesOrder() {
    GLint mode = 0, func = 0;
    GLboolean writes = GL_FALSE;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    return mode == GL_RENDER && func == GL_LESS && writes == GL_TRUE && glIsEnabled(GL_DEPTH_TEST) &&
           !glIsEnabled(GL_STENCIL_TEST);
}

struct TChildCache::TChunk {
    struct TBatch {
        TGLBaseSceneObject* object;  // the first of the stretch: the batch draws in its state
        std::unique_ptr<TGLListHandle> list;
    };
    std::int32_t id = 0, run = 0;
    std::vector<TRunEntry> members;  // boxes in the parent's frame
    TAabb box{};                     // around the members when built
    bool ordered = false;            // drawn in list order: different states overlap
    bool built = false;              // the batches draw the members as they are
    bool unbatchable = false;
    int still = 0;
    std::vector<TBatch> batches;
};

struct TChildCache::TRun {
    std::int32_t first = 0, end = 0;  // its chunks
    std::uint64_t drawnIn = 0;
};

TChildCache::TChildCache(TGLBaseSceneObject& parent) : parent_(parent) {}

TChildCache::~TChildCache() = default;

// ---- What changed ----------------------------------------------------------------------------

void TChildCache::ChildChanged(TGLBaseSceneObject* child) {
    ++version_;
    ++changes_;
    if (spheres_valid_ && !Note(sphere_changes_, child, spheres_.size())) {
        spheres_valid_ = false;
        sphere_changes_.clear();
    }
    if (runs_built_ && !Note(run_changes_, child, slots_.size())) {
        DropRuns();
        calm_ = false;
    }
}

void TChildCache::ChildRemoved(TGLBaseSceneObject* child) {
    ++version_;
    std::erase(sphere_changes_, child);
    std::erase(run_changes_, child);
    spheres_valid_ = false;
    reindex_ = true;
    if (child->batch_slot_ >= 0)
        TakeOut(child);
    else if (child->batch_slot_ <= -2)
        DropLoose(std::size_t(-2 - child->batch_slot_));
    child->batch_slot_ = -1;
}

void TChildCache::Rearranged() {
    ++version_;
    spheres_valid_ = false;
    Release(spheres_);
    Release(sphere_blocks_);
    Release(sphere_changes_);
    DropRuns();
    calm_ = false;
}

void TChildCache::FrameMoved() {
    ++version_;
    spheres_valid_ = false;
    sphere_changes_.clear();
}

// ---- Spheres ---------------------------------------------------------------------------------

const std::vector<TVec4>& TChildCache::Spheres(TChildren children) {
    auto sphereOf = [this](TGLBaseSceneObject* child) {
        return child->Visible() && child->ChildCount() == 0 && child->MayBeUnseen() &&
                       child->Scene() == parent_.Scene()
                   ? child->WorldBoundingSphere()
                   : TVec4{0, 0, 0, -1};
    };
    if (spheres_valid_ && spheres_.size() == children.size()) {
        for (TGLBaseSceneObject* child : sphere_changes_) {
            const auto i = std::size_t(child->IndexInParent());
            spheres_[i] = sphereOf(child);
            sphere_blocks_[i / kSphereBlock].w = -2;
        }
        for (std::size_t b = 0; b < sphere_blocks_.size(); ++b)
            if (sphere_blocks_[b].w == -2) SphereBlock(b);
    } else {
        spheres_.resize(children.size());
        for (std::size_t i = 0; i < children.size(); ++i) spheres_[i] = sphereOf(children[i]);
        sphere_blocks_.resize((children.size() + kSphereBlock - 1) / kSphereBlock);
        for (std::size_t b = 0; b < sphere_blocks_.size(); ++b) SphereBlock(b);
        spheres_valid_ = true;
    }
    sphere_changes_.clear();
    return spheres_;
}

void TChildCache::SphereBlock(std::size_t block) {
    const std::size_t begin = block * kSphereBlock, end = std::min(begin + kSphereBlock, spheres_.size());
    TAabb box{{spheres_[begin].x, spheres_[begin].y, spheres_[begin].z}, {}};
    box.Max = box.Min;
    for (std::size_t i = begin; i < end; ++i) {
        const TVec4& s = spheres_[i];
        if (s.w < 0) {
            sphere_blocks_[block] = {0, 0, 0, -1};
            return;
        }
        AabbUnion(box, {{s.x - s.w, s.y - s.w, s.z - s.w}, {s.x + s.w, s.y + s.w, s.z + s.w}});
    }
    const TVec3 centre = Vec3Scaled(Vec3Sum(box.Min, box.Max), 0.5f);
    sphere_blocks_[block] = {centre.x, centre.y, centre.z, Vec3Distance(box.Min, box.Max) * 0.5f * 1.000001f};
}

// ---- Runs ------------------------------------------------------------------------------------

bool TChildCache::Batchable(TGLBaseSceneObject* child, const TRenderContextInfo& rci, std::uint64_t* key) const {
    TSharedListKey shape;
    return child->Visible() && !child->IsTranslucent() && child->OrderFreeKey(rci, key) && child->MayBeUnseen() &&
           child->Scene() == parent_.Scene() && child->SharedListKey(shape);
}

bool TChildCache::PrepareRuns(TChildren children, const TRenderContextInfo& rci, std::uint32_t routing) {
    if (routing == 0 || !DepthDecidesOrder()) return false;
    GLint compiling = 0;
    glGetIntegerv(GL_LIST_INDEX, &compiling);
    if (compiling != 0) return false;
    ++pass_;
    const bool busy = changes_ > kChangesNoted + children.size() / 2;
    changes_ = 0;
    // Children appended since the runs were worked out are drawn on their own; once they are
    // many, the runs are worked out again with them.
    if (runs_built_ && (rci.CullBackFaces != cull_back_faces_ || children.size() >= built_for_ + kChunkObjects))
        DropRuns();
    if (!runs_built_) {
        if (!calm_ || busy) {
            calm_ = !busy;
            return false;
        }
        BuildRuns(children, rci);
    }
    TakeChanges();
    if (reindex_ || slots_.size() != children.size()) Reindex(children.size());
    FoldBackStill(rci);
    CompileStill(routing);
    return true;
}

void TChildCache::DropRuns() {
    for (const std::unique_ptr<TChunk>& chunk : chunks_)
        for (const TRunEntry& member : chunk->members) member.object->batch_slot_ = -1;
    for (const TLoose& loose : loose_) loose.child->batch_slot_ = -1;
    // The storage goes too: a list that is freed or worked out again needs none of it.
    Release(chunks_);
    Release(runs_);
    Release(loose_);
    Release(slots_);
    Release(run_changes_);
    runs_built_ = false;
}

// A run is a stretch of visible opaque order-free children between children that are not; the
// children that are neither visible nor opaque do not end it. Its children that may be left out
// where they cannot be seen and that share their shape with others go into chunks: neighbours in
// space when the drawing order cannot change the picture (different states apart), else one
// chunk in list order, made only when every object of the run fits into it.
void TChildCache::BuildRuns(TChildren children, const TRenderContextInfo& rci) {
    DropRuns();
    runs_built_ = true;
    cull_back_faces_ = rci.CullBackFaces;
    built_for_ = children.size();
    std::vector<TRunEntry> run;
    bool allFit = true;
    auto close = [&] {
        if (run.size() >= kBatchFrom) {
            TRun r;
            r.first = std::int32_t(chunks_.size());
            auto add = [&](std::vector<TRunEntry>::iterator begin, std::vector<TRunEntry>::iterator end, bool ordered) {
                auto chunk = std::make_unique<TChunk>();
                chunk->id = std::int32_t(chunks_.size());
                chunk->run = std::int32_t(runs_.size());
                chunk->ordered = ordered;
                chunk->members.assign(begin, end);
                for (const TRunEntry& member : chunk->members) member.object->batch_slot_ = chunk->id;
                chunks_.push_back(std::move(chunk));
            };
            if (DifferentStatesApart(run)) {
                // Halves along the longest axis of the centres until a part is small enough.
                auto centre = [](const TRunEntry& e, int axis) { return (&e.min.x)[axis] + (&e.max.x)[axis]; };
                auto divide = [&](auto& self, std::vector<TRunEntry>::iterator begin,
                                  std::vector<TRunEntry>::iterator end) -> void {
                    if (std::size_t(end - begin) <= kChunkObjects) return add(begin, end, false);
                    TVec3 low = begin->min, high = begin->min;
                    for (auto it = begin; it != end; ++it)
                        for (int axis = 0; axis < 3; ++axis) {
                            (&low.x)[axis] = std::min((&low.x)[axis], centre(*it, axis));
                            (&high.x)[axis] = std::max((&high.x)[axis], centre(*it, axis));
                        }
                    const TVec3 size = Vec3Diff(high, low);
                    const int axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
                    auto middle = begin + (end - begin) / 2;
                    std::nth_element(begin, middle, end, [&](const TRunEntry& a, const TRunEntry& b) {
                        return centre(a, axis) < centre(b, axis);
                    });
                    self(self, begin, middle);
                    self(self, middle, end);
                };
                divide(divide, run.begin(), run.end());
            } else if (allFit) {
                add(run.begin(), run.end(), true);
            }
            r.end = std::int32_t(chunks_.size());
            if (r.end > r.first) runs_.push_back(r);
        }
        run.clear();
        allFit = true;
    };
    for (TGLBaseSceneObject* child : children) {
        std::uint64_t key = 0;
        if (!child->Visible() || child->IsTranslucent()) continue;
        if (!child->OrderFreeKey(rci, &key)) {
            close();
            continue;
        }
        if (Batchable(child, rci, &key))
            run.push_back(RunEntryOf(child, key, child->LocalTransform()));
        else
            allFit = false;
    }
    close();
    reindex_ = true;
}

void TChildCache::TakeChanges() {
    for (TGLBaseSceneObject* child : run_changes_) {
        const std::int32_t slot = child->batch_slot_;
        if (slot >= 0) {
            TChunk& chunk = *chunks_[std::size_t(slot)];
            if (chunk.ordered) {
                // A chunk in list order is drawn object by object until still again.
                if (chunk.built) SetBatched(chunk, false);
                chunk.built = chunk.unbatchable = false;
                chunk.batches.clear();
                chunk.still = 0;
            } else {
                TakeOut(child);
                child->batch_slot_ = -2 - std::int32_t(loose_.size());
                loose_.push_back({child, slot, pass_});
            }
        } else if (slot <= -2) {
            loose_[std::size_t(-2 - slot)].stillSince = pass_;
        }
    }
    run_changes_.clear();
}

void TChildCache::TakeOut(TGLBaseSceneObject* member) {
    TChunk& chunk = *chunks_[std::size_t(member->batch_slot_)];
    if (chunk.built && !reindex_) SetBatched(chunk, false);
    chunk.built = chunk.unbatchable = false;
    chunk.batches.clear();
    chunk.still = 0;
    std::erase_if(chunk.members, [member](const TRunEntry& e) { return e.object == member; });
    member->batch_slot_ = -1;
}

void TChildCache::DropLoose(std::size_t index) {
    loose_[index].child->batch_slot_ = -1;
    if (index + 1 != loose_.size()) {
        loose_[index] = loose_.back();
        loose_[index].child->batch_slot_ = -2 - std::int32_t(index);
    }
    loose_.pop_back();
}

void TChildCache::FoldBackStill(const TRenderContextInfo& rci) {
    for (std::size_t i = loose_.size(); i-- > 0;) {
        TLoose& loose = loose_[i];
        if (loose.stillSince == kNever || pass_ - loose.stillSince < kFoldBackAfter) continue;
        std::uint64_t key = 0;
        // One that no longer fits waits for its next change.
        if (!Batchable(loose.child, rci, &key)) {
            loose.stillSince = kNever;
            continue;
        }
        TGLBaseSceneObject* child = loose.child;
        TChunk& chunk = *chunks_[std::size_t(loose.home)];
        DropLoose(i);
        if (chunk.built && !reindex_) SetBatched(chunk, false);
        chunk.built = chunk.unbatchable = false;
        chunk.batches.clear();
        // Its objects have all been still a while: compiled again in this pass.
        chunk.still = std::max(chunk.still, kStillPasses - 1);
        chunk.members.push_back(RunEntryOf(child, key, child->LocalTransform()));
        child->batch_slot_ = chunk.id;
    }
}

void TChildCache::CompileStill(std::uint32_t routing) {
    // Batches compiled for another routing, or in a context that does not share with this one,
    // are compiled again.
    const bool stale = routing != routing_ || std::any_of(chunks_.begin(), chunks_.end(), [](const auto& chunk) {
        return chunk->built && !Callable(*chunk->batches.front().list);
    });
    if (stale)
        for (const std::unique_ptr<TChunk>& chunk : chunks_)
            if (chunk->built) {
                SetBatched(*chunk, false);
                chunk->built = false;
                chunk->batches.clear();
                chunk->still = kStillPasses;
            }
    routing_ = routing;
    std::size_t budget = kCompiledPerPass;
    for (const std::unique_ptr<TChunk>& chunk : chunks_) {
        if (chunk->built || chunk->unbatchable || chunk->members.size() < kBatchFrom) continue;
        // A chunk larger than a pass's share is compiled alone.
        if (++chunk->still < kStillPasses || (budget < chunk->members.size() && budget < kCompiledPerPass)) continue;
        budget -= std::min(budget, chunk->members.size());
        if (Compile(*chunk)) {
            chunk->built = true;
            SetBatched(*chunk, true);
        } else {
            chunk->batches.clear();
            chunk->unbatchable = true;
        }
    }
}

void TChildCache::SetBatched(TChunk& chunk, bool batched) {
    for (const TRunEntry& member : chunk.members)
        slots_[std::size_t(member.object->IndexInParent())] = batched ? chunk.id : -1;
}

void TChildCache::Reindex(std::size_t count) {
    slots_.assign(count, -1);
    reindex_ = false;
    for (const std::unique_ptr<TChunk>& chunk : chunks_)
        if (chunk->built) SetBatched(*chunk, true);
}

bool TChildCache::Compile(TChunk& chunk) {
    std::vector<TRunEntry>& members = chunk.members;
    // Equal states follow each other where the order does not matter, each in list order (as
    // the shapes mostly are).
    if (!chunk.ordered) {
        std::vector<std::pair<int, TRunEntry>> ordered;
        ordered.reserve(members.size());
        for (const TRunEntry& member : members) ordered.emplace_back(member.object->IndexInParent(), member);
        std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
            return a.second.key < b.second.key || (a.second.key == b.second.key && a.first < b.first);
        });
        for (std::size_t i = 0; i < members.size(); ++i) members[i] = ordered[i].second;
    }
    chunk.box = {members.front().min, members.front().max};
    for (const TRunEntry& member : members) AabbUnion(chunk.box, {member.min, member.max});
    std::vector<TShapeCorner> shape, corners;
    std::size_t begin = 0;
    while (begin < members.size()) {
        TGLBaseSceneObject* first = members[begin].object;
        TSharedListKey key, other;
        if (!first->SharedListKey(key) || !first->SharedQuads(shape)) return false;
        // The stretch: the objects after the first with its material state and its shape.
        std::size_t end = begin + 1;
        while (end < members.size() && members[end].key == members[begin].key &&
               members[end].object->SharedListKey(other) && other == key)
            ++end;
        corners.clear();
        corners.reserve((end - begin) * shape.size());
        for (std::size_t i = begin; i < end; ++i) {
            const TMat4& local = members[i].object->LocalTransform();
            // Normals go through the inverse transpose of the matrix's linear part.
            TMat4 normals = local;
            normals[3] = {0, 0, 0, 1};
            const float det = Mat4Det(normals);
            if (!std::isfinite(det) || det == 0) return false;
            Mat4Invert(normals);
            Mat4Transpose(normals);
            for (const TShapeCorner& c : shape) {
                const TVec4 n = Vec4MulMat({c.Normal.x, c.Normal.y, c.Normal.z, 0}, normals);
                corners.push_back({c.S, c.T, {n.x, n.y, n.z}, Vec3MulMatPoint(c.Position, local)});
            }
        }
        TChunk::TBatch batch{first, std::make_unique<TGLListHandle>()};
        batch.list->AllocateName();
        if (batch.list->GLName() == 0) return false;
        glNewList(batch.list->GLName(), GL_COMPILE);
        {
            TScopeExit endList([] { glEndList(); });
            EmitQuads(corners);
            // Leaves the current normal and texture coordinates where drawing the last object
            // leaves them.
            if (!shape.empty()) {
                const GLfloat st[2] = {shape.back().S, shape.back().T};
                TexCoordDispatch.glTexCoord2fv(st);
                glNormal3fv(&shape.back().Normal.x);
            }
        }
        chunk.batches.push_back(std::move(batch));
        begin = end;
    }
    return true;
}

void TChildCache::DrawRun(std::int32_t chunk, TRenderContextInfo& rci, bool cull) {
    if (chunk < 0 || std::size_t(chunk) >= chunks_.size()) return;
    TRun& run = runs_[std::size_t(chunks_[std::size_t(chunk)]->run)];
    if (run.drawnIn == pass_) return;
    run.drawnIn = pass_;
    const TMat4 toWorld = parent_.FramesChildren() ? parent_.WorldTransform() : Mat4Identity;
    for (std::int32_t c = run.first; c < run.end; ++c) {
        TChunk& drawn = *chunks_[std::size_t(c)];
        if (!drawn.built) continue;
        if (cull) {
            TAabb box = drawn.box;
            AabbTransform(box, toWorld);
            if (BoxOutside(box.Min, box.Max, rci.Clip.Volume)) continue;
        }
        for (TChunk::TBatch& batch : drawn.batches) {
            const GLuint name = batch.list->GLName();
            batch.object->DrawInOwnState(rci, [name] { glCallList(name); });
        }
    }
}

} // namespace vantor
