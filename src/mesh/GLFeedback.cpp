#include "mesh/GLFeedback.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>

#include "context/GLState.h"
#include "math/Exceptions.h"
#include "mesh/MeshUtils.h"
#include "platform/Properties.h"
#include "scene/Buffer.h"
#include "scene/RenderContextInfo.h"

namespace vantor {

namespace {

// Count n for a list whose items up to n were written into its reserved storage.
void TakeWritten(TBaseList& list, int n) {
    const TBaseListOptions options = list.Options();
    list.SetOptions({});
    list.SetCount(n);
    list.SetOptions(options);
}

// A value outside the enumeration captures and parses as fm3DColorTexture.
TFeedbackMode Effective(TFeedbackMode mode) { return mode <= fm4DColorTexture ? mode : fm3DColorTexture; }

GLenum FeedbackType(TFeedbackMode mode) {
    switch (Effective(mode)) {
    case fm2D: return GL_2D;
    case fm3D: return GL_3D;
    case fm3DColor: return GL_3D_COLOR;
    case fm4DColorTexture: return GL_4D_COLOR_TEXTURE;
    default: return GL_3D_COLOR_TEXTURE;
    }
}

// How far from the world origin the object and its subtree reach.
float SubtreeExtent(TGLBaseSceneObject& object) {
    const TVec4 sphere = object.WorldBoundingSphere();
    float extent = Vec3Length({sphere.x, sphere.y, sphere.z}) + sphere.w;
    for (int i = 0; i < object.ChildCount(); ++i) extent = std::max(extent, SubtreeExtent(*object.Child(i)));
    return extent;
}

// After a glPopAttrib, brings the cache's record of the capabilities back to what OpenGL has
// again: the record from before the push.
void ReturnCapabilities(TGLStateCache* states, TGLCapabilities before) {
    if (states == nullptr || states->EnabledCaps() == before) return;
    for (int i = 0; i < kCapabilityCount; ++i) {
        const auto cap = static_cast<TGLCapability>(i);
        if (states->EnabledCaps().Contains(cap) == before.Contains(cap)) continue;
        if (before.Contains(cap))
            states->EnableCap(cap);
        else
            states->DisableCap(cap);
    }
}

} // namespace

const TClassInfo& TGLFeedback::StaticClass() {
    using F = TGLFeedback;
    static const TClassInfo info = DefineClass<F, TGLBaseSceneObject>("TGLFeedback", [](TClassBuilder<F>& b) {
        b.Integer("MaxBufferSize", &F::MaxBufferSize, &F::SetMaxBufferSize).Default(1048576);
        b.Boolean("Active", &F::Active, &F::SetActive).Default(false);
        b.Enumeration("Mode", &F::Mode, &F::SetMode).Default(fm3DColorTexture);
        b.Boolean("Visible", &F::Visible, &F::SetVisible).Default(true);
    });
    return info;
}

static TClassRegistration registration(TGLFeedback::StaticClass());

TGLFeedback::TGLFeedback(TComponent* owner)
    : TGLBaseSceneObject(owner), feedback_buffer_(std::make_unique<TSingleList>()) {
    feedback_buffer_->SetCapacity(static_cast<int>(max_buffer_size_ / 4));
}

TGLFeedback::~TGLFeedback() = default;

void TGLFeedback::SetMaxBufferSize(std::uint32_t value) {
    if (value > kMaxFeedbackBufferSize)
        throw EAssertionFailed("MaxBufferSize " + std::to_string(value) + " above " +
                                   std::to_string(kMaxFeedbackBufferSize) + " bytes",
                               kGLFeedbackUnit);
    if (value == max_buffer_size_) return;
    max_buffer_size_ = value;
    buffered_ = false;
    feedback_buffer_->SetCount(0);
    feedback_buffer_->SetCapacity(static_cast<int>(value / 4));
}

void TGLFeedback::SetMode(TFeedbackMode value) {
    if (value == mode_) return;
    mode_ = value;
    buffered_ = false;
    feedback_buffer_->SetCount(0);
}

void TGLFeedback::Assign(const TPersistent* source) {
    if (const auto* other = dynamic_cast<const TGLFeedback*>(source)) {
        SetMaxBufferSize(other->max_buffer_size_);
        SetActive(other->active_);
        SetMode(other->mode_);
    }
    TGLBaseSceneObject::Assign(source);
}

void TGLFeedback::DrawSelfAndChildren(TRenderContextInfo& rci, bool, bool drawChildren) {
    feedback_buffer_->SetCount(0);
    bool capture = drawChildren && active_ && !ComponentState().Contains(csDesigning);
    if (capture) {
        // Inside a pick or another capture, switching the render mode would end that pass.
        GLint renderMode = GL_RENDER;
        glGetIntegerv(GL_RENDER_MODE, &renderMode);
        capture = renderMode == GL_RENDER;
    }
    if (!capture) {
        buffered_ = false;
        if (drawChildren) DrawAllChildren(rci);
        return;
    }
    Capture(rci);
}

void TGLFeedback::Capture(TRenderContextInfo& rci) {
    capture_scale_ = 1;
    for (int i = 0; i < ChildCount(); ++i) {
        const float extent = SubtreeExtent(*Child(i));
        if (extent > capture_scale_) capture_scale_ = extent + 1e-5f;
    }
    const int size = static_cast<int>(max_buffer_size_ / 4);
    feedback_buffer_->SetCount(size);
    glFeedbackBuffer(size, FeedbackType(mode_), feedback_buffer_->List());

    const TGLCapabilities cachedCaps = rci.States ? rci.States->EnabledCaps() : TGLCapabilities{};
    glPushAttrib(GL_ENABLE_BIT | GL_VIEWPORT_BIT);
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const float s = 1 / capture_scale_;
    glScalef(s, s, s);
    glViewport(-1, -1, 2, 2);

    // The buffer's record of the model-view matrix follows the capture's: what is culled against
    // the camera's view (objects out of it) is not left out of the capture.
    TVantorBuffer* buffer = rci.BufferRef;
    if (buffer) {
        TMat4 captured;
        glGetFloatv(GL_MODELVIEW_MATRIX, captured.data());
        buffer->PushModelView(captured);
    }
    glRenderMode(GL_FEEDBACK);
    std::exception_ptr failure;
    try {
        DrawAllChildren(rci);
    } catch (...) {
        failure = std::current_exception();
    }
    if (buffer) buffer->PopModelView();
    // A negative count means the children produced more than the buffer holds: nothing usable.
    const GLint count = glRenderMode(GL_RENDER);
    feedback_buffer_->SetCount(std::max(count, 0));

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    ReturnCapabilities(rci.States, cachedCaps);
    buffered_ = feedback_buffer_->Count() > 0;

    // The frame shows the children as well.
    DrawAllChildren(rci);
    if (failure) std::rethrow_exception(failure);
}

void TGLFeedback::CaptureToMesh(TAffineVectorList* vertices, TAffineVectorList* normals,
                                TAffineVectorList* texCoords, TIntegerList* vertexIndices) const {
    const TFeedbackMode mode = Effective(mode_);
    Assert(mode != fm2D, kGLFeedbackUnit, "Cannot build mesh from fm2D feedback mode.");
    const bool color = mode == fm3DColor || mode == fm3DColorTexture || mode == fm4DColorTexture;
    const bool texture = mode == fm3DColorTexture || mode == fm4DColorTexture;
    const int position = mode == fm4DColorTexture ? 4 : 3;
    const int perVertex = position + (color ? 4 : 0) + (texture ? 4 : 0);

    // Positions, indices and texture coordinates go straight into the lists given, and
    // bit-identical positions are merged as they are read (the same result as merging and then
    // compacting the whole capture, with a fraction of the memory at a million triangles).
    TAffineVectorList ownPositions;
    TAffineVectorList& positions = vertices != nullptr ? *vertices : ownPositions;
    TAffineVectorList* texPoints = texture && texCoords != nullptr ? texCoords : nullptr;
    const float* value = feedback_buffer_->List();
    const int count = feedback_buffer_->Count();
    const int most = count / (3 * perVertex + 2) * 3;  // captured vertices at the most
    // The lists are reserved for every vertex the buffer can hold; items are written straight
    // into that storage and the counts set at the end.
    for (TBaseList* list : std::initializer_list<TBaseList*>{&positions, texPoints, vertexIndices}) {
        if (list == nullptr) continue;
        list->Clear();
        list->EnsureCapacity(most);
        AdviseHugePages(*list);
    }
    TVec3* const outPositions = positions.List();
    TVec3* const outTexPoints = texPoints != nullptr ? texPoints->List() : nullptr;
    std::int32_t* const outIndices = vertexIndices != nullptr ? vertexIndices->List() : nullptr;
    int positionCount = 0, vertexCount = 0;

    TVertexIndexTable merged(vertexIndices != nullptr ? most / 6 : 0);
    auto positionOf = [outPositions](int j) -> const TVec3& { return outPositions[j]; };
    auto anyOf = [](int) { return true; };
    // Vertices wait a few places in a ring between hashing (which starts fetching their slot of
    // the table) and their lookup, always in the order they were read.
    constexpr std::size_t kAhead = 32;
    struct TPending {
        TVec3 p;
        std::uint64_t hash;
    } pending[kAhead];
    std::size_t read = 0, mergedCount = 0;
    auto merge = [&](const TPending& v) {
        const int index = merged.FindOrAdd(v.p, v.hash, positionCount, anyOf, positionOf);
        if (index == positionCount) outPositions[positionCount++] = v.p;
        outIndices[mergedCount++] = index;
    };
    const float scale = capture_scale_;
    int i = 0;
    while (i < count - 1) {
        if (value[i] != static_cast<float>(GL_POLYGON_TOKEN)) {
            ++i;
            continue;
        }
        const int n = RoundToInt(value[i + 1]);
        if (n != 3) {
            const std::int64_t next = std::int64_t{i} + 2 + std::int64_t{std::max(n, 0)} * perVertex;
            i = static_cast<int>(std::min<std::int64_t>(next, count));
            continue;
        }
        i += 2;
        if (count - i < 3 * perVertex) break;
        for (int k = 0; k < 3; ++k, ++vertexCount) {
            const TVec3 p{value[i] * scale, value[i + 1] * scale, (2 * value[i + 2] - 1) * scale};
            i += position + (color ? 4 : 0);
            if (texture) {
                if (outTexPoints != nullptr) outTexPoints[vertexCount] = {value[i], value[i + 1], value[i + 2]};
                i += 4;
            }
            if (outIndices == nullptr) {
                outPositions[positionCount++] = p;
                continue;
            }
            TPending& next = pending[read % kAhead];
            if (read >= kAhead) merge(next);
            next = {p, TVertexIndexTable::Hash(p)};
            merged.Prefetch(next.hash);
            ++read;
        }
    }
    for (std::size_t k = read > kAhead ? read - kAhead : 0; k < read; ++k) merge(pending[k % kAhead]);
    TakeWritten(positions, positionCount);
    if (texPoints != nullptr) TakeWritten(*texPoints, vertexCount);
    if (vertexIndices != nullptr) TakeWritten(*vertexIndices, vertexCount);

    if (normals == nullptr) return;
    if (vertexIndices != nullptr) {
        AverageNormals(positions, *vertexIndices, *normals);
    } else {
        TIntegerList series;
        series.AddSeries(0, 1, positions.Count());
        AverageNormals(positions, series, *normals);
    }
}

} // namespace vantor
