/*
 * Builds four constant tables of 15 call pointers each (null, second unit, both units, listed
 * units) from two channel templates, and keeps the plain GL calls as a fifth table for unit 0.
 * TTexCoordDispatch inherits those 15 pointers and, on each routing change, overwrites them with
 * one whole table, so callers always see one consistent set. All Map* requests go through Install.
 * While a batch is open, Install only records the requested mode in pending_mode_, and
 * EndTexCoordBatch applies it when the outermost batch closes. second_forbidden_ turns requests
 * that involve unit 1 into routings without it.
 */
#include "context/XOpenGL.h"

#include "context/OpenGL1x.h"
#include "math/Exceptions.h"

namespace vantor {

namespace {

constexpr const char* kUnit = "XOpenGL";

// Texture enables and texgen state follow the active server unit, while the client-array calls
// follow the client active unit, so each routed channel picks one of these two selectors.
void SelectUnit(GLenum unit) { GLEntry.glActiveTextureARB(unit); }
void SelectClientUnit(GLenum unit) { GLEntry.glClientActiveTextureARB(unit); }

// A channel whose call lands on the selected unit: the texture-generation calls, glEnable and
// glDisable (Select = SelectUnit), and the client-side array calls (Select = SelectClientUnit).
template <auto Plain, auto Select, typename F = decltype(Plain)> struct TUnitRouted;

// Matching on the function-pointer type makes A... the GL call's own parameters, so each static
// member has the exact signature of its channel slot. Every routed variant ends by selecting
// GL_TEXTURE0 again.
template <auto Plain, auto Select, typename... A> struct TUnitRouted<Plain, Select, void (*)(A...)> {
    static void Null(A...) {}
    static void Second(A... a) {
        Select(GL_TEXTURE1);
        Plain(a...);
        Select(GL_TEXTURE0);
    }
    // The first plain call goes to whatever unit is active, which is unit 0 after any routed call.
    static void Dual(A... a) {
        Plain(a...);
        Select(GL_TEXTURE1);
        Plain(a...);
        Select(GL_TEXTURE0);
    }
    // The unit list is read at call time. A new list from MapTexCoordsUnits therefore takes effect
    // at once, even inside a batch or when Install returns early for an unchanged mode. An empty
    // list makes no call and only reselects unit 0.
    static void Arbitrary(A... a) {
        for (GLenum unit : TexCoordDispatch.UnitList()) {
            Select(unit);
            Plain(a...);
        }
        Select(GL_TEXTURE0);
    }
};

// A texture-coordinate channel: the plain call for unit 0, the multitexture call for the others.
template <auto Plain, auto Multi, typename F = decltype(Plain)> struct TCoordRouted;

// The multitexture entries name their unit, so no unit selection is needed. Arbitrary also sends
// unit 0 through the Multi entry rather than the plain call.
template <auto Plain, auto Multi, typename... A> struct TCoordRouted<Plain, Multi, void (*)(A...)> {
    static void Null(A...) {}
    static void Second(A... a) { (GLEntry.*Multi)(GL_TEXTURE1, a...); }
    static void Dual(A... a) {
        Plain(a...);
        (GLEntry.*Multi)(GL_TEXTURE1, a...);
    }
    static void Arbitrary(A... a) {
        for (GLenum unit : TexCoordDispatch.UnitList()) (GLEntry.*Multi)(unit, a...);
    }
};

using TC2f = TCoordRouted<&::glTexCoord2f, &TGLEntryPoints::glMultiTexCoord2fARB>;
using TC2fv = TCoordRouted<&::glTexCoord2fv, &TGLEntryPoints::glMultiTexCoord2fvARB>;
using TC3f = TCoordRouted<&::glTexCoord3f, &TGLEntryPoints::glMultiTexCoord3fARB>;
using TC3fv = TCoordRouted<&::glTexCoord3fv, &TGLEntryPoints::glMultiTexCoord3fvARB>;
using TC4f = TCoordRouted<&::glTexCoord4f, &TGLEntryPoints::glMultiTexCoord4fARB>;
using TC4fv = TCoordRouted<&::glTexCoord4fv, &TGLEntryPoints::glMultiTexCoord4fvARB>;
using TGenf = TUnitRouted<&::glTexGenf, &SelectUnit>;
using TGenfv = TUnitRouted<&::glTexGenfv, &SelectUnit>;
using TGeni = TUnitRouted<&::glTexGeni, &SelectUnit>;
using TGeniv = TUnitRouted<&::glTexGeniv, &SelectUnit>;
using TEnable = TUnitRouted<&::glEnable, &SelectUnit>;
using TDisable = TUnitRouted<&::glDisable, &SelectUnit>;
using TPointer = TUnitRouted<&::glTexCoordPointer, &SelectClientUnit>;
using TEnableClient = TUnitRouted<&::glEnableClientState, &SelectClientUnit>;
using TDisableClient = TUnitRouted<&::glDisableClientState, &SelectClientUnit>;

// The initializer is positional, so this list must follow the field order of TTexCoordChannels.
#define VANTOR_CHANNELS(kind)                                                                    \
    TTexCoordChannels {                                                                          \
        TC2f::kind, TC2fv::kind, TC3f::kind, TC3fv::kind, TC4f::kind, TC4fv::kind, TGenf::kind,  \
            TGenfv::kind, TGeni::kind, TGeniv::kind, TPointer::kind, TEnableClient::kind,         \
            TDisableClient::kind, TEnable::kind, TDisable::kind                                   \
    }

const TTexCoordChannels kNullChannels = VANTOR_CHANNELS(Null);
const TTexCoordChannels kSecondChannels = VANTOR_CHANNELS(Second);
const TTexCoordChannels kDualChannels = VANTOR_CHANNELS(Dual);
const TTexCoordChannels kArbitraryChannels = VANTOR_CHANNELS(Arbitrary);
#undef VANTOR_CHANNELS

// The main routing calls GL directly, so each call lands on the active unit.
const TTexCoordChannels kMainChannels = {
    &::glTexCoord2f,        &::glTexCoord2fv,     &::glTexCoord3f, &::glTexCoord3fv,
    &::glTexCoord4f,        &::glTexCoord4fv,     &::glTexGenf,    &::glTexGenfv,
    &::glTexGeni,           &::glTexGeniv,        &::glTexCoordPointer,
    &::glEnableClientState, &::glDisableClientState, &::glEnable,  &::glDisable,
};

} // namespace

// After the channel tables, which its constructor installs.
TTexCoordDispatch TexCoordDispatch;

// route_mode_ starts as mtcmUndefined, so this Install(mtcmNull) is not skipped as unchanged and
// records mtcmNull.
TTexCoordDispatch::TTexCoordDispatch() : TTexCoordChannels(kNullChannels) { MapTexCoordsNull(); }

void TTexCoordDispatch::Install(TMapTexCoordMode mode) {
    if (batch_depth_ > 0) {
        pending_mode_ = mode;
        return;
    }
    // An unchanged mode skips the table copy and the capability check.
    if (route_mode_ == mode) return;
    const TTexCoordChannels* channels = &kNullChannels;
    switch (mode) {
    case mtcmMain: channels = &kMainChannels; break;
    case mtcmSecond: channels = &kSecondChannels; break;
    case mtcmDual: channels = &kDualChannels; break;
    case mtcmArbitrary: channels = &kArbitraryChannels; break;
    // mtcmNull and mtcmUndefined both get the null table.
    default: break;
    }
    if (mode == mtcmSecond || mode == mtcmDual || mode == mtcmArbitrary)
        Assert(GLCaps.ARB_multitexture && GLEntry.glActiveTextureARB &&
                   GLEntry.glClientActiveTextureARB,
               kUnit, "TexCoordDispatch: the routing needs multitexturing");
    route_mode_ = mode;
    // The slice assignment replaces all 15 inherited pointers and leaves the dispatch's own fields
    // alone.
    static_cast<TTexCoordChannels&>(*this) = *channels;
}

void TTexCoordDispatch::MapTexCoordsNull() { Install(mtcmNull); }

void TTexCoordDispatch::MapTexCoordsMain() { Install(mtcmMain); }

// With unit 1 forbidden, the second-only routing drops to null and the dual routing drops to main.
void TTexCoordDispatch::MapTexCoordsSecond() {
    if (second_forbidden_)
        MapTexCoordsNull();
    else
        Install(mtcmSecond);
}

void TTexCoordDispatch::MapTexCoordsDual() {
    if (second_forbidden_)
        MapTexCoordsMain();
    else
        Install(mtcmDual);
}

// Only GL_TEXTURE1 is filtered. Duplicates are kept, so a unit listed twice receives each call
// twice.
void TTexCoordDispatch::MapTexCoordsUnits(const std::vector<GLenum>& units) {
    unit_list_.clear();
    for (GLenum unit : units)
        if (!(second_forbidden_ && unit == GL_TEXTURE1)) unit_list_.push_back(unit);
    Install(mtcmArbitrary);
}

// Bits above 7 are ignored. For example, mask 0b101 gives {GL_TEXTURE0, GL_TEXTURE2}.
void TTexCoordDispatch::MapTexCoordsUnitMask(uint32_t mask) {
    std::vector<GLenum> units;
    for (unsigned n = 0; n < 8; ++n)
        if (mask & (1u << n)) units.push_back(GL_TEXTURE0 + n);
    MapTexCoordsUnits(units);
}

// The result is always arbitrary routing. Under main routing, AddTexCoordUnits(2) gives mask 3,
// which yields units {0, 1} as a list rather than the dual tables. Under null routing,
// TexCoordUnitMask reaches RaiseAssertion.
void TTexCoordDispatch::AddTexCoordUnits(uint32_t mask) {
    MapTexCoordsUnitMask(mask | TexCoordUnitMask());
}

uint32_t TTexCoordDispatch::TexCoordUnitMask() const {
    switch (batch_depth_ > 0 ? pending_mode_ : route_mode_) {
    case mtcmMain: return 1;
    case mtcmSecond: return 2;
    case mtcmDual: return 3;
    case mtcmArbitrary: {
        uint32_t mask = 0;
        // The subtraction is unsigned, so a unit below GL_TEXTURE0 wraps to a large value and is
        // skipped like n >= 32. For example, {GL_TEXTURE0, GL_TEXTURE2} gives 5.
        for (GLenum unit : unit_list_)
            if (unit - GL_TEXTURE0 < 32) mask |= 1u << (unit - GL_TEXTURE0);
        return mask;
    }
    default:
        RaiseAssertion(kUnit, "TexCoordUnitMask: no texture unit is routed");
    }
}

// Only the outermost Begin copies the routing in force into pending_mode_; nested ones only count.
void TTexCoordDispatch::BeginTexCoordBatch() {
    if (batch_depth_++ == 0) pending_mode_ = route_mode_;
}

void TTexCoordDispatch::EndTexCoordBatch() {
    Assert(batch_depth_ > 0, kUnit, "EndTexCoordBatch: no batch is open");
    // Only the outermost End installs, and only if the mode changed. Going through the Map* calls
    // applies second_forbidden_ as it stands now, and batch_depth_ is already 0, so Install takes
    // effect.
    if (--batch_depth_ != 0 || pending_mode_ == route_mode_) return;
    switch (pending_mode_) {
    case mtcmNull: MapTexCoordsNull(); break;
    case mtcmMain: MapTexCoordsMain(); break;
    case mtcmDual: MapTexCoordsDual(); break;
    case mtcmSecond: MapTexCoordsSecond(); break;
    case mtcmArbitrary: Install(mtcmArbitrary); break;
    default: break;
    }
}

} // namespace vantor
