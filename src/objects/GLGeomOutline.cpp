// The silhouette outline of the cylinder family, from a closed triangle shell of the solid.
#include "objects/GLGeomObjects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "objects/TriangleShell.h"

namespace vantor {

std::unique_ptr<TGLSilhouette> TGLCylinderBase::BuildOutline(const TOutlineRequest& request) {
    const int n = std::max(TessellationSteps(Slices()), 5);
    const float step = 2 * std::numbers::pi_v<float> / float(n);
    const float h = Height() * 0.5f, rb = BottomRadius(), rt = OutlineTopRadius();
    auto circle = [&](float r, float y, int k) {
        const float a = float(k % n) * step;
        // Counter-clockwise seen from +Y, so that every triangle below winds outwards.
        return TVec3{r * std::cos(a), y, -r * std::sin(a)};
    };
    const TVec3 cb{0, -h, 0}, ct{0, h, 0};
    TTriangleShell shell;
    for (int k = 0; k < n; ++k) {
        const TVec3 b0 = circle(rb, -h, k), b1 = circle(rb, -h, k + 1);
        const TVec3 t0 = circle(rt, h, k), t1 = circle(rt, h, k + 1);
        shell.Add(t0, b0, b1);
        shell.Add(t1, t0, b1);
        shell.Add(cb, b1, b0);
        shell.Add(t0, t1, ct);
    }
    return shell.Outline(request);
}

} // namespace vantor
