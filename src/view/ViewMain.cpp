// vantor-view: opens mesh files (any format the mesh file registry knows), or a scene described
// in the engine's own text form (view/SceneDescription.h), in a window.
//
//   vantor-view FILE...                      a window: left drag orbits, the wheel zooms,
//                                            "a" frames everything again
//   vantor-view SCENE                        the scene through its first camera: a left drag
//                                            orbits the camera's target, the wheel zooms
//   vantor-view ... --screenshot OUT.png     renders off-screen (through EGL when there is no X
//                                            display), prints what each file holds and its load
//                                            time, writes OUT.png and exits
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "materials/GLMaterialLibrary.h"
#include "mesh/GLBaseMesh.h"
#include "mesh/GLVectorFileObjects.h"
#include "objects/GLObjects.h"
#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/Label.h"
#include "scene/Light.h"
#include "scene/MemoryViewer.h"
#include "scene/Scene.h"
#include "view/LoadProgress.h"
#include "view/SceneDescription.h"
#include "viewer/GLX11Viewer.h"

using namespace vantor;

namespace {

struct TLoaded {
    std::string file;
    int meshes = 0, vertices = 0, triangles = 0;
    double seconds = 0;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Adds what the mesh holds to the counts.
void Count(const TGLBaseMesh& mesh, TLoaded& loaded) {
    const TMeshObjectList& list = mesh.Meshes();
    loaded.meshes += list.Count();
    for (int i = 0; i < list.Count(); ++i) {
        loaded.vertices += list.Items(i)->Vertices().Count();
        loaded.triangles += list.Items(i)->CountTriangles();
    }
}

// Reads a scene description with the owner; its first camera shows it. What its meshes hold is
// added to loaded.
TGLCamera* ReadScene(const std::string& file, TComponent* owner, TLoaded& loaded) {
    const auto start = std::chrono::steady_clock::now();
    TComponent* root = ReadSceneDescription(file, owner);
    TGLCamera* camera = FirstCamera(root);
    if (!camera) {
        delete root;
        throw Exception(file + ": the scene has no camera (a TGLCamera) to show it through");
    }
    loaded.file = file;
    loaded.seconds = SecondsSince(start);
    for (int i = 0; i < root->ComponentCount(); ++i)
        if (const auto* mesh = dynamic_cast<const TGLBaseMesh*>(root->Components(i))) Count(*mesh, loaded);
    return camera;
}

// The scene of the loaded files: every mesh under one dummy cube that scales and moves them into
// a sphere of radius 1 around the origin, where the camera looks.
class TViewScene {
public:
    explicit TViewScene(TComponent* owner) : owner_(owner) {
        scene_ = new TVantor(owner);
        camera_ = new TGLCamera(owner);
        scene_->CameraRoot()->AppendChild(camera_);
        auto* light = new TGLLightSource(owner);
        camera_->AppendChild(light);  // a head light
        root_ = new TGLDummyCube(owner);
        scene_->ObjectRoot()->AppendChild(root_);
        camera_->SetTargetObject(root_);
        Frame();
    }

    TGLCamera* Camera() const { return camera_; }

    // onProgress hears how far the file has come, where its format can tell.
    TLoaded Load(const std::string& file, const std::function<void(float)>& onProgress) {
        // One library per file, so that materials of the same name in two files stay apart. A
        // missing texture leaves its material untextured rather than refusing the model.
        auto* library = new TGLMaterialLibrary(owner_);
        auto* mesh = new TGLFreeForm(owner_);
        mesh->SetMaterialLibrary(library);
        mesh->SetIgnoreMissingTextures(true);
        root_->AppendChild(mesh);
        mesh->SetOnLoadProgress([&onProgress](TObject*, float fraction) { onProgress(fraction); });
        const auto start = std::chrono::steady_clock::now();
        try {
            mesh->LoadMeshFile(file);
            mesh->SetOnLoadProgress(nullptr);
        } catch (...) {
            delete mesh;
            delete library;
            throw;
        }
        TLoaded loaded{file};
        loaded.seconds = SecondsSince(start);
        Count(*mesh, loaded);
        meshes_.push_back(mesh);
        return loaded;
    }

    // Zoom All: every mesh fills the view, seen from the front, a little above.
    void Frame() {
        TVec3 lo{0, 0, 0}, hi{0, 0, 0};
        bool any = false;
        for (TGLFreeForm* mesh : meshes_) {
            if (mesh->Meshes().Count() == 0) continue;
            TVec3 a, b;
            mesh->MeshBounds(a, b);
            if (!std::isfinite(a.x + a.y + a.z + b.x + b.y + b.z)) continue;
            if (!any) {
                lo = a;
                hi = b;
                any = true;
            }
            lo = {std::fmin(lo.x, a.x), std::fmin(lo.y, a.y), std::fmin(lo.z, a.z)};
            hi = {std::fmax(hi.x, b.x), std::fmax(hi.y, b.y), std::fmax(hi.z, b.z)};
        }
        const TVec3 centre{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
        const float dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
        const float radius = std::sqrt(dx * dx + dy * dy + dz * dz) / 2;
        const float scale = radius > 0 ? 1 / radius : 1;
        root_->Scale()->SetAsDirection(scale, scale, scale);
        root_->Position()->SetAsPoint(-centre.x * scale, -centre.y * scale, -centre.z * scale);
        camera_->Position()->SetAsPoint(0, 1.2f, 3.5f);
        camera_->SetFocalLength(180);
    }

private:
    TComponent* owner_;
    TVantor* scene_;
    TGLCamera* camera_;
    TGLDummyCube* root_;
    std::vector<TGLFreeForm*> meshes_;
};

std::string Describe(const TLoaded& l) {
    char text[512];
    std::snprintf(text, sizeof text, "%s: %d meshes, %d vertices, %d triangles, loaded in %.3f s",
                  l.file.c_str(), l.meshes, l.vertices, l.triangles, l.seconds);
    return text;
}

// Loads every file, showing on standard error how far the slow ones have come; a file that
// fails is reported and skipped. Returns false when one failed.
bool LoadAll(TViewScene& scene, const std::vector<std::string>& files, std::vector<TLoaded>& loaded) {
    bool ok = true;
    const bool terminal = isatty(fileno(stderr)) != 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        char number[48];
        std::snprintf(number, sizeof number, "[%zu/%zu] ", i + 1, files.size());
        const std::string label = number;
        TLoadProgress progress(label + files[i], std::cerr, terminal);
        try {
            loaded.push_back(scene.Load(files[i], [&progress](float fraction) { progress.Update(fraction); }));
            progress.Finish(label + Describe(loaded.back()));
        } catch (const std::exception& e) {
            progress.Finish(label + files[i] + ": not loaded");
            std::fprintf(stderr, "vantor-view: %s\n", e.what());
            ok = false;
        }
    }
    scene.Frame();
    return ok;
}

// What the command line names, read with the owner: one scene description, seen through its
// camera, or mesh files in the view scene. loaded gets what each file holds; failed files are
// reported and passed over.
struct TShown {
    TGLCamera* camera = nullptr;
    std::vector<TLoaded> loaded;
    bool ok = true;
    bool scene = false;
};

TShown Open(TViewScene& view, const std::vector<std::string>& files, TComponent* owner) {
    TShown shown;
    if (files.size() == 1 && IsSceneDescription(files[0])) {
        shown.scene = true;
        shown.loaded.emplace_back();
        shown.camera = ReadScene(files[0], owner, shown.loaded.back());
        return shown;
    }
    for (const std::string& file : files)
        if (IsSceneDescription(file)) throw Exception(file + ": a scene description is shown alone");
    shown.ok = LoadAll(view, files, shown.loaded);
    shown.camera = view.Camera();
    return shown;
}

class TViewForm : public TForm {
public:
    explicit TViewForm(const std::vector<std::string>& files) : scene_(this) {
        SetCaption("vantor-view");
        SetBounds(80, 60, 960, 720);
        status_ = new TLabel(this);
        status_->SetParent(this);
        status_->SetAlign(alBottom);
        status_->SetHeight(22);
        const TShown shown = Open(scene_, files, this);
        camera_ = shown.camera;
        auto* viewer = new TVantorViewer(this);
        viewer->SetParent(this);
        viewer->SetAlign(alClient);
        viewer->SetCamera(camera_);
        viewer->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int x, int y) { last_ = {x, y}; };
        viewer->OnMouseMove = [this](TObject*, TShiftState shift, int x, int y) {
            if (shift.Contains(ssLeft))
                camera_->OrbitTarget(static_cast<float>(last_.Y - y), static_cast<float>(last_.X - x));
            last_ = {x, y};
        };
        OnMouseWheel = [this](TObject*, TShiftState, int delta, TPoint, bool& handled) {
            camera_->ScaleTargetDistance(std::pow(1.1f, delta / 120.0f));
            handled = true;
        };
        SetKeyPreview(true);
        if (!shown.scene)
            OnKeyPress = [this](TObject*, char32_t& key) {
                if (key == U'a') scene_.Frame();
            };
        viewer->Loaded();

        int triangles = 0;
        double seconds = 0;
        for (const TLoaded& l : shown.loaded) {
            triangles += l.triangles;
            seconds += l.seconds;
        }
        char text[160];
        if (shown.scene)
            std::snprintf(text, sizeof text, "  %s: %d triangles, loaded in %.3f s   (drag: orbit, wheel: zoom)",
                          files[0].c_str(), triangles, seconds);
        else
            std::snprintf(text, sizeof text, "  %zu of %zu files, %d triangles, loaded in %.3f s   (drag: orbit, wheel: zoom, a: zoom all)",
                          shown.loaded.size(), files.size(), triangles, seconds);
        status_->SetCaption(text);
    }

private:
    TViewScene scene_;
    TGLCamera* camera_ = nullptr;
    TLabel* status_;
    TPoint last_{0, 0};
};

int Screenshot(const std::vector<std::string>& files, const std::string& out) {
    TComponent owner(nullptr);
    TViewScene scene(&owner);
    const TShown shown = Open(scene, files, &owner);
    for (const TLoaded& l : shown.loaded) std::printf("%s\n", Describe(l).c_str());
    auto* viewer = new TGLMemoryViewer(&owner);
    viewer->SetWidth(800);
    viewer->SetHeight(600);
    viewer->SetCamera(shown.camera);
    viewer->Render();
    viewer->ReadFrame().SavePNG(out);
    delete viewer;  // its context goes while the meshes whose lists live in it still exist
    return shown.ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    std::string screenshot;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--screenshot" && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            files.clear();
            break;
        } else {
            files.emplace_back(arg);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s FILE... | SCENE [--screenshot OUT.png]\n", argv[0]);
        return 2;
    }
    try {
        if (!screenshot.empty()) return Screenshot(files, screenshot);
        Application().Initialize();
        Application().CreateForm<TViewForm>(files);
        Application().Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantor-view: %s\n", e.what());
        return 1;
    }
    return 0;
}
