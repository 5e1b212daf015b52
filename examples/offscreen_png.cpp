// Builds a scene of a few primitives, renders it off-screen (no window) and writes a PNG.
//   offscreen_png OUT.png
#include <cstdio>
#include <exception>

#include "materials/GLMaterial.h"
#include "objects/GLGeomObjects.h"
#include "objects/GLObjects.h"
#include "scene/Light.h"
#include "scene/MemoryViewer.h"
#include "scene/Scene.h"

using namespace vantor;

// Sets the front diffuse colour only when the object's material is a TGLMaterial; for any other
// material the dynamic_cast yields null and the object keeps its colour.
static void Paint(TVantorObject* object, TVec4 colour) {
    if (auto* material = dynamic_cast<TGLMaterial*>(object->Material()))
        material->FrontProperties()->Diffuse()->SetColorVector(colour);
}

int main(int argc, char** argv) {
    // Exit code 2 means wrong usage, 1 means an exception was thrown while building, rendering or
    // saving.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 2;
    }
    try {
        TComponent owner(nullptr);  // frees everything below when main returns
        auto* scene = new TVantor(&owner);
        auto* camera = new TGLCamera(&owner);
        scene->CameraRoot()->AppendChild(camera);
        camera->Position()->SetAsPoint(3, 2, 4);
        auto* light = new TGLLightSource(&owner);
        scene->ObjectRoot()->AppendChild(light);
        light->Position()->SetAsPoint(5, 5, 5);

        // An invisible aim point: SetTargetObject keeps the camera turned towards it, so the
        // camera's own orientation is never set by hand.
        auto* target = new TGLDummyCube(&owner);
        scene->ObjectRoot()->AppendChild(target);
        camera->SetTargetObject(target);
        auto* cube = new TGLCube(&owner);
        scene->ObjectRoot()->AppendChild(cube);
        cube->Position()->SetAsPoint(-1, 0, 0);
        Paint(cube, {0.9f, 0.3f, 0.2f, 1});
        auto* sphere = new TGLSphere(&owner);
        scene->ObjectRoot()->AppendChild(sphere);
        sphere->Position()->SetAsPoint(1, 0, 0);
        sphere->SetRadius(0.6f);
        Paint(sphere, {0.2f, 0.5f, 0.9f, 1});

        auto* viewer = new TGLMemoryViewer(&owner);
        viewer->SetWidth(320);
        viewer->SetHeight(240);
        viewer->SetCamera(camera);
        // The frame must be drawn before ReadFrame so that the PNG holds this scene rather than an
        // empty buffer.
        viewer->Render();
        viewer->ReadFrame().SavePNG(argv[1]);
        delete viewer;  // its context goes while the objects whose lists live in it still exist
        std::printf("%s\n", argv[1]);
    } catch (const std::exception& e) {
        // Any std::exception from the scene, the render or SavePNG ends up here, and the owner
        // still frees what was built.
        std::fprintf(stderr, "offscreen_png: %s\n", e.what());
        return 1;
    }
    return 0;
}
