// The filled node polygon.
#include "objects/GLGeomObjects.h"

namespace vantor {

void TGLPolygon::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLPolygon*>(source)) parts_ = other->parts_;
    TGLPolygonBase::Assign(source);
}

void TGLPolygon::EmitGeometry(TRenderContextInfo&) {
    const TGLNodes& nodes = *Nodes();
    if (nodes.Count() < 2) return;
    TVec3 n = nodes.PlaneNormal();
    // Coincident or collinear first nodes give no plane (a zero or not-a-number normal): it is
    // then left out.
    const bool hasNormal = Vec3LengthSq(n) > 0;
    const int division = SplineMode() != lsmLines ? Division() : 1;
    if (parts_.Contains(ppTop)) nodes.DrawTessellatedPolygon(true, hasNormal ? &n : nullptr, division, false);
    if (parts_.Contains(ppBottom)) {
        n = Vec3Negated(n);
        nodes.DrawTessellatedPolygon(true, hasNormal ? &n : nullptr, division, true);
    }
}

} // namespace vantor
