#pragma once
// Axis-aligned boxes and the six planes of a view volume with the culling tests against them.

#include "math/VectorGeometry.h"

namespace vantor {

struct TAabb {
    TVec3 Min, Max;
};

// Planes (a, b, c, d) with normals pointing into the volume.
struct TViewVolume {
    TVec4 Left, Top, Right, Bottom, Near, Far;
};

static_assert(sizeof(TAabb) == 24 && std::is_standard_layout_v<TAabb>);
static_assert(sizeof(TViewVolume) == 96 && std::is_standard_layout_v<TViewVolume>);

// The view volume of a combined modelview-projection matrix (modelview first), planes normalised.
TViewVolume FrustumFromMatrix(const TMat4& m);
// True when the sphere lies wholly outside at least one of the six planes.
bool SphereOutside(const TVec3& centre, float radius, const TViewVolume& volume);
// SphereOutside for the sphere around the box with the corners min and max.
bool BoxOutside(const TVec3& min, const TVec3& max, const TViewVolume& volume);

void AabbUnion(TAabb& box, const TAabb& other);
TAabb AabbFromExtents(const TVec3& halfExtents);
// The box around the eight mapped corners of the box.
void AabbTransform(TAabb& box, const TMat4& m);
void AabbScale(TAabb& box, const TVec3& s);
void AabbInclude(TAabb& box, const TVec3& p);

} // namespace vantor
