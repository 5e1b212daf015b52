/*
 * Holds the vertex and face tables of the two regular solids and draws them with flat shading.
 * DrawFaces takes each face's normal from its first three vertices and emits each face as a
 * separate primitive: dodecahedron pentagons as fans, icosahedron faces as triangles. Each solid's
 * EmitGeometry only calls its draw routine, and both classes are registered at static
 * initialisation.
 */
#include "objects/GLPolyhedron.h"

#include <GL/gl.h>

#include "platform/Properties.h"

namespace vantor {

namespace {
constexpr float A = 0.48541018f, B = 0.1854102f, C = 0.3f;
constexpr float P = 0.309017f, Q = 0.5f;
} // namespace

const std::array<TVec3, 20> kDodecahedronVertices{{
    {-A, 0, B}, {-A, 0, -B}, {A, 0, -B},  {A, 0, B},    {B, -A, 0},   {-B, -A, 0}, {-B, A, 0},
    {B, A, 0},  {0, B, -A},  {0, -B, -A}, {0, -B, A},   {0, B, A},    {-C, -C, C}, {-C, -C, -C},
    {C, -C, -C}, {C, -C, C}, {-C, C, C},  {-C, C, -C},  {C, C, -C},   {C, C, C},
}};

const std::array<std::array<int, 5>, 12> kDodecahedronFaces{{
    {0, 12, 10, 11, 16},
    {1, 17, 8, 9, 13},
    {2, 14, 9, 8, 18},
    {3, 19, 11, 10, 15},
    {4, 14, 2, 3, 15},
    {5, 12, 0, 1, 13},
    {6, 17, 1, 0, 16},
    {7, 19, 3, 2, 18},
    {8, 17, 6, 7, 18},
    {9, 14, 4, 5, 13},
    {10, 12, 5, 4, 15},
    {11, 19, 7, 6, 16},
}};

const std::array<TVec3, 12> kIcosahedronVertices{{
    {0, -P, -Q}, {0, -P, Q}, {0, P, -Q},  {0, P, Q},  {-Q, 0, -P}, {-Q, 0, P},
    {Q, 0, -P},  {Q, 0, P},  {-P, -Q, 0}, {-P, Q, 0}, {P, -Q, 0},  {P, Q, 0},
}};

const std::array<std::array<int, 3>, 20> kIcosahedronFaces{{
    {2, 9, 11}, {3, 11, 9}, {3, 5, 1},  {3, 1, 7},  {2, 6, 0},  {2, 0, 4},  {1, 8, 10},
    {0, 10, 8}, {9, 4, 5},  {8, 5, 4},  {11, 7, 6}, {10, 6, 7}, {3, 9, 5},  {3, 7, 11},
    {2, 4, 9},  {2, 11, 6}, {0, 8, 4},  {0, 6, 10}, {1, 5, 8},  {1, 10, 7},
}};

namespace {

// The template parameter is the number of vertices per face. The normal is the same for the whole
// face, so each face must be planar and wound consistently for the normal to point outward.
template <std::size_t N>
void DrawFaces(const TVec3* vertices, const std::array<int, N>* faces, std::size_t faceCount, GLenum mode) {
    for (std::size_t f = 0; f < faceCount; ++f) {
        const auto& face = faces[f];
        const TVec3 n = TriangleNormal(vertices[face[0]], vertices[face[1]], vertices[face[2]]);
        // The normal is set before glBegin and stays current for every vertex of the face.
        glNormal3f(n.x, n.y, n.z);
        glBegin(mode);
        for (int index : face) glVertex3fv(&vertices[index].x);
        glEnd();
    }
}

} // namespace

void DrawDodecahedron() {
    // A fan over five indices gives three triangles per pentagon, all sharing the face's first
    // vertex.
    DrawFaces(kDodecahedronVertices.data(), kDodecahedronFaces.data(), kDodecahedronFaces.size(), GL_TRIANGLE_FAN);
}

void DrawIcosahedron() {
    DrawFaces(kIcosahedronVertices.data(), kIcosahedronFaces.data(), kIcosahedronFaces.size(), GL_TRIANGLES);
}

void TGLDodecahedron::EmitGeometry(TRenderContextInfo&) { DrawDodecahedron(); }

void TGLIcosahedron::EmitGeometry(TRenderContextInfo&) { DrawIcosahedron(); }

const TClassInfo& TGLDodecahedron::StaticClass() {
    static const TClassInfo info = DefineClass<TGLDodecahedron, TVantorObject>("TGLDodecahedron");
    return info;
}

const TClassInfo& TGLIcosahedron::StaticClass() {
    static const TClassInfo info = DefineClass<TGLIcosahedron, TVantorObject>("TGLIcosahedron");
    return info;
}

namespace {
const TClassRegistration registrations[] = {
    TClassRegistration(TGLDodecahedron::StaticClass()),
    TClassRegistration(TGLIcosahedron::StaticClass()),
};
} // namespace

} // namespace vantor
