// Loads a mesh file (any format the mesh file registry knows) into a free form and prints what
// it holds; no window.
//   load_mesh FILE
#include <cstdio>
#include <exception>

#include "mesh/GLBaseMesh.h"
#include "mesh/GLVectorFileObjects.h"
#include "scene/Scene.h"

using namespace vantor;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    try {
        TComponent owner(nullptr);
        auto* scene = new TVantor(&owner);
        auto* mesh = new TGLFreeForm(&owner);
        scene->ObjectRoot()->AppendChild(mesh);
        mesh->LoadMeshFile(argv[1]);
        int vertices = 0, triangles = 0;
        const TMeshObjectList& meshes = mesh->Meshes();
        for (int i = 0; i < meshes.Count(); ++i) {
            vertices += meshes.Items(i)->Vertices().Count();
            triangles += meshes.Items(i)->CountTriangles();
        }
        std::printf("%s: %d meshes, %d vertices, %d triangles\n", argv[1], meshes.Count(), vertices,
                    triangles);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "load_mesh: %s\n", e.what());
        return 1;
    }
    return 0;
}
