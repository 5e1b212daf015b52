// Frames and picks of one scene drawn three ways in one process: by Vantor (a memory viewer over
// a grid of lit cubes in 4 colours), by OpenSceneGraph (one shared cube geometry under one
// transform per cube and 4 shared material state sets, its default culling, its own pbuffer) and
// by a raw loop (one display list per cube, push/multiply/pop, glMaterial when the colour
// changes). Each is timed with four kinds of change between frames: nothing; one cube turns a
// degree; every hundredth cube turns a degree; the camera slides (the changes go back and forth
// between two states, made through each one's own interface). The repetitions of all benchmarks
// are interleaved; the summary prints the median time of each with its spread, the ratios of the
// medians, and checks that the pictures agree in every kind (RMSE of Vantor against
// OpenSceneGraph under 1 %) and that both pick the same cube at the same pixel.
//
// Run under Xvfb: xvfb-run -a build/release/bench/bench_frames_vs_osg
// The software rasteriser draws on the calling thread (LP_NUM_THREADS=0) unless the environment
// sets LP_NUM_THREADS or --lp_threads is given, which leaves Mesa's default rasteriser threads.

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <osg/CullFace>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/LightModel>
#include <osg/LightSource>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osgUtil/LineSegmentIntersector>
#include <osgViewer/Viewer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "materials/GLMaterial.h"
#include "objects/GLObjects.h"
#include "scene/GLColor.h"
#include "scene/Light.h"
#include "scene/RGBAImage.h"
#include "scene/MemoryViewer.h"
#include "scene/Scene.h"

namespace {

using namespace vantor;

constexpr int kSize = 256;        // frame width and height in pixels
constexpr int kSizes[] = {1000, 10000, 100000};
constexpr float kCubeSize = 0.6f;
constexpr int kFramedCubes = 100; // the camera frames at most this many cubes across
constexpr TVec4 kColors[4] = {
    {0.55f, 0.47f, 0.14f, 1}, {0.2f, 0.5f, 0.8f, 1}, {0.9f, 0.2f, 0.2f, 1}, {0.3f, 0.8f, 0.3f, 1}};
constexpr TVec4 kLightPosition{5, 1, 40, 1};
// The pixel picked (window pixels, y downwards): the centre of the middle cube.
constexpr int kPickX = kSize / 2, kPickY = kSize / 2;
constexpr int kPickSizes[] = {1000, 10000};

// What changes between two frames.
enum TChangeKind { kNothing, kOneTurns, kHundredthTurn, kCameraSlides, kKinds };
constexpr const char* kKindNames[kKinds] = {"nothing", "one turns", "1 % turn", "camera slides"};
constexpr float kSlide = 0.5f;  // how far the camera slides, in cube spacings
constexpr int kWarmUpFrames = 16;

// ---- Vantor --------------------------------------------------------------------------------------

// A square grid of n cubes of 4 colours facing a camera that frames at most kFramedCubes of them
// across, lit by one light.
struct TVantorGrid {
    explicit TVantorGrid(int n) {
        scene = new TVantor(&form);
        camera = new TGLCamera(&form);
        scene->CameraRoot()->AppendChild(camera);
        auto* light = new TGLLightSource(&form);
        scene->ObjectRoot()->AppendChild(light);
        light->Position()->SetAsPoint(kLightPosition.x, kLightPosition.y, kLightPosition.z);
        int side = 1;
        while (side * side < n) ++side;
        const float framed = float(std::min(side, kFramedCubes));
        camera->Position()->SetAsPoint(0, 0, framed * 1.2f);
        camera->SetDepthOfView(framed * 4);
        for (int i = 0; i < n; ++i) {
            auto* cube = new TGLCube(&form);
            scene->ObjectRoot()->AppendChild(cube);
            cube->Position()->SetAsPoint(float(i % side - side / 2), float(i / side - side / 2), 0);
            cube->SetCubeWidth(kCubeSize);
            cube->SetCubeHeight(kCubeSize);
            cube->SetCubeDepth(kCubeSize);
            cube->SetTurnAngle(float(i % 90));
            auto* material = static_cast<TGLMaterial*>(cube->Material());
            material->FrontProperties()->Diffuse()->SetColorVector(kColors[i % 4]);
            cubes.push_back(cube);
        }
        viewer = new TGLMemoryViewer(&form);
        viewer->SetWidth(kSize);
        viewer->SetHeight(kSize);
        viewer->SetCamera(camera);
        cameraAt = camera->Position()->Value();
        for (int state = 1; state >= 0; --state) {
            camera->Position()->SetAsPoint(cameraAt.x + kSlide * float(state), cameraAt.y, cameraAt.z);
            viewer->Render();  // creates the context and compiles what it compiles
            views[state] = Buffer().ViewTransform();
        }
        // Waits for the pixels inside the frame, with the context current, as the others do.
        viewer->PostRender = [](TObject*) { glFinish(); };
    }
    // Puts the scene into state 0 or 1 of a kind of change; turning are the cubes that turn.
    void Apply(TChangeKind kind, int state, const std::vector<int>& turning) {
        if (kind == kCameraSlides)
            camera->Position()->SetAsPoint(cameraAt.x + kSlide * float(state), cameraAt.y, cameraAt.z);
        else
            for (int i : turning) cubes[std::size_t(i)]->SetTurnAngle(float(i % 90 + state));
    }
    ~TVantorGrid() {
        delete viewer;
        form.DestroyComponents();
    }
    TVantorBuffer& Buffer() { return *viewer->Buffer(); }
    TGLContext& Context() { return *Buffer().RenderingContext(); }
    int IndexOf(const TGLBaseSceneObject* object) const {
        auto it = std::find(cubes.begin(), cubes.end(), object);
        return it == cubes.end() ? -1 : int(it - cubes.begin());
    }

    TComponent form{nullptr};
    TVantor* scene;
    TGLCamera* camera;
    TGLMemoryViewer* viewer;
    std::vector<TGLCube*> cubes;
    TVec4 cameraAt;
    TMat4 views[2];
};

// The cubes that turn in a kind of change among n: none, the middle one, every hundredth.
std::vector<int> Turning(TChangeKind kind, int n) {
    std::vector<int> turning;
    if (kind == kOneTurns) turning.push_back(n / 2);
    if (kind == kHundredthTurn)
        for (int i = 0; i < n; i += 100) turning.push_back(i);
    return turning;
}

// The local matrices of the turning cubes of each kind in its two states, and the two views,
// for the engines other than Vantor.
struct TStates {
    explicit TStates(TVantorGrid& grid) {
        const int n = int(grid.cubes.size());
        for (int k = 0; k < kKinds; ++k) {
            const auto kind = TChangeKind(k);
            turning[k] = Turning(kind, n);
            for (int state = 1; state >= 0; --state) {
                grid.Apply(kind, state, turning[k]);
                for (int i : turning[k]) matrices[k][state].push_back(grid.cubes[std::size_t(i)]->LocalTransform());
            }
        }
        views[0] = grid.views[0];
        views[1] = grid.views[1];
    }
    std::vector<int> turning[kKinds];
    std::vector<TMat4> matrices[kKinds][2];
    TMat4 views[2];
};

// ---- Raw loop ------------------------------------------------------------------------------------

// One display list per cube compiled from the cube's own geometry, the engine's matrices and
// light, drawn in Vantor's context.
struct TRawGrid {
    explicit TRawGrid(TVantorGrid& grid) : grid(grid) {
        grid.Context().MakeCurrent();
        TRenderContextInfo rci{};
        first = glGenLists(GLsizei(grid.cubes.size()));
        for (std::size_t i = 0; i < grid.cubes.size(); ++i) {
            glNewList(first + GLuint(i), GL_COMPILE);
            grid.cubes[i]->EmitGeometry(rci);
            glEndList();
            matrices.push_back(grid.cubes[i]->LocalTransform());
        }
        view = grid.views[0];
        grid.Context().ReleaseCurrent();
    }
    void Apply(TChangeKind kind, int state, const TStates& states) {
        if (kind == kCameraSlides) view = states.views[state];
        const auto& turning = states.turning[kind];
        for (std::size_t k = 0; k < turning.size(); ++k)
            matrices[std::size_t(turning[k])] = states.matrices[kind][state][k];
    }
    ~TRawGrid() {
        grid.Context().MakeCurrent();
        glDeleteLists(first, GLsizei(grid.cubes.size()));
        grid.Context().ReleaseCurrent();
    }

    void Frame() {
        TVantorBuffer& buffer = grid.Buffer();
        const TVec4 white{1, 1, 1, 1}, black{0, 0, 0, 1}, grey{0.2f, 0.2f, 0.2f, 1};
        const TVec4 background = WinColorToVec4(buffer.BackgroundColor(), 1);
        grid.Context().MakeCurrent();
        glViewport(0, 0, kSize, kSize);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glEnable(GL_LIGHTING);
        glEnable(GL_NORMALIZE);
        glClearColor(background.x, background.y, background.z, background.w);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(buffer.ProjectionTransform().data());
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(view.data());
        glEnable(GL_LIGHT0);
        glLightfv(GL_LIGHT0, GL_POSITION, &kLightPosition.x);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, &white.x);
        glMaterialfv(GL_FRONT, GL_AMBIENT, &grey.x);
        glMaterialfv(GL_FRONT, GL_SPECULAR, &black.x);
        glMaterialfv(GL_FRONT, GL_EMISSION, &black.x);
        int current = -1;
        for (std::size_t i = 0; i < matrices.size(); ++i) {
            glPushMatrix();
            glMultMatrixf(matrices[i].data());
            if (int(i % 4) != current) {
                current = int(i % 4);
                glMaterialfv(GL_FRONT, GL_DIFFUSE, &kColors[current].x);
            }
            glCallList(first + GLuint(i));
            glPopMatrix();
        }
        glFinish();
        grid.Context().ReleaseCurrent();
    }

    TVantorGrid& grid;
    GLuint first = 0;
    std::vector<TMat4> matrices;
    TMat4 view;
};

// ---- OpenSceneGraph ------------------------------------------------------------------------------

osg::Vec4 ToOsg(const TVec4& v) { return {v.x, v.y, v.z, v.w}; }

// The cube of the engine (same corners, normals and winding) as one geometry.
osg::ref_ptr<osg::Geometry> CubeGeometry(float size) {
    const float h = size * 0.5f;
    struct Face {
        float nx, ny, nz;
        float corners[4][3];
    };
    const Face faces[] = {
        {0, 0, 1, {{h, h, h}, {-h, h, h}, {-h, -h, h}, {h, -h, h}}},
        {0, 0, -1, {{h, h, -h}, {h, -h, -h}, {-h, -h, -h}, {-h, h, -h}}},
        {-1, 0, 0, {{-h, h, h}, {-h, h, -h}, {-h, -h, -h}, {-h, -h, h}}},
        {1, 0, 0, {{h, h, h}, {h, -h, h}, {h, -h, -h}, {h, h, -h}}},
        {0, 1, 0, {{-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}}},
        {0, -1, 0, {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}}},
    };
    auto vertices = new osg::Vec3Array;
    auto normals = new osg::Vec3Array;
    for (const Face& face : faces)
        for (const auto& c : face.corners) {
            vertices->push_back({c[0], c[1], c[2]});
            normals->push_back({face.nx, face.ny, face.nz});
        }
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setVertexArray(vertices);
    geometry->setNormalArray(normals, osg::Array::BIND_PER_VERTEX);
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, GLsizei(vertices->size())));
    return geometry;
}

// Calls glFinish at the end of each frame and reads the frame back when asked.
struct TFinishAndRead : osg::Camera::DrawCallback {
    void operator()(osg::RenderInfo&) const override {
        glFinish();
        if (!read) return;
        pixels.resize(std::size_t(kSize) * kSize * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        read = false;
    }
    mutable bool read = false;
    mutable std::vector<std::uint8_t> pixels;  // bottom row first
};

// The same grid: one transform per cube (the engine's local matrix) over one shared geode, one of
// 4 shared state sets per transform, the engine's projection, view, light and light model.
struct TOsgGrid {
    explicit TOsgGrid(TVantorGrid& grid) {
        osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
        traits->readDISPLAY();
        traits->setUndefinedScreenDetailsToDefaultScreen();
        traits->width = kSize;
        traits->height = kSize;
        traits->pbuffer = true;
        traits->doubleBuffer = false;
        traits->depth = 24;
        traits->red = traits->green = traits->blue = 8;
        osg::ref_ptr<osg::GraphicsContext> context =
            osg::GraphicsContext::createGraphicsContext(traits.get());
        if (!context) throw Exception("OpenSceneGraph found no pbuffer");

        auto root = new osg::Group;
        osg::StateSet* state = root->getOrCreateStateSet();
        state->setMode(GL_CULL_FACE, osg::StateAttribute::ON);
        state->setMode(GL_LIGHTING, osg::StateAttribute::ON);
        auto lightModel = new osg::LightModel;
        lightModel->setAmbientIntensity(ToOsg(grid.Buffer().AmbientColor()->Color()));
        state->setAttributeAndModes(lightModel);
        auto light = new osg::Light(0);
        light->setPosition(ToOsg(kLightPosition));
        light->setAmbient({0, 0, 0, 1});
        light->setDiffuse({1, 1, 1, 1});
        light->setSpecular({0, 0, 0, 1});
        auto lightSource = new osg::LightSource;
        lightSource->setLight(light);
        lightSource->setStateSetModes(*state, osg::StateAttribute::ON);
        root->addChild(lightSource);

        osg::ref_ptr<osg::StateSet> materials[4];
        for (int c = 0; c < 4; ++c) {
            auto material = new osg::Material;
            material->setAmbient(osg::Material::FRONT_AND_BACK, {0.2f, 0.2f, 0.2f, 1});
            material->setDiffuse(osg::Material::FRONT_AND_BACK, ToOsg(kColors[c]));
            material->setSpecular(osg::Material::FRONT_AND_BACK, {0, 0, 0, 1});
            material->setEmission(osg::Material::FRONT_AND_BACK, {0, 0, 0, 1});
            material->setShininess(osg::Material::FRONT_AND_BACK, 0);
            materials[c] = new osg::StateSet;
            materials[c]->setAttributeAndModes(material);
        }
        auto geode = new osg::Geode;
        geode->addDrawable(CubeGeometry(kCubeSize));
        for (std::size_t i = 0; i < grid.cubes.size(); ++i) {
            auto transform = new osg::MatrixTransform(osg::Matrixf(grid.cubes[i]->LocalTransform().data()));
            transform->setStateSet(materials[i % 4].get());
            transform->addChild(geode);
            root->addChild(transform);
            index[transform] = int(i);
            transforms.push_back(transform);
        }

        viewer.setThreadingModel(osgViewer::Viewer::SingleThreaded);
        viewer.setLightingMode(osg::View::NO_LIGHT);
        viewer.setSceneData(root);
        osg::Camera* camera = viewer.getCamera();
        camera->setGraphicsContext(context.get());
        camera->setViewport(0, 0, kSize, kSize);
        camera->setDrawBuffer(GL_FRONT);
        camera->setReadBuffer(GL_FRONT);
        const TVec4 bg = WinColorToVec4(grid.Buffer().BackgroundColor(), 1);
        camera->setClearColor(ToOsg(bg));
        camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
        camera->setProjectionMatrix(osg::Matrixd(osg::Matrixf(grid.Buffer().ProjectionTransform().data())));
        camera->setViewMatrix(osg::Matrixd(osg::Matrixf(grid.views[0].data())));
        finish = new TFinishAndRead;
        camera->setFinalDrawCallback(finish.get());
        viewer.realize();
        viewer.frame();  // compiles what it compiles
    }

    // The cube under a window point (y downwards) as the index of its transform, or -1.
    int Pick(int x, int y) {
        osg::ref_ptr<osgUtil::LineSegmentIntersector> picker =
            new osgUtil::LineSegmentIntersector(osgUtil::Intersector::WINDOW, x, kSize - y);
        osgUtil::IntersectionVisitor visitor(picker.get());
        viewer.getCamera()->accept(visitor);
        if (!picker->containsIntersections()) return -1;
        for (osg::Node* node : picker->getFirstIntersection().nodePath) {
            auto it = index.find(node);
            if (it != index.end()) return it->second;
        }
        return -1;
    }

    void Apply(TChangeKind kind, int state, const TStates& states) {
        if (kind == kCameraSlides) viewer.getCamera()->setViewMatrix(osg::Matrixd(osg::Matrixf(states.views[state].data())));
        const auto& turning = states.turning[kind];
        for (std::size_t k = 0; k < turning.size(); ++k)
            transforms[std::size_t(turning[k])]->setMatrix(osg::Matrixf(states.matrices[kind][state][k].data()));
    }

    osgViewer::Viewer viewer;
    osg::ref_ptr<TFinishAndRead> finish;
    std::map<const osg::Node*, int> index;
    std::vector<osg::MatrixTransform*> transforms;
};

// ---- Fixtures, kept for the whole run ------------------------------------------------------------

struct TFixture {
    explicit TFixture(int n) : vantor(n), states(vantor), raw(vantor), osg(vantor) {}
    // Puts all three into state 0 or 1 of a kind of change.
    void Apply(TChangeKind kind, int state) {
        vantor.Apply(kind, state, states.turning[kind]);
        raw.Apply(kind, state, states);
        osg.Apply(kind, state, states);
    }
    TVantorGrid vantor;
    TStates states;
    TRawGrid raw;
    TOsgGrid osg;
};

std::map<int, std::unique_ptr<TFixture>>& Fixtures() {
    static std::map<int, std::unique_ptr<TFixture>> fixtures;
    return fixtures;
}

TFixture& FixtureFor(int n) {
    auto& fixture = Fixtures()[n];
    if (!fixture) fixture = std::make_unique<TFixture>(n);
    return *fixture;
}

// Frames of one engine with a change of the kind (range 0) made through apply before each, over
// n cubes (range 1); the scene is back in state 0 at the end. A few frames first, untimed, so
// that what the frames before left (objects that changed going back into their batches) has
// settled: the times are those of a scene that keeps changing so.
template <class Apply, class Draw> void Frames(benchmark::State& state, Apply apply, Draw draw) {
    TFixture& f = FixtureFor(int(state.range(1)));
    const auto kind = TChangeKind(state.range(0));
    int flip = 0;
    for (int i = 0; i < kWarmUpFrames; ++i) {
        if (kind != kNothing) apply(f, kind, flip ^= 1);
        draw(f);
    }
    for (auto _ : state) {
        if (kind != kNothing) apply(f, kind, flip ^= 1);
        draw(f);
    }
    if (flip) apply(f, kind, 0);
}

void VantorFrame(benchmark::State& state) {
    Frames(
        state, [](TFixture& f, TChangeKind kind, int s) { f.vantor.Apply(kind, s, f.states.turning[kind]); },
        [](TFixture& f) { f.vantor.viewer->Render(); });
}

void OsgFrame(benchmark::State& state) {
    Frames(
        state, [](TFixture& f, TChangeKind kind, int s) { f.osg.Apply(kind, s, f.states); },
        [](TFixture& f) { f.osg.viewer.frame(); });
}

void RawFrame(benchmark::State& state) {
    Frames(
        state, [](TFixture& f, TChangeKind kind, int s) { f.raw.Apply(kind, s, f.states); },
        [](TFixture& f) { f.raw.Frame(); });
}

// Picks, after one untimed: the first pick in a context compiles what selection needs, and the
// library would take the count of iterations from a first one that long.
void VantorPick(benchmark::State& state) {
    TFixture& f = FixtureFor(int(state.range(0)));
    TVantorBuffer& buffer = f.vantor.Buffer();
    benchmark::DoNotOptimize(buffer.ObjectAtPoint(kPickX, kPickY));
    for (auto _ : state) benchmark::DoNotOptimize(buffer.ObjectAtPoint(kPickX, kPickY));
}

void OsgPick(benchmark::State& state) {
    TFixture& f = FixtureFor(int(state.range(0)));
    benchmark::DoNotOptimize(f.osg.Pick(kPickX, kPickY));
    for (auto _ : state) benchmark::DoNotOptimize(f.osg.Pick(kPickX, kPickY));
}

void Register() {
    for (auto [name, function] : {std::pair{"VantorFrame", &VantorFrame}, {"OsgFrame", &OsgFrame},
                                  {"RawFrame", &RawFrame}})
        for (int kind = 0; kind < kKinds; ++kind)
            for (int n : kSizes)
                benchmark::RegisterBenchmark(name, function)
                    ->Args({kind, n})
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
    for (auto [name, function] : {std::pair{"VantorPick", &VantorPick}, {"OsgPick", &OsgPick}})
        for (int n : kPickSizes)
            benchmark::RegisterBenchmark(name, function)->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// ---- Summary -------------------------------------------------------------------------------------

// "Name/argument", as the library names a benchmark with one argument.
std::string Name(std::string base, const std::string& argument) {
    base += '/';
    base += argument;
    return base;
}

// Remembers the real time per iteration of every repetition of every benchmark.
class TRepetitionReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred) {
                const std::string name = Name(run.run_name.function_name, run.run_name.args);
                times_[name].push_back(run.GetAdjustedRealTime());
                cpu_times_[name].push_back(run.GetAdjustedCPUTime());
            }
    }
    // Median, lowest and highest time of a benchmark; all 0 when it did not run.
    struct TStats {
        double median = 0, low = 0, high = 0;
    };
    // Real time, or the CPU time of the benchmark's thread.
    TStats Stats(const std::string& name, bool cpu = false) const {
        const auto& times = cpu ? cpu_times_ : times_;
        auto it = times.find(name);
        if (it == times.end() || it->second.empty()) return {};
        std::vector<double> t = it->second;
        std::sort(t.begin(), t.end());
        const std::size_t m = t.size() / 2;
        const double median = t.size() % 2 ? t[m] : (t[m - 1] + t[m]) / 2;
        return {median, t.front(), t.back()};
    }

private:
    std::map<std::string, std::vector<double>> times_, cpu_times_;
};

// Root mean square of the difference of two RGBA frames over red, green and blue, in percent of
// full scale; both bottom row first.
double RmsePercent(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 100;
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); i += 4)
        for (int c = 0; c < 3; ++c, ++count) {
            const double d = (double(a[i + c]) - double(b[i + c])) / 255.0;
            sum += d * d;
        }
    return 100 * std::sqrt(sum / double(count));
}

std::vector<std::uint8_t> VantorPicture(TFixture& f) {
    f.vantor.viewer->Render();
    const TRGBAImage image = f.vantor.Buffer().ReadFrame();
    std::vector<std::uint8_t> bottomUp(image.Pixels.size());
    const std::size_t row = std::size_t(image.Width) * 4;
    for (int y = 0; y < image.Height; ++y)
        std::memcpy(&bottomUp[std::size_t(image.Height - 1 - y) * row], image.Pixel(0, y), row);
    return bottomUp;
}

std::vector<std::uint8_t> OsgPicture(TFixture& f) {
    f.osg.finish->read = true;
    f.osg.viewer.frame();
    return f.osg.finish->pixels;
}

// Prints times, ratios and the agreement checks; false when a check fails.
// With a folder, the two pictures of each size are saved there as PNG files.
bool PrintSummary(const TRepetitionReporter& reporter, const std::string& picturesTo) {
    bool ok = true;
    auto cell = [&](const std::string& name) {
        const auto s = reporter.Stats(name);
        std::printf(" %9.3f (%+5.1f%% %+5.1f%%)", s.median,
                    s.median > 0 ? 100 * (s.low / s.median - 1) : 0.0,
                    s.median > 0 ? 100 * (s.high / s.median - 1) : 0.0);
        return s.median;
    };
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("\nFrames, ms (median, spread of the repetitions): Vantor, OSG, raw; ratios of medians;\n"
                "RMSE of Vantor's picture against OSG's with the change made\n");
    std::printf("%14s %8s %27s %27s %27s %8s %8s %8s %8s\n", "change", "cubes", "Vantor", "OSG", "raw", "V/OSG",
                "V/raw", "OSG/raw", "RMSE");
    for (int kind = 0; kind < kKinds; ++kind)
        for (int n : kSizes) {
            if (!Fixtures().contains(n)) continue;
            const std::string arg = std::to_string(kind) + "/" + std::to_string(n);
            std::printf("%14s %8d", kKindNames[kind], n);
            const double v = cell(Name("VantorFrame", arg)), o = cell(Name("OsgFrame", arg)),
                         r = cell(Name("RawFrame", arg));
            TFixture& f = *Fixtures()[n];
            f.Apply(TChangeKind(kind), 1);
            const auto vantorPicture = VantorPicture(f), osgPicture = OsgPicture(f);
            f.Apply(TChangeKind(kind), 0);
            const double rmse = RmsePercent(vantorPicture, osgPicture);
            if (!picturesTo.empty()) {
                const std::string suffix = std::to_string(kind) + "-" + std::to_string(n) + ".png";
                TRGBAImage::FromBottomUp(kSize, kSize, vantorPicture.data()).SavePNG(picturesTo + "/vantor-" + suffix);
                TRGBAImage::FromBottomUp(kSize, kSize, osgPicture.data()).SavePNG(picturesTo + "/osg-" + suffix);
            }
            std::printf(" %8.3f %8.3f %8.3f %7.2f%%%s\n", ratio(v, o), ratio(v, r), ratio(o, r), rmse,
                        rmse < 1 ? "" : "  PICTURES DIFFER");
            ok = ok && rmse < 1;
        }
    // With the rasteriser on the calling thread the CPU time of that thread is all of a frame's
    // work, and suffers less than the real time from other load on a shared machine.
    std::printf("\nCPU time of the drawing thread, medians, ms: Vantor, OSG, raw; ratios\n");
    for (int kind = 0; kind < kKinds; ++kind)
        for (int n : kSizes) {
            if (!Fixtures().contains(n)) continue;
            const std::string arg = std::to_string(kind) + "/" + std::to_string(n);
            const double v = reporter.Stats(Name("VantorFrame", arg), true).median,
                         o = reporter.Stats(Name("OsgFrame", arg), true).median,
                         r = reporter.Stats(Name("RawFrame", arg), true).median;
            std::printf("%14s %8d %9.3f %9.3f %9.3f %8.3f %8.3f %8.3f\n", kKindNames[kind], n, v, o, r, ratio(v, o),
                        ratio(v, r), ratio(o, r));
        }
    std::printf("\nPicks at (%d, %d), ms: Vantor ObjectAtPoint, OSG LineSegmentIntersector\n", kPickX, kPickY);
    std::printf("%8s %27s %27s %8s %14s\n", "cubes", "Vantor", "OSG", "V/OSG", "picked");
    for (int n : kPickSizes) {
        if (!Fixtures().contains(n)) continue;
        const std::string arg = std::to_string(n);
        std::printf("%8d", n);
        const double v = cell(Name("VantorPick", arg)), o = cell(Name("OsgPick", arg));
        TFixture& f = *Fixtures()[n];
        const int vantorHit = f.vantor.IndexOf(f.vantor.Buffer().ObjectAtPoint(kPickX, kPickY));
        const int osgHit = f.osg.Pick(kPickX, kPickY);
        std::printf(" %8.3f %6d %6d%s\n", ratio(v, o), vantorHit, osgHit,
                    vantorHit == osgHit && vantorHit >= 0 ? "" : "  PICKS DIFFER");
        ok = ok && vantorHit == osgHit && vantorHit >= 0;
    }
    std::printf("\nCPU time of picks, medians, ms: Vantor, OSG; ratio\n");
    for (int n : kPickSizes) {
        if (!Fixtures().contains(n)) continue;
        const std::string arg = std::to_string(n);
        const double v = reporter.Stats(Name("VantorPick", arg), true).median,
                     o = reporter.Stats(Name("OsgPick", arg), true).median;
        std::printf("%8d %9.3f %9.3f %8.3f\n", n, v, o, ratio(v, o));
    }
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("\nLP_NUM_THREADS=%s\n", threads ? threads : "(unset)");
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    // Our own flags first: --lp_threads leaves Mesa's rasteriser threads as they are;
    // --pictures=DIR saves the compared pictures.
    bool lpThreads = false;
    std::string picturesTo;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i)
        if (std::strcmp(argv[i], "--lp_threads") == 0)
            lpThreads = true;
        else if (std::strncmp(argv[i], "--pictures=", 11) == 0)
            picturesTo = argv[i] + 11;
        else
            args.push_back(argv[i]);
    if (!lpThreads) setenv("LP_NUM_THREADS", "0", 0);
    // Repetitions interleaved in random order, 0.2 s each, unless the command line says otherwise.
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string minTime = "--benchmark_min_time=0.2";
    std::vector<char*> withDefaults{args[0], repetitions.data(), interleave.data(), minTime.data()};
    withDefaults.insert(withDefaults.end(), args.begin() + 1, args.end());
    int count = int(withDefaults.size());
    benchmark::Initialize(&count, withDefaults.data());
    if (benchmark::ReportUnrecognizedArguments(count, withDefaults.data())) return 1;
    Register();
    TRepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool ok = PrintSummary(reporter, picturesTo);
    Fixtures().clear();
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
