#pragma once
// Published properties: each streamable class declares its own, in order, with a reader, a writer,
// a default and a stored rule; the form reader and writer go through them only.
//
//   const TClassInfo& TGLCube::StaticClass() {
//       static const TClassInfo info = DefineClass<TGLCube, TVantorObject>("TGLCube",
//           [](TClassBuilder<TGLCube>& b) {
//               b.Boolean("Visible", &TGLCube::Visible, &TGLCube::SetVisible).Default(true);
//               b.Object("Material", &TGLCube::Material);
//               b.Event("OnProgress", &TGLCube::OnProgress);
//           });
//       return info;
//   }
//   static TClassRegistration registration(TGLCube::StaticClass());
//
// Defaults: a property not given one defaults to zero (0, 0.0, false, "", the first enumerator,
// the empty set) and is written only when it differs from it; NoDefault() writes it always.
// Floating-point values compare bit for bit, so -0 is written and reads back as -0.

#include <any>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/ClassRegistry.h"
#include "platform/Component.h"
#include "platform/EnumInfo.h"
#include "platform/Sets.h"

namespace vantor {

enum class TPropKind : std::uint8_t {
    Integer,
    Single,
    Double,
    Boolean,
    String,
    Enumeration,
    Set,
    Color,
    Component,  // a reference to a component that is not owned, written by name
    Object,     // an owned persistent sub-object, written as its own properties (Font.Name = ...)
    Collection, // an owned collection, written as a list of items
    Event,      // a handler, written by the name of the root's published handler
};

// What a persistent object's DefineProperties talks to: the form reader or writer. A binary
// property is read by handing its bytes to read, and written (when hasData) from write's bytes.
class TFiler {
public:
    using TBinaryRead = std::function<void(std::span<const std::uint8_t> data)>;
    using TBinaryWrite = std::function<std::vector<std::uint8_t>()>;

    virtual ~TFiler() = default;
    virtual void DefineBinaryProperty(const std::string& name, const TBinaryRead& read,
                                      const TBinaryWrite& write, bool hasData) = 0;
};

// Raises EReadError unless a binary property's data has exactly the expected length.
void CheckBinarySize(std::span<const std::uint8_t> data, std::size_t expected, const std::string& name);

// An integer value that the form writes by name (colours, character sets).
struct TIdentEntry {
    std::int64_t value;
    const char* name;
};

// Colours: 0x00BBGGRR, or 0x80000000 plus an index for a colour of the window system.
using TColor = std::int32_t;
inline constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000,
                        clOlive = 0x008080, clNavy = 0x800000, clPurple = 0x800080,
                        clTeal = 0x808000, clGray = 0x808080, clSilver = 0xC0C0C0,
                        clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                        clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00,
                        clWhite = 0xFFFFFF, clNone = 0x1FFFFFFF, clDefault = 0x20000000;
inline constexpr TColor SystemColor(int index) {
    return static_cast<TColor>(0x80000000u | static_cast<std::uint32_t>(index));
}
inline constexpr TColor clScrollBar = SystemColor(0), clBackground = SystemColor(1),
                        clActiveCaption = SystemColor(2), clInactiveCaption = SystemColor(3),
                        clMenu = SystemColor(4), clWindow = SystemColor(5),
                        clWindowFrame = SystemColor(6), clMenuText = SystemColor(7),
                        clWindowText = SystemColor(8), clCaptionText = SystemColor(9),
                        clActiveBorder = SystemColor(10), clInactiveBorder = SystemColor(11),
                        clAppWorkSpace = SystemColor(12), clHighlight = SystemColor(13),
                        clHighlightText = SystemColor(14), clBtnFace = SystemColor(15),
                        clBtnShadow = SystemColor(16), clGrayText = SystemColor(17),
                        clBtnText = SystemColor(18), clInactiveCaptionText = SystemColor(19),
                        clBtnHighlight = SystemColor(20), cl3DDkShadow = SystemColor(21),
                        cl3DLight = SystemColor(22), clInfoText = SystemColor(23),
                        clInfoBk = SystemColor(24);
std::span<const TIdentEntry> ColorIdents();

class TPropInfo {
public:
    TPropInfo(std::string name, TPropKind kind) : name_(std::move(name)), kind_(kind) {}

    const std::string& Name() const { return name_; }
    TPropKind Kind() const { return kind_; }
    const TEnumInfo* EnumInfo() const { return enum_info_; }
    std::span<const TIdentEntry> Idents() const { return idents_; }
    // The class a Component property's value must be.
    const TClassInfo* RefClass() const { return ref_class_ != nullptr ? &ref_class_() : nullptr; }
    std::int64_t MinValue() const { return min_; }
    std::int64_t MaxValue() const { return max_; }
    // False for a property declared NoDefault (written always).
    bool HasDefault() const { return has_default_; }
    std::int64_t DefaultOrd() const { return def_ord_; }
    double DefaultFloat() const { return def_float_; }
    const std::string& DefaultString() const { return def_string_; }

    // Declaration.
    template <class V>
    TPropInfo& Default(V value);
    TPropInfo& NoDefault() {
        has_default_ = false;
        return *this;
    }
    TPropInfo& Stored(bool stored);
    TPropInfo& Stored(std::function<bool(const TObject*)> rule) {
        stored_ = std::move(rule);
        return *this;
    }
    TPropInfo& Idents(std::span<const TIdentEntry> idents) {
        idents_ = idents;
        return *this;
    }

    // Whether the writer writes it: the stored rule holds and the value is not the default.
    bool IsStored(const TObject* obj) const;
    // The stored rule alone, whatever the value.
    bool StoredRuleHolds(const TObject* obj) const { return !stored_ || stored_(obj); }
    bool IsDefault(const TObject* obj) const;

    // Access by kind. Integer, Boolean, Enumeration, Set (bits) and Color go through the ordinal.
    std::int64_t GetOrd(const TObject* obj) const { return get_ord_(obj); }
    void SetOrd(TObject* obj, std::int64_t v) const { set_ord_(obj, v); }
    double GetFloat(const TObject* obj) const { return get_float_(obj); }
    void SetFloat(TObject* obj, double v) const { set_float_(obj, v); }
    std::string GetString(const TObject* obj) const { return get_string_(obj); }
    void SetString(TObject* obj, const std::string& v) const { set_string_(obj, v); }
    // Component, Object, Collection.
    TObject* GetObject(const TObject* obj) const { return get_object_(obj); }
    bool CanSetObject() const { return static_cast<bool>(set_object_); }
    void SetObject(TObject* obj, TObject* v) const { set_object_(obj, v); }
    // Event: whether bound; bind a handler made by TMethodInfo::bind (false when the handler's
    // signature is not the event's); clear.
    bool IsEventSet(const TObject* obj) const { return event_set_(obj); }
    bool SetEvent(TObject* obj, const std::any& handler) const { return set_event_(obj, handler); }
    void ClearEvent(TObject* obj) const { clear_event_(obj); }

private:
    template <class T>
    friend class TClassBuilder;

    std::string name_;
    TPropKind kind_;
    const TEnumInfo* enum_info_ = nullptr;
    std::span<const TIdentEntry> idents_;
    // Looked up when used: a class may refer to itself while its information is being built.
    const TClassInfo& (*ref_class_)() = nullptr;
    std::int64_t min_ = 0, max_ = 0;
    bool has_default_ = true;
    std::int64_t def_ord_ = 0;
    double def_float_ = 0;
    std::string def_string_;
    std::function<bool(const TObject*)> stored_;

    std::function<std::int64_t(const TObject*)> get_ord_;
    std::function<void(TObject*, std::int64_t)> set_ord_;
    std::function<double(const TObject*)> get_float_;
    std::function<void(TObject*, double)> set_float_;
    std::function<std::string(const TObject*)> get_string_;
    std::function<void(TObject*, const std::string&)> set_string_;
    std::function<TObject*(const TObject*)> get_object_;
    std::function<void(TObject*, TObject*)> set_object_;
    std::function<bool(const TObject*)> event_set_;
    std::function<bool(TObject*, const std::any&)> set_event_;
    std::function<void(TObject*)> clear_event_;
};

template <class V>
TPropInfo& TPropInfo::Default(V value) {
    has_default_ = true;
    if constexpr (std::is_convertible_v<V, std::string_view>) {
        def_string_ = std::string(std::string_view(value));
    } else if constexpr (std::is_enum_v<V>) {
        def_ord_ = static_cast<std::int64_t>(value);
    } else if constexpr (requires { value.Bits(); }) {
        def_ord_ = static_cast<std::int64_t>(value.Bits());
    } else if constexpr (std::is_same_v<V, bool>) {
        def_ord_ = value ? 1 : 0;
    } else {
        if (kind_ == TPropKind::Single || kind_ == TPropKind::Double)
            def_float_ = static_cast<double>(value);
        else
            def_ord_ = static_cast<std::int64_t>(value);
    }
    return *this;
}

namespace detail {
template <class G, class T>
using GetResult = std::remove_cvref_t<std::invoke_result_t<G, const T&>>;
template <class M>
struct MemberFunctionSignature;
template <class C, class R, class... A>
struct MemberFunctionSignature<R (C::*)(A...)> {
    using type = R(A...);
};
template <class C, class R, class... A>
struct MemberFunctionSignature<R (C::*)(A...) const> {
    using type = R(A...);
};
} // namespace detail

// Declares the published properties and handlers of class T.
template <class T>
class TClassBuilder {
public:
    explicit TClassBuilder(TClassInfo& info) : info_(info) {}

    // get: a const member function (or callable on const T&); set: a member function taking the
    // value (or callable on T&, value).
    template <class G, class S>
    TPropInfo& Integer(const char* name, G get, S set) {
        using V = detail::GetResult<G, T>;
        static_assert(std::is_integral_v<V>, "Integer properties read an integral type");
        auto& p = Add(name, TPropKind::Integer);
        p.min_ = static_cast<std::int64_t>(std::numeric_limits<V>::min());
        p.max_ = static_cast<std::int64_t>(std::numeric_limits<V>::max());
        OrdAccess<V>(p, get, set);
        return p;
    }
    template <class G, class S>
    TPropInfo& Color(const char* name, G get, S set) {
        auto& p = Integer(name, get, set);
        p.kind_ = TPropKind::Color;
        p.idents_ = ColorIdents();
        return p;
    }
    template <class G, class S>
    TPropInfo& Boolean(const char* name, G get, S set) {
        auto& p = Add(name, TPropKind::Boolean);
        p.max_ = 1;
        p.get_ord_ = [get](const TObject* o) -> std::int64_t { return std::invoke(get, Self(o)) ? 1 : 0; };
        p.set_ord_ = [set](TObject* o, std::int64_t v) { std::invoke(set, Self(o), v != 0); };
        return p;
    }
    template <class G, class S>
    TPropInfo& Single(const char* name, G get, S set) {
        auto& p = Add(name, TPropKind::Single);
        p.get_float_ = [get](const TObject* o) { return static_cast<double>(std::invoke(get, Self(o))); };
        p.set_float_ = [set](TObject* o, double v) { std::invoke(set, Self(o), static_cast<float>(v)); };
        return p;
    }
    template <class G, class S>
    TPropInfo& Double(const char* name, G get, S set) {
        auto& p = Add(name, TPropKind::Double);
        p.get_float_ = [get](const TObject* o) { return static_cast<double>(std::invoke(get, Self(o))); };
        p.set_float_ = [set](TObject* o, double v) { std::invoke(set, Self(o), v); };
        return p;
    }
    template <class G, class S>
    TPropInfo& String(const char* name, G get, S set) {
        auto& p = Add(name, TPropKind::String);
        p.get_string_ = [get](const TObject* o) { return std::string(std::invoke(get, Self(o))); };
        p.set_string_ = [set](TObject* o, const std::string& v) { std::invoke(set, Self(o), v); };
        return p;
    }
    // Enumerations and sets of them are written by the names their VANTOR_ENUM declaration gives.
    template <class G, class S>
    TPropInfo& Enumeration(const char* name, G get, S set) {
        using V = detail::GetResult<G, T>;
        static_assert(std::is_enum_v<V>, "Enumeration properties read an enumeration");
        auto& p = Add(name, TPropKind::Enumeration);
        p.enum_info_ = &EnumInfoOf(V{});
        p.max_ = p.enum_info_->Count() - 1;
        OrdAccess<V>(p, get, set);
        return p;
    }
    template <class G, class S>
    TPropInfo& Set(const char* name, G get, S set) {
        using V = detail::GetResult<G, T>;
        auto& p = Add(name, TPropKind::Set);
        p.enum_info_ = &EnumInfoOf(typename V::value_type{});
        p.get_ord_ = [get](const TObject* o) {
            return static_cast<std::int64_t>(std::invoke(get, Self(o)).Bits());
        };
        p.set_ord_ = [set](TObject* o, std::int64_t v) {
            std::invoke(set, Self(o), V::FromBits(static_cast<std::uint64_t>(v)));
        };
        return p;
    }
    // A reference to a component of class U (or a descendant), not owned.
    template <class G, class S>
    TPropInfo& Component(const char* name, G get, S set) {
        using P = detail::GetResult<G, T>;
        using U = std::remove_cv_t<std::remove_pointer_t<P>>;
        static_assert(std::is_base_of_v<TComponent, U>, "Component properties refer to components");
        auto& p = Add(name, TPropKind::Component);
        p.ref_class_ = &U::StaticClass;
        p.get_object_ = [get](const TObject* o) -> TObject* { return std::invoke(get, Self(o)); };
        p.set_object_ = [set](TObject* o, TObject* v) {
            std::invoke(set, Self(o), dynamic_cast<U*>(v));
        };
        return p;
    }
    // An owned sub-object; the form sets its properties in place.
    template <class G>
    TPropInfo& Object(const char* name, G get) {
        using P = detail::GetResult<G, T>;
        using U = std::remove_cv_t<std::remove_pointer_t<P>>;
        static_assert(std::is_base_of_v<TPersistent, U>, "Object properties hold persistent objects");
        auto& p = Add(name, std::is_base_of_v<TCollection, U> ? TPropKind::Collection : TPropKind::Object);
        p.ref_class_ = &U::StaticClass;
        p.get_object_ = [get](const TObject* o) -> TObject* {
            return const_cast<U*>(std::invoke(get, Self(o)));
        };
        return p;
    }
    template <class G>
    TPropInfo& Collection(const char* name, G get) {
        using U = std::remove_cv_t<std::remove_pointer_t<detail::GetResult<G, T>>>;
        static_assert(std::is_base_of_v<TCollection, U>, "Collection properties hold collections");
        return Object(name, get);
    }
    // A base class's property published again by T, so that T can give it a default (or a stored
    // rule) of its own; it keeps the base's access and its place among the properties.
    TPropInfo& Redeclare(const char* name) {
        const TPropInfo* base = info_.Parent() != nullptr ? info_.Parent()->FindProperty(name) : nullptr;
        if (base == nullptr) throw EFilerError(info_.Name() + " redeclares " + name + ", which it does not inherit");
        return info_.AddProperty(std::make_unique<TPropInfo>(*base));
    }
    // An event held in a std::function member of T.
    template <class F, class C>
    TPropInfo& Event(const char* name, std::function<F> C::*member) {
        static_assert(std::is_base_of_v<C, T> && std::is_base_of_v<TComponent, T>,
                      "events belong to components");
        auto& p = Add(name, TPropKind::Event);
        p.event_set_ = [member](const TObject* o) { return static_cast<bool>(Self(o).*member); };
        p.set_event_ = [member](TObject* o, const std::any& h) {
            const auto* f = std::any_cast<std::function<F>>(&h);
            if (f == nullptr) return false;
            Self(o).*member = *f;
            return true;
        };
        p.clear_event_ = [member](TObject* o) { Self(o).*member = nullptr; };
        return p;
    }
    // A published handler that events can be bound to by name.
    template <class M>
    void Method(const char* name, M method) {
        using F = typename detail::MemberFunctionSignature<M>::type;
        info_.AddMethod({name, [method](TObject* self) -> std::any {
                             T* target = static_cast<T*>(self);
                             return std::function<F>([target, method](auto&&... args) {
                                 return (target->*method)(std::forward<decltype(args)>(args)...);
                             });
                         }});
    }

private:
    static const T& Self(const TObject* o) { return *static_cast<const T*>(o); }
    static T& Self(TObject* o) { return *static_cast<T*>(o); }

    TPropInfo& Add(const char* name, TPropKind kind) {
        return info_.AddProperty(std::make_unique<TPropInfo>(name, kind));
    }
    template <class V, class G, class S>
    static void OrdAccess(TPropInfo& p, G get, S set) {
        p.get_ord_ = [get](const TObject* o) {
            return static_cast<std::int64_t>(std::invoke(get, Self(o)));
        };
        p.set_ord_ = [set](TObject* o, std::int64_t v) { std::invoke(set, Self(o), static_cast<V>(v)); };
    }

    TClassInfo& info_;
};

// Builds the class information of T, a direct descendant of Base, with the properties and
// handlers that declare() adds. The class is creatable by name when it can be constructed from an
// owner component (components), a collection (collection items) or nothing (other persistents).
template <class T, class Base, class Declare>
TClassInfo DefineClass(const char* name, Declare declare) {
    static_assert(std::is_base_of_v<Base, T>);
    TClassInfo info(name, &Base::StaticClass());
    if constexpr (!std::is_abstract_v<T>) {
        if constexpr (std::is_base_of_v<TComponent, T> && std::is_constructible_v<T, TComponent*>) {
            info.SetFactory([](TComponent* owner) -> TObject* { return new T(owner); });
        } else if constexpr (std::is_base_of_v<TCollectionItem, T> &&
                             std::is_constructible_v<T, TCollection*>) {
            info.SetItemFactory([](TCollection* c) -> TCollectionItem* { return new T(c); });
        } else if constexpr (std::is_default_constructible_v<T>) {
            info.SetFactory([](TComponent*) -> TObject* { return new T(); });
        }
    }
    TClassBuilder<T> builder(info);
    declare(builder);
    return info;
}

template <class T, class Base>
TClassInfo DefineClass(const char* name) {
    return DefineClass<T, Base>(name, [](TClassBuilder<T>&) {});
}

} // namespace vantor
