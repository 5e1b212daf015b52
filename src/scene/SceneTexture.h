#pragma once
// What the scene buffer asks of a texture when it copies a frame into it. The materials unit
// derives its texture class from this one.

#include <GL/gl.h>

#include "scene/GLMisc.h"

namespace vantor {

class TGLSceneTexture : public TGLUpdateAbleObject {
public:
    VANTOR_CLASS(TGLSceneTexture)
    using TGLUpdateAbleObject::TGLUpdateAbleObject;

    // The target of the texture's image: GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP or a rectangle.
    virtual GLenum ImageTextureTarget() const = 0;
    // Whether the minification filter samples mipmaps.
    virtual bool UsesMipmaps() const = 0;
    // Whether the texture object exists yet.
    virtual bool HasTextureName() const = 0;
    // The texture object, created and brought up to date in the current context.
    virtual GLuint PreparedName() = 0;
};

} // namespace vantor
