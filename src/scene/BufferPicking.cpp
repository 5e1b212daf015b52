// Selection-buffer picking and the conversions between window and world of the scene buffer.
#include "scene/Buffer.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <vector>

#include "context/XOpenGL.h"
#include "math/Exceptions.h"
#include "scene/Scene.h"
#include "scene/ScopedValue.h"

namespace vantor {

namespace {

// The largest selection buffer a pass may ask for (entries); beyond it an overflow is an error
// rather than another doubling.
constexpr std::size_t kMaxSelectionEntries = std::size_t(1) << 28;

// Makes the context current until the returned guard goes.
auto CurrentContext(TGLContext& context) {
    context.MakeCurrent();
    return TScopeExit([&context] { context.ReleaseCurrent(); });
}

// Leaves selection mode when a pass ends, also by an exception, so that OpenGL never writes into
// a released selection buffer.
class TSelectionMode {
public:
    TSelectionMode() = default;
    ~TSelectionMode() {
        if (active_) glRenderMode(GL_RENDER);
    }
    TSelectionMode(const TSelectionMode&) = delete;
    TSelectionMode& operator=(const TSelectionMode&) = delete;
    void Enter() {
        glRenderMode(GL_SELECT);
        active_ = true;
    }
    GLint Leave() {
        active_ = false;
        return glRenderMode(GL_RENDER);
    }

private:
    bool active_ = false;
};

} // namespace

void TVantorBuffer::CollectHits(const TPickRect& rect, TGLPickList* list, int expectedObjects) {
    if (!camera_) return;
    if (rendering_) RaiseAssertion(kVantorUnit, "Already rendering");
    Assert(list != nullptr, kVantorUnit, "CollectHits needs a pick list");
    if (!context_) return;
    TScopedValue<bool> rendering(rendering_, true);
    auto current = CurrentContext(*context_);
    // A selection pass writes no pixels: without a colour buffer to draw to, its flush has no
    // picture to hand on (a single-buffered surface would otherwise go to the server again).
    GLint drawBuffer = GL_NONE;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    glDrawBuffer(GL_NONE);
    TScopeExit restoreDrawBuffer([drawBuffer] { glDrawBuffer(GLenum(drawBuffer)); });
    TScopedValue<TMat4> projection(projection_);
    TexCoordDispatch.MapTexCoordsNull();
    model_view_stack_.clear();
    SetupProjectionAndView(viewport_, render_dpi_, &rect);
    std::size_t c = std::size_t(std::max(expectedObjects, 8));
    std::vector<GLuint> buffer;
    GLint hits = 0;
    do {
        c *= 2;
        if (4 * c > kMaxSelectionEntries) RaiseAssertion(kVantorUnit, "Selection buffer overflow");
        buffer.assign(4 * c + 128 / sizeof(GLuint), 0);
        TSelectionMode mode;
        glSelectBuffer(GLsizei(4 * c), buffer.data());
        mode.Enter();
        glInitNames();
        glPushName(0);
        render_dpi_ = 96;
        if (TVantor* scene = camera_->Scene())
            scene->RenderTree(*this, viewport_.Width, viewport_.Height, rpPick, nullptr);
        glFlush();
        hits = mode.Leave();
    } while (hits < 0);
    list->Clear();
    list->SetCapacity(hits);
    DecodeSelectionBuffer(std::span<const std::uint32_t>(buffer.data(), 4 * c), hits, *list);
}

std::unique_ptr<TGLPickList> TVantorBuffer::HitListAt(const TPickRect& rect, int expectedObjects) {
    auto list = std::make_unique<TGLPickList>(pkMinDepth);
    CollectHits(rect, list.get(), expectedObjects);
    return list;
}

TGLBaseSceneObject* TVantorBuffer::ObjectAtPoint(int x, int y) {
    const auto list = HitListAt({x - 1, y - 1, x + 1, y + 1}, 64);
    return list->Count() > 0 ? list->Hit(0) : nullptr;
}

TVec3 TVantorBuffer::WindowToWorld(const TVec3& p) const {
    if (!camera_) return p;
    GLdouble model[16], proj[16];
    std::copy(view_.data(), view_.data() + 16, model);
    std::copy(projection_.data(), projection_.data() + 16, proj);
    const GLint viewport[4] = {viewport_.Left, viewport_.Top, viewport_.Width, viewport_.Height};
    GLdouble x = p.x, y = p.y, z = p.z;
    gluUnProject(p.x, p.y, p.z, model, proj, viewport, &x, &y, &z);
    return {float(x), float(y), float(z)};
}

TVec4 TVantorBuffer::WindowToWorldPoint(const TVec3& p) const { return Vec4AsPoint(WindowToWorld(p)); }

TVec4 TVantorBuffer::WindowToRay(const TVec3& p) const {
    return Vec4AsDirection(Vec4Diff(WindowToWorldPoint(p), camera_world_position_));
}

bool TVantorBuffer::WindowRayHitsPlane(const TVec3& p, const TVec4& planePoint,
                                       const TVec4& planeNormal, TVec4& point) const {
    if (!camera_) return false;
    const bool hit = RayPlaneHit(camera_world_position_, WindowToRay(p), planePoint, planeNormal, &point);
    point.w = 1;
    return hit;
}

bool TVantorBuffer::WindowToZPlane(const TVec3& p, TVec4& point, float z) const {
    const bool hit = WindowRayHitsPlane(p, {0, 0, z, 0}, {0, 0, 1, 0}, point);
    point.w = 0;
    return hit;
}

} // namespace vantor
