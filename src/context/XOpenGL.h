#pragma once
// Texture-coordinate dispatch: geometry emits texture coordinates once through TexCoordDispatch,
// and the routing installed by materials and textures decides which texture units receive them
// (none, the main unit, the second unit, both, or a list of units).

#include <GL/gl.h>

#include <cstdint>
#include <vector>

namespace vantor {

enum TMapTexCoordMode : uint8_t {
    mtcmUndefined, mtcmNull, mtcmMain, mtcmDual, mtcmSecond, mtcmArbitrary
};

// The 15 channels, each standing for the OpenGL call of the same name. A routing change installs
// a complete set at once.
struct TTexCoordChannels {
    void (*glTexCoord2f)(GLfloat s, GLfloat t);
    void (*glTexCoord2fv)(const GLfloat* v);
    void (*glTexCoord3f)(GLfloat s, GLfloat t, GLfloat r);
    void (*glTexCoord3fv)(const GLfloat* v);
    void (*glTexCoord4f)(GLfloat s, GLfloat t, GLfloat r, GLfloat q);
    void (*glTexCoord4fv)(const GLfloat* v);
    void (*glTexGenf)(GLenum coord, GLenum pname, GLfloat param);
    void (*glTexGenfv)(GLenum coord, GLenum pname, const GLfloat* params);
    void (*glTexGeni)(GLenum coord, GLenum pname, GLint param);
    void (*glTexGeniv)(GLenum coord, GLenum pname, const GLint* params);
    void (*glTexCoordPointer)(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
    void (*glEnableClientState)(GLenum array);
    void (*glDisableClientState)(GLenum array);
    void (*glEnable)(GLenum cap);
    void (*glDisable)(GLenum cap);
};

class TTexCoordDispatch : public TTexCoordChannels {
public:
    TTexCoordDispatch();

    TMapTexCoordMode RouteMode() const { return route_mode_; }
    TMapTexCoordMode PendingMode() const { return pending_mode_; }
    int BatchDepth() const { return batch_depth_; }
    // Units reached by mtcmArbitrary, as GL_TEXTURE0 + n.
    const std::vector<GLenum>& UnitList() const { return unit_list_; }
    bool SecondUnitForbidden() const { return second_forbidden_; }

    void MapTexCoordsNull();
    void MapTexCoordsMain();
    void MapTexCoordsSecond();
    void MapTexCoordsDual();
    // Routes to the given units (GL_TEXTURE0 + n), in order.
    void MapTexCoordsUnits(const std::vector<GLenum>& units);
    // Unit n for every set bit n of the 8 low bits, in increasing order.
    void MapTexCoordsUnitMask(uint32_t mask);
    void AddTexCoordUnits(uint32_t mask);
    // The units of the routing in force (the pending one inside a batch) as a bit mask.
    uint32_t TexCoordUnitMask() const;

    void BeginTexCoordBatch();
    void EndTexCoordBatch();
    void ForbidSecondUnit() { second_forbidden_ = true; }
    void AllowSecondUnit() { second_forbidden_ = false; }

private:
    void Install(TMapTexCoordMode mode);

    TMapTexCoordMode route_mode_ = mtcmUndefined;
    TMapTexCoordMode pending_mode_ = mtcmUndefined;
    int batch_depth_ = 0;
    std::vector<GLenum> unit_list_;
    bool second_forbidden_ = false;
};

// The dispatch of the process; its routing starts as mtcmNull.
extern TTexCoordDispatch TexCoordDispatch;

} // namespace vantor
