#pragma once
// The two regular solids of fixed size centred on the origin (resized through Scale), and the
// routines that draw them; the dodecahedron routine also draws the node markers of line objects.

#include <array>

#include "math/VectorGeometry.h"
#include "scene/SceneObject.h"

namespace vantor {

inline constexpr const char* kGLPolyhedronUnit = "GLPolyhedron";

// Vertex and face tables; every face is counter-clockwise seen from outside.
extern const std::array<TVec3, 20> kDodecahedronVertices;
extern const std::array<std::array<int, 5>, 12> kDodecahedronFaces;
extern const std::array<TVec3, 12> kIcosahedronVertices;
extern const std::array<std::array<int, 3>, 20> kIcosahedronFaces;

// One begin/end pair per face with one flat normal each, into the current modelview frame with
// the current material; only the current normal changes.
void DrawDodecahedron();
void DrawIcosahedron();

class TGLDodecahedron : public TVantorObject {
public:
    VANTOR_CLASS(TGLDodecahedron)
    using TVantorObject::TVantorObject;
    void EmitGeometry(TRenderContextInfo& rci) override;
};

class TGLIcosahedron : public TVantorObject {
public:
    VANTOR_CLASS(TGLIcosahedron)
    using TVantorObject::TVantorObject;
    void EmitGeometry(TRenderContextInfo& rci) override;
};

} // namespace vantor
