#pragma once
// Scenes that vantor-view shows from the engine's own text form: a form description whose
// components make a scene, its cameras, lights, objects and material libraries, e.g.
//
//   object Demo: TComponent
//     object Materials: TGLMaterialLibrary
//       Materials = <
//         item
//           Name = 'Brass'
//           Material.FrontProperties.Diffuse.Red = 0.8
//         end>
//     end
//     object Scene: TVantor
//       object Camera: TGLCamera
//         Position.Z = 6
//         TargetObject = Pyramid
//       end
//       object Pyramid: TGLFreeForm
//         MaterialLibrary = Materials
//         FileName = 'pyramid.obj'            (read from the description's folder)
//       end
//     end
//   end

#include <string>

#include "platform/Component.h"

namespace vantor {

class TGLCamera;

// Larger descriptions are refused before they are read.
inline constexpr std::size_t kMaxSceneDescriptionBytes = std::size_t{64} << 20;

// Whether the file holds a form description (its text starts with "object"), not a mesh file.
bool IsSceneDescription(const std::string& fileName);

// Creates the components the file describes, the root owned by owner, and returns the root. A
// relative name given to a property whose name ends in "FileName" (mesh files, pictures) is read
// from the description's folder. A missing file or a bad description raises an exception naming
// the file; nothing it created is left.
TComponent* ReadSceneDescription(const std::string& fileName, TComponent* owner);

// The first camera that is the root or a component the root owns, or null.
TGLCamera* FirstCamera(TComponent* root);

} // namespace vantor
