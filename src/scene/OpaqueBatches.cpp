// Batches of opaque runs: one display list per stretch of one material and one shape.
#include "scene/OpaqueBatches.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "context/GLContext.h"
#include "scene/RenderContextInfo.h"
#include "scene/ScopedValue.h"
#include "scene/SceneObject.h"

namespace vantor {

namespace {

// Frames a run is drawn object by object, unchanged, before its batches are compiled: compiling
// costs more than such a frame, so runs that change all the time never pay for it.
constexpr int kStillFrames = 2;
// Runs kept per buffer, and the fewest objects worth a batch.
constexpr std::size_t kKept = 4;
constexpr std::size_t kBatchFrom = 2;

// Whether the list can be called in the active context.
bool Callable(const TGLListHandle& list) {
    TGLContext* owner = list.OwnerContext();
    TGLContext* active = ActiveGLContext();
    if (list.GLName() == 0 || owner == nullptr || active == nullptr) return false;
    const auto& group = active->ShareGroup();
    return owner == active || std::find(group.begin(), group.end(), owner) != group.end();
}

} // namespace

struct TOpaqueBatches::TKept {
    struct TBatch {
        TGLBaseSceneObject* object;  // the first of the stretch: the batch draws in its state
        std::unique_ptr<TGLListHandle> list;
    };
    std::vector<TRunEntry> entries;
    std::uint64_t epoch = 0;
    int stillFrames = 0;
    std::uint32_t routing = 0;
    bool unbatchable = false;
    std::vector<TBatch> batches;
};

TOpaqueBatches::TOpaqueBatches() = default;
TOpaqueBatches::~TOpaqueBatches() = default;

bool TOpaqueBatches::Draw(const std::vector<TRunEntry>& entries, std::uint32_t routing, TRenderContextInfo& rci) {
    if (entries.size() < kBatchFrom) return false;
    const std::uint64_t epoch = TGLBaseSceneObject::BoundsEpoch();
    auto it = std::find_if(kept_.begin(), kept_.end(), [&](const std::unique_ptr<TKept>& k) {
        return k->entries.size() == entries.size() &&
               std::memcmp(k->entries.data(), entries.data(), entries.size() * sizeof(TRunEntry)) == 0;
    });
    if (it == kept_.end()) {
        if (kept_.size() == kKept) kept_.pop_back();
        auto kept = std::make_unique<TKept>();
        kept->entries = entries;
        kept->epoch = epoch;
        kept_.insert(kept_.begin(), std::move(kept));
        return false;
    }
    std::rotate(kept_.begin(), it, it + 1);
    TKept& kept = *kept_.front();
    // The objects themselves may have changed in ways the entries do not show (a turn that keeps
    // the box, another shape of the same size) or been freed: any change drops the batches.
    if (kept.epoch != epoch) {
        kept.epoch = epoch;
        kept.stillFrames = 0;
        kept.unbatchable = false;
        kept.batches.clear();
        return false;
    }
    if (kept.stillFrames < kStillFrames) ++kept.stillFrames;
    if (kept.stillFrames < kStillFrames || kept.unbatchable || routing == 0) return false;
    GLint mode = 0, compiling = 0;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    glGetIntegerv(GL_LIST_INDEX, &compiling);
    if (mode != GL_RENDER || compiling != 0) return false;
    if (!kept.batches.empty() && (kept.routing != routing || !Callable(*kept.batches.front().list)))
        kept.batches.clear();
    if (kept.batches.empty() && !Build(kept, routing)) {
        kept.batches.clear();
        kept.unbatchable = true;
        return false;
    }
    for (TKept::TBatch& batch : kept.batches) {
        const GLuint name = batch.list->GLName();
        batch.object->DrawInOwnState(rci, [name] { glCallList(name); });
    }
    return true;
}

bool TOpaqueBatches::Build(TKept& kept, std::uint32_t routing) {
    const std::vector<TRunEntry>& entries = kept.entries;
    std::vector<TShapeCorner> shape, corners;
    std::size_t begin = 0;
    while (begin < entries.size()) {
        TGLBaseSceneObject* first = entries[begin].object;
        TSharedListKey key, other;
        if (!first->SharedListKey(key) || !first->SharedQuads(shape)) return false;
        // The stretch: the objects after the first with its material state and its shape.
        std::size_t end = begin + 1;
        while (end < entries.size() && entries[end].key == entries[begin].key &&
               entries[end].object->SharedListKey(other) && other == key)
            ++end;
        corners.clear();
        corners.reserve((end - begin) * shape.size());
        for (std::size_t i = begin; i < end; ++i) {
            const TMat4& local = entries[i].object->LocalTransform();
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
        TKept::TBatch batch{first, std::make_unique<TGLListHandle>()};
        batch.list->AllocateName();
        if (batch.list->GLName() == 0) return false;
        glNewList(batch.list->GLName(), GL_COMPILE);
        {
            TScopeExit endList([] { glEndList(); });
            EmitQuads(corners);
            // Leaves the current normal where drawing the last object leaves it.
            if (!shape.empty()) glNormal3fv(&shape.back().Normal.x);
        }
        kept.batches.push_back(std::move(batch));
        begin = end;
    }
    kept.routing = routing;
    return true;
}

} // namespace vantor
