// Every published component reference of the engine's classes lets go of a component when that
// one is freed, whatever is freed first and however the two are nested; meant to run under ASan,
// where a reference left behind shows as a use after free when the rest is freed.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mesh/GLVectorFileObjects.h"
#include "platform/FormReader.h"
#include "platform/Properties.h"
#include "scene/DirectObjects.h"
#include "scene/MemoryViewer.h"
#include "scene/Vantor.h"
#include "viewer/GLCadencer.h"

using namespace vantor;

namespace {

// Cross references in both directions and across nesting: the camera aims at a proxy inside the
// cube, the proxy shows the camera, the cube's material and the free form use the libraries,
// the memory viewer's buffer looks through the camera (as a window viewer's does; that one needs
// a display) and the cadencer drives the scene.
const char* const kForm = R"(object Form1: TComponent
  object Scene1: TVantor
    object Cube: TVantorObject
      Material.MaterialLibrary = Library1
      object Proxy: TGLProxyObject
        MasterObject = Form1.Camera1
      end
    end
    object Camera1: TGLCamera
      TargetObject = Proxy
    end
    object Mesh: TGLFreeForm
      MaterialLibrary = Library1
      LightmapLibrary = Library2
      Material.MaterialLibrary = Library2
    end
  end
  object Library1: TGLMaterialLibrary
  end
  object Library2: TGLMaterialLibrary
  end
  object Memory1: TGLMemoryViewer
    Camera = Camera1
  end
  object Cadencer1: TGLCadencer
    Mode = cmManual
    Scene = Scene1
  end
end
)";

// The components that instance refers to through its published properties, its owned
// sub-objects' included (Material.MaterialLibrary).
void CollectReferences(TObject* instance, std::vector<std::pair<std::string, TObject*>>& out,
                       const std::string& prefix) {
    for (const TPropInfo* prop : instance->ClassType().Properties()) {
        if (prop->Kind() == TPropKind::Component) {
            out.emplace_back(prefix + prop->Name(), prop->GetObject(instance));
        } else if (prop->Kind() == TPropKind::Object) {
            if (TObject* sub = prop->GetObject(instance)) CollectReferences(sub, out, prefix + prop->Name() + ".");
        }
    }
}

TEST(ComponentReferences, FreeingAnyComponentClearsEveryReferenceToIt) {
    std::vector<std::string> names;
    {
        std::unique_ptr<TComponent> form(ReadComponent(kForm, nullptr));
        for (int i = 0; i < form->ComponentCount(); ++i) names.push_back(form->Components(i)->Name());
        // Every reference of the form was set when read.
        for (int i = 0; i < form->ComponentCount(); ++i) {
            std::vector<std::pair<std::string, TObject*>> refs;
            CollectReferences(form->Components(i), refs, "");
            for (const auto& [prop, target] : refs) {
                EXPECT_NE(target, nullptr) << form->Components(i)->Name() << "." << prop;
            }
        }
    }
    ASSERT_EQ(names.size(), 9u);
    for (const std::string& freed : names) {
        SCOPED_TRACE("freed first: " + freed);
        std::unique_ptr<TComponent> form(ReadComponent(kForm, nullptr));
        delete form->FindComponent(freed);
        // Freeing one may free others (a scene its objects, a cube its proxy): what the form
        // still owns is what is alive.
        std::set<TObject*> alive;
        for (int i = 0; i < form->ComponentCount(); ++i) alive.insert(form->Components(i));
        for (int i = 0; i < form->ComponentCount(); ++i) {
            TComponent* c = form->Components(i);
            std::vector<std::pair<std::string, TObject*>> refs;
            CollectReferences(c, refs, "");
            for (const auto& [prop, target] : refs)
                EXPECT_TRUE(target == nullptr || alive.count(target)) << c->Name() << "." << prop;
        }
    }
}

// A camera aiming at a proxy that shows the camera, each in a form of its own: whichever is freed
// first, the other lets go of it, though the one freed first drops its own reference on the way.
TEST(ComponentReferences, MutualReferencesAcrossFormsAreClearedEitherWay) {
    for (bool proxyFirst : {true, false}) {
        SCOPED_TRACE(proxyFirst ? "proxy freed first" : "camera freed first");
        TComponent formA(nullptr), formB(nullptr);
        auto* scene = new TVantor(&formA);
        auto* camera = new TGLCamera(&formA);
        scene->CameraRoot()->AppendChild(camera);
        auto* proxy = new TGLProxyObject(&formB);
        camera->SetTargetObject(proxy);
        proxy->SetMasterObject(camera);
        if (proxyFirst) {
            delete proxy;
            EXPECT_EQ(camera->TargetObject(), nullptr);
        } else {
            delete camera;
            EXPECT_EQ(proxy->MasterObject(), nullptr);
        }
    }
}

} // namespace
