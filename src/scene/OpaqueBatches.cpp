// Batches of opaque runs: one display list per stretch of one material and one shape.
#include "scene/OpaqueBatches.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "context/GLContext.h"
#include "context/XOpenGL.h"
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

// What decides which faces OpenGL culls when a run is drawn: the parent's model-view times the
// projection, the centre of projection worked out from it, and the winding in the window that is
// culled (+1 counter-clockwise, -1 clockwise, 0 none).
struct TCulling {
    TMat4 clip;
    TVec4 eye;
    int culledWinding;

    // Member by member: the struct has padding, which a byte comparison would read.
    bool operator==(const TCulling& other) const {
        return std::memcmp(clip.data(), other.clip.data(), sizeof(TMat4)) == 0 &&
               std::memcmp(&eye, &other.eye, sizeof eye) == 0 && culledWinding == other.culledWinding;
    }
};

// Whether the list can be called in the active context.
bool Callable(const TGLListHandle& list) {
    TGLContext* owner = list.OwnerContext();
    TGLContext* active = ActiveGLContext();
    if (list.GLName() == 0 || owner == nullptr || active == nullptr) return false;
    const auto& group = active->ShareGroup();
    return owner == active || std::find(group.begin(), group.end(), owner) != group.end();
}

// The 3x3 determinant of three rows.
double Det3(const double a[3], const double b[3], const double c[3]) {
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
}

// The winding OpenGL sees in the window for the triangle p0 p1 p2 of points in the frame of clip
// (the model-view times the projection): +1 counter-clockwise, -1 clockwise. It is the sign of the
// determinant of the x, y and w of the three clip points, for the part of the triangle's plane
// in front of the eye as for the triangle itself. 0 where the plane passes the eye within about
// 0.06 degrees, where rounding may decide either way.
int WindowWinding(const TVec3& p0, const TVec3& p1, const TVec3& p2, const TCulling& culling) {
    double rows[3][3];
    const TVec3* points[3] = {&p0, &p1, &p2};
    for (int i = 0; i < 3; ++i) {
        const TVec3& p = *points[i];
        const int columns[3] = {0, 1, 3};
        for (int j = 0; j < 3; ++j) {
            const int c = columns[j];
            rows[i][j] = double(p.x) * culling.clip(0, c) + double(p.y) * culling.clip(1, c) +
                         double(p.z) * culling.clip(2, c) + culling.clip(3, c);
        }
    }
    // How squarely the plane faces the eye (a point, or a direction for a parallel projection).
    const double e[3] = {p1.x - double(p0.x), p1.y - double(p0.y), p1.z - double(p0.z)};
    const double f[3] = {p2.x - double(p0.x), p2.y - double(p0.y), p2.z - double(p0.z)};
    const double n[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
    const TVec4& eye = culling.eye;
    const double d[3] = {eye.x - double(eye.w) * p0.x, eye.y - double(eye.w) * p0.y, eye.z - double(eye.w) * p0.z};
    const double nd = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
    const double lengths = std::sqrt((n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) * (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
    if (!(std::fabs(nd) > 1e-3 * lengths)) return 0;
    const double det = Det3(rows[0], rows[1], rows[2]);
    return det > 0 ? 1 : det < 0 ? -1 : 0;
}

// What OpenGL culls the run's faces by, now.
TCulling CurrentCulling() {
    TCulling culling{};
    TMat4 modelView, projection;
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView.data());
    glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
    culling.clip = Mat4Mul(modelView, projection);
    GLint face = 0, front = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &face);
    glGetIntegerv(GL_FRONT_FACE, &front);
    const int frontWinding = front == GL_CW ? -1 : 1;
    culling.culledWinding = face == GL_BACK ? -frontWinding : face == GL_FRONT ? frontWinding : 0;
    // The centre of projection: the point (or direction) whose clip x, y and w are 0, orthogonal
    // to those three columns (their cross product in four dimensions).
    double columns[3][4];
    const int used[3] = {0, 1, 3};
    for (int j = 0; j < 3; ++j)
        for (int r = 0; r < 4; ++r) columns[j][r] = culling.clip(r, used[j]);
    double eye[4];
    for (int k = 0; k < 4; ++k) {
        double minor[3][3];
        for (int j = 0; j < 3; ++j)
            for (int r = 0, m = 0; r < 4; ++r)
                if (r != k) minor[j][m++] = columns[j][r];
        eye[k] = (k % 2 ? -1 : 1) * Det3(minor[0], minor[1], minor[2]);
    }
    culling.eye = {float(eye[0]), float(eye[1]), float(eye[2]), float(eye[3])};
    return culling;
}

} // namespace

struct TOpaqueBatches::TKept {
    struct TBatch {
        TGLBaseSceneObject* object;  // the first of the stretch: the batch draws in its state
        std::unique_ptr<TGLListHandle> list;
    };
    std::vector<TRunEntry> entries;
    TCulling culling{};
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
    const TCulling culling = CurrentCulling();
    // Batches kept from before a change can never be drawn again: they go at once.
    for (const std::unique_ptr<TKept>& k : kept_)
        if (k->epoch != epoch) k->batches.clear();
    auto it = std::find_if(kept_.begin(), kept_.end(), [&](const std::unique_ptr<TKept>& k) {
        return k->entries.size() == entries.size() &&
               std::memcmp(k->entries.data(), entries.data(), entries.size() * sizeof(TRunEntry)) == 0;
    });
    if (it == kept_.end()) {
        if (kept_.size() == kKept) kept_.pop_back();
        auto kept = std::make_unique<TKept>();
        kept->entries = entries;
        kept->culling = culling;
        kept->epoch = epoch;
        kept_.insert(kept_.begin(), std::move(kept));
        return false;
    }
    std::rotate(kept_.begin(), it, it + 1);
    TKept& kept = *kept_.front();
    // The objects themselves may have changed in ways the entries do not show (a turn that keeps
    // the box, another shape of the same size) or been freed: any change drops the batches, and
    // so does another view, which turns other faces away.
    if (kept.epoch != epoch || !(kept.culling == culling)) {
        kept.epoch = epoch;
        kept.culling = culling;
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
            for (std::size_t q = 0; q + 4 <= shape.size(); q += 4) {
                TShapeCorner quad[4];
                for (int k = 0; k < 4; ++k) {
                    const TShapeCorner& c = shape[q + std::size_t(k)];
                    const TVec4 n = Vec4MulMat({c.Normal.x, c.Normal.y, c.Normal.z, 0}, normals);
                    quad[k] = {c.S, c.T, {n.x, n.y, n.z}, Vec3MulMatPoint(c.Position, local)};
                }
                // Quads that OpenGL would cull are left out.
                if (kept.culling.culledWinding != 0 &&
                    WindowWinding(quad[0].Position, quad[1].Position, quad[2].Position, kept.culling) ==
                        kept.culling.culledWinding)
                    continue;
                corners.insert(corners.end(), quad, quad + 4);
            }
        }
        TKept::TBatch batch{first, std::make_unique<TGLListHandle>()};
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
        kept.batches.push_back(std::move(batch));
        begin = end;
    }
    kept.routing = routing;
    return true;
}

} // namespace vantor
