#pragma once
// The scene graph's objects, scene, cameras and light sources.

#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Scene.h"
#include "scene/SceneMaterial.h"
#include "scene/SceneObject.h"
