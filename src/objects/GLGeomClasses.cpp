// Published properties and class registration of the quadric family and the polygon.
#include "objects/GLGeomObjects.h"

#include "platform/Properties.h"

namespace vantor {

const TClassInfo& TGLQuadricObject::StaticClass() {
    using Q = TGLQuadricObject;
    // These defaults match the field initialisers nsSmooth and ndOutside, which every quadric
    // subclass inherits.
    static const TClassInfo info = DefineClass<Q, TVantorObject>("TGLQuadricObject", [](TClassBuilder<Q>& b) {
        b.Enumeration("Normals", &Q::Normals, &Q::SetNormals).Default(nsSmooth);
        b.Enumeration("NormalDirection", &Q::NormalDirection, &Q::SetNormalDirection)
            .Default(ndOutside);
    });
    return info;
}

const TClassInfo& TGLCylinderBase::StaticClass() {
    using C = TGLCylinderBase;
    // The defaults match the initialisers in the header. SetLoops ignores values of 0 or less, and
    // drawing uses at most kMaxTessellationSteps of Slices, Stacks or Loops.
    static const TClassInfo info = DefineClass<C, TGLQuadricObject>("TGLCylinderBase", [](TClassBuilder<C>& b) {
        b.Single("BottomRadius", &C::BottomRadius, &C::SetBottomRadius).Default(0.5f);
        b.Single("Height", &C::Height, &C::SetHeight).Default(1.0f);
        b.Integer("Slices", &C::Slices, &C::SetSlices).Default(16);
        b.Integer("Stacks", &C::Stacks, &C::SetStacks).Default(4);
        b.Integer("Loops", &C::Loops, &C::SetLoops).Default(1);
    });
    return info;
}

const TClassInfo& TGLCylinder::StaticClass() {
    using C = TGLCylinder;
    // TopRadius defaults to the same 0.5 as BottomRadius, so the default cylinder has straight
    // sides. Alignment is published even though Assign does not copy it.
    static const TClassInfo info = DefineClass<C, TGLCylinderBase>("TGLCylinder", [](TClassBuilder<C>& b) {
        b.Single("TopRadius", &C::TopRadius, &C::SetTopRadius).Default(0.5f);
        b.Set("Parts", &C::Parts, &C::SetParts)
            .Default(TCylinderParts{cySides, cyBottom, cyTop});
        b.Enumeration("Alignment", &C::Alignment, &C::SetAlignment).Default(caCenter);
    });
    return info;
}

const TClassInfo& TGLCone::StaticClass() {
    using C = TGLCone;
    // The cone publishes only its Parts. Its radius and height come from TGLCylinderBase, and its
    // outline top radius is fixed at 0.
    static const TClassInfo info = DefineClass<C, TGLCylinderBase>("TGLCone", [](TClassBuilder<C>& b) {
        b.Set("Parts", &C::Parts, &C::SetParts).Default(TConeParts{coSides, coBottom});
    });
    return info;
}

const TClassInfo& TGLAnnulus::StaticClass() {
    using A = TGLAnnulus;
    // The inner radii default to 0.3 against outer radii of 0.5, so the default tube has a wall
    // 0.2 thick. All four parts are on by default.
    static const TClassInfo info = DefineClass<A, TGLCylinderBase>("TGLAnnulus", [](TClassBuilder<A>& b) {
        b.Single("BottomInnerRadius", &A::BottomInnerRadius, &A::SetBottomInnerRadius).Default(0.3f);
        b.Single("TopInnerRadius", &A::TopInnerRadius, &A::SetTopInnerRadius).Default(0.3f);
        b.Single("TopRadius", &A::TopRadius, &A::SetTopRadius).Default(0.5f);
        b.Set("Parts", &A::Parts, &A::SetParts)
            .Default(TAnnulusParts{anInnerSides, anOuterSides, anBottom, anTop});
    });
    return info;
}

const TClassInfo& TGLArrowLine::StaticClass() {
    using A = TGLArrowLine;
    // The inherited BottomRadius is published again with a default of 0.1 in place of the base
    // class's 0.5, so that it matches TopRadius. Only the line and the top head are on by default.
    static const TClassInfo info = DefineClass<A, TGLCylinderBase>("TGLArrowLine", [](TClassBuilder<A>& b) {
        b.Redeclare("BottomRadius").Default(0.1f);
        b.Single("TopRadius", &A::TopRadius, &A::SetTopRadius).Default(0.1f);
        b.Single("TopArrowHeadHeight", &A::TopArrowHeadHeight, &A::SetTopArrowHeadHeight).Default(0.5f);
        b.Single("TopArrowHeadRadius", &A::TopArrowHeadRadius, &A::SetTopArrowHeadRadius).Default(0.2f);
        b.Single("BottomArrowHeadHeight", &A::BottomArrowHeadHeight, &A::SetBottomArrowHeadHeight)
            .Default(0.5f);
        b.Single("BottomArrowHeadRadius", &A::BottomArrowHeadRadius, &A::SetBottomArrowHeadRadius)
            .Default(0.2f);
        b.Enumeration("HeadStackingStyle", &A::HeadStackingStyle, &A::SetHeadStackingStyle)
            .Default(ahssStacked);
        b.Set("Parts", &A::Parts, &A::SetParts)
            .Default(TArrowLineParts{alLine, alTopArrow});
    });
    return info;
}

const TClassInfo& TGLDisk::StaticClass() {
    using D = TGLDisk;
    // InnerRadius and StartAngle publish no default, and their fields start at 0. SweepAngle
    // defaults to 360, a full disk.
    static const TClassInfo info = DefineClass<D, TGLQuadricObject>("TGLDisk", [](TClassBuilder<D>& b) {
        b.Single("InnerRadius", &D::InnerRadius, &D::SetInnerRadius);
        b.Integer("Loops", &D::Loops, &D::SetLoops).Default(2);
        b.Single("OuterRadius", &D::OuterRadius, &D::SetOuterRadius).Default(0.5f);
        b.Integer("Slices", &D::Slices, &D::SetSlices).Default(16);
        b.Single("StartAngle", &D::StartAngle, &D::SetStartAngle);
        b.Single("SweepAngle", &D::SweepAngle, &D::SetSweepAngle).Default(360.0f);
    });
    return info;
}

const TClassInfo& TGLSphere::StaticClass() {
    using S = TGLSphere;
    // The latitude range -90..90 and longitude range 0..360 give a whole sphere by default.
    // SetSlices and SetStacks raise values below 1 to 1.
    static const TClassInfo info = DefineClass<S, TGLQuadricObject>("TGLSphere", [](TClassBuilder<S>& b) {
        b.Integer("Bottom", &S::Bottom, &S::SetBottom).Default(-90);
        b.Enumeration("BottomCap", &S::BottomCap, &S::SetBottomCap).Default(ctNone);
        b.Single("Radius", &S::Radius, &S::SetRadius).Default(0.5f);
        b.Integer("Slices", &S::Slices, &S::SetSlices).Default(16);
        b.Integer("Stacks", &S::Stacks, &S::SetStacks).Default(16);
        b.Integer("Start", &S::Start, &S::SetStart).Default(0);
        b.Integer("Stop", &S::Stop, &S::SetStop).Default(360);
        b.Integer("Top", &S::Top, &S::SetTop).Default(90);
        b.Enumeration("TopCap", &S::TopCap, &S::SetTopCap).Default(ctNone);
    });
    return info;
}

const TClassInfo& TGLTorus::StaticClass() {
    using T = TGLTorus;
    // SetRings raises values below 2 to 2, and SetSides raises values below 3 to 3, so the
    // defaults of 25 and 15 are well above the floors.
    static const TClassInfo info = DefineClass<T, TVantorObject>("TGLTorus", [](TClassBuilder<T>& b) {
        b.Single("MajorRadius", &T::MajorRadius, &T::SetMajorRadius).Default(0.4f);
        b.Single("MinorRadius", &T::MinorRadius, &T::SetMinorRadius).Default(0.1f);
        b.Integer("Rings", &T::Rings, &T::SetRings).Default(25);
        b.Integer("Sides", &T::Sides, &T::SetSides).Default(15);
    });
    return info;
}

const TClassInfo& TGLFrustrum::StaticClass() {
    using F = TGLFrustrum;
    // DefineProperties writes the four sizes, not the class builder. NormalDirection and Parts are
    // stored normally, with all six faces on by default.
    static const TClassInfo info = DefineClass<F, TVantorObject>("TGLFrustrum", [](TClassBuilder<F>& b) {
        // The sizes travel together in "FrustrumSize".
        b.Single("ApexHeight", &F::ApexHeight, &F::SetApexHeight).Stored(false);
        b.Single("BaseDepth", &F::BaseDepth, &F::SetBaseDepth).Stored(false);
        b.Single("BaseWidth", &F::BaseWidth, &F::SetBaseWidth).Stored(false);
        b.Single("Height", &F::Height, &F::SetHeight).Stored(false);
        b.Enumeration("NormalDirection", &F::NormalDirection, &F::SetNormalDirection)
            .Default(ndOutside);
        b.Set("Parts", &F::Parts, &F::SetParts)
            .Default(TFrustrumParts{fpTop, fpBottom, fpFront, fpBack, fpLeft, fpRight});
    });
    return info;
}

const TClassInfo& TGLPolygon::StaticClass() {
    using P = TGLPolygon;
    // Only Parts is published here; the node and spline properties belong to TGLPolygonBase.
    static const TClassInfo info = DefineClass<P, TGLPolygonBase>("TGLPolygon", [](TClassBuilder<P>& b) {
        b.Set("Parts", &P::Parts, &P::SetParts).Default(TPolygonParts{ppTop, ppBottom});
    });
    return info;
}

namespace {
// Nine drawable classes are registered at static initialisation. TGLQuadricObject and
// TGLCylinderBase have class info but are not in this list.
const TClassRegistration registrations[] = {
    TClassRegistration(TGLSphere::StaticClass()),   TClassRegistration(TGLCylinder::StaticClass()),
    TClassRegistration(TGLCone::StaticClass()),     TClassRegistration(TGLTorus::StaticClass()),
    TClassRegistration(TGLDisk::StaticClass()),     TClassRegistration(TGLArrowLine::StaticClass()),
    TClassRegistration(TGLAnnulus::StaticClass()),  TClassRegistration(TGLFrustrum::StaticClass()),
    TClassRegistration(TGLPolygon::StaticClass()),
};
} // namespace

} // namespace vantor
