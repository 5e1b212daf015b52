// Every class the registry can create: its published defaults are the values a new object has,
// a new object writes none of them, any other value of a property reads back exactly, and every
// value of an enumeration is written by its own name.
#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Control.h"
#include "platform/FormReader.h"
#include "platform/FormWriter.h"
#include "platform/Properties.h"
#include "platform/XDisplay.h"

namespace vantor {
namespace {

bool IsPlain(const TPropInfo& p) {
    switch (p.Kind()) {
    case TPropKind::Integer:
    case TPropKind::Single:
    case TPropKind::Double:
    case TPropKind::Boolean:
    case TPropKind::String:
    case TPropKind::Enumeration:
    case TPropKind::Set:
    case TPropKind::Color:
        return true;
    default:
        return false;
    }
}

// A property's value as comparable text; floating-point values by their bits.
std::string ValueText(const TPropInfo& p, const TObject* obj) {
    std::string text(1, ' ');
    switch (p.Kind()) {
    case TPropKind::Single:
        text[0] = 's';
        text += std::to_string(std::bit_cast<std::uint32_t>(static_cast<float>(p.GetFloat(obj))));
        break;
    case TPropKind::Double:
        text[0] = 'd';
        text += std::to_string(std::bit_cast<std::uint64_t>(p.GetFloat(obj)));
        break;
    case TPropKind::String:
        text[0] = '\'';
        text += p.GetString(obj);
        break;
    default:
        text += std::to_string(p.GetOrd(obj));
    }
    return text;
}

// A plain property of an object or of one of its published sub-objects, by its dotted path.
struct TPlainProp {
    std::string path;
    std::vector<const TPropInfo*> chain; // the Object properties leading to it, then the property
};

TObject* Holder(const TPlainProp& prop, TObject* root) {
    for (size_t i = 0; i + 1 < prop.chain.size() && root != nullptr; ++i)
        root = prop.chain[i]->GetObject(root);
    return root;
}

void CollectPlain(const TClassInfo& cls, TObject* obj, const std::string& prefix,
                  std::vector<const TPropInfo*> chain, std::vector<TPlainProp>& out, int depth = 0) {
    for (const TPropInfo* p : cls.Properties()) {
        auto here = chain;
        here.push_back(p);
        if (IsPlain(*p)) {
            out.push_back({prefix + p->Name(), here});
        } else if (p->Kind() == TPropKind::Object && depth < 4) {
            if (TObject* sub = p->GetObject(obj))
                CollectPlain(sub->ClassType(), sub, prefix + p->Name() + ".", here, out, depth + 1);
        }
    }
}

std::vector<TPlainProp> PlainProps(TObject* obj) {
    std::vector<TPlainProp> out;
    CollectPlain(obj->ClassType(), obj, "", {}, out);
    return out;
}

// Values other than the current one, most ordinary first.
std::vector<std::int64_t> OrdCandidates(const TPropInfo& p, std::int64_t v) {
    std::vector<std::int64_t> c;
    switch (p.Kind()) {
    case TPropKind::Boolean:
        return {v == 0 ? 1 : 0};
    case TPropKind::Enumeration:
        for (int i = 1; i < p.EnumInfo()->Count(); ++i) c.push_back((v + i) % p.EnumInfo()->Count());
        return c;
    case TPropKind::Set:
        for (int i = 0; i < p.EnumInfo()->Count(); ++i) c.push_back(v ^ (std::int64_t(1) << i));
        return c;
    default:
        for (std::int64_t d : {v + 1, v - 1, v * 2, v / 2, std::int64_t(1), std::int64_t(3), std::int64_t(100)})
            if (d != v && d >= p.MinValue() && d <= p.MaxValue()) c.push_back(d);
        return c;
    }
}

std::vector<double> FloatCandidates(double v) {
    std::vector<double> c;
    for (double d : {v * 0.5, v + 0.25, v - 0.25, v * 2, 0.75, 1.0, 3.0})
        if (d != v) c.push_back(d);
    return c;
}

// Gives the property a value other than the current one that the setter keeps; false when none.
bool SetOtherValue(const TPropInfo& p, TObject* obj) {
    const std::string before = ValueText(p, obj);
    auto kept = [&] { return ValueText(p, obj) != before; };
    if (p.Kind() == TPropKind::String) {
        // A property that names a file to load keeps only the name of one that can be read.
        if (p.Name() == "FileName") {
            p.SetString(obj, VANTOR_SOURCE_DIR "/examples/pyramid.obj");
            return kept();
        }
        p.SetString(obj, p.GetString(obj) == "Other1" ? "Other2" : "Other1");
        if (kept()) return true;
        // A property that names a class keeps only the name of a registered one.
        for (const TClassInfo* cls : RegisteredClasses()) {
            p.SetString(obj, cls->Name());
            if (kept()) return true;
        }
        return false;
    }
    if (p.Kind() == TPropKind::Single || p.Kind() == TPropKind::Double) {
        for (double d : FloatCandidates(p.GetFloat(obj))) {
            const double want = p.Kind() == TPropKind::Single ? double(float(d)) : d;
            p.SetFloat(obj, want);
            if (p.GetFloat(obj) == want) return true;
        }
        return false;
    }
    for (std::int64_t d : OrdCandidates(p, p.GetOrd(obj))) {
        p.SetOrd(obj, d);
        if (p.GetOrd(obj) == d) return true;
    }
    return false;
}

// Gives the property its declared default; false when it has it already or the setter refuses it.
bool SetDeclaredDefault(const TPropInfo& p, TObject* obj) {
    if (!p.HasDefault() || p.IsDefault(obj)) return false;
    if (p.Kind() == TPropKind::String)
        p.SetString(obj, p.DefaultString());
    else if (p.Kind() == TPropKind::Single || p.Kind() == TPropKind::Double)
        p.SetFloat(obj, p.DefaultFloat());
    else
        p.SetOrd(obj, p.DefaultOrd());
    return p.IsDefault(obj);
}

class PublishedProperties : public ::testing::Test {
protected:
    void SetUp() override {
        XDisplay::Get();
        Application().Initialize();
    }

    // Classes created by name with an owner: every registered component class, and the persistent
    // classes made without one. A few belong to one kind of owner only and refuse any other:
    // those are left out.
    static std::vector<const TClassInfo*> Creatable() {
        std::vector<const TClassInfo*> result;
        TComponent owner(nullptr);
        for (const TClassInfo* cls : RegisteredClasses()) {
            if (!cls->CanCreate()) continue;
            try {
                TObject* obj = cls->Create(&owner);
                if (!cls->InheritsFrom(TComponent::StaticClass())) delete obj;
                result.push_back(cls);
            } catch (const Exception&) {
            }
        }
        return result;
    }
    static bool IsComponentClass(const TClassInfo& cls) {
        return cls.InheritsFrom(TComponent::StaticClass());
    }
};

TEST_F(PublishedProperties, DeclaredDefaultsAreTheValuesOfANewObject) {
    TComponent owner(nullptr);
    int checked = 0;
    for (const TClassInfo* cls : Creatable()) {
        SCOPED_TRACE(cls->Name());
        TObject* proto = cls->Create(&owner);
        std::unique_ptr<TObject> freeLater(IsComponentClass(*cls) ? nullptr : proto);
        for (const TPlainProp& prop : PlainProps(proto)) {
            const TPropInfo& p = *prop.chain.back();
            TObject* holder = Holder(prop, proto);
            // A property its class does not store here (derived from others) has no default to keep.
            if (!p.HasDefault() || holder == nullptr || !p.StoredRuleHolds(holder)) continue;
            ++checked;
            EXPECT_TRUE(p.IsDefault(holder))
                << cls->Name() << "." << prop.path << " is " << ValueText(p, holder)
                << " in a new object, not its published default";
        }
    }
    EXPECT_GT(checked, 200);
}

TEST_F(PublishedProperties, NewObjectsWriteOnlyPropertiesWithoutDefault) {
    TComponent owner(nullptr);
    for (const TClassInfo* cls : Creatable()) {
        if (!IsComponentClass(*cls)) continue;
        SCOPED_TRACE(cls->Name());
        auto* proto = static_cast<TComponent*>(cls->Create(&owner));
        proto->SetName("Proto");
        const TFormObject written = ParseForm(WriteComponent(proto));
        for (const TFormProperty& line : written.properties) {
            if (line.value.kind == TFormValue::vkBinary) continue;
            std::string path;
            const TObject* holder = proto;
            const TPropInfo* p = nullptr;
            for (const std::string& name : line.path) {
                if (!path.empty()) path += ".";
                path += name;
                if (p != nullptr) holder = p->GetObject(holder);
                p = holder != nullptr ? holder->ClassType().FindProperty(name) : nullptr;
                if (p == nullptr) break;
            }
            const bool named = path == "Name";
            EXPECT_TRUE(named || (p != nullptr && !p->HasDefault()))
                << "a new " << cls->Name() << " writes " << path;
        }
        delete proto;
    }
}

TEST_F(PublishedProperties, EveryOtherValueReadsBackExactly) {
    TComponent owner(nullptr), readOwner(nullptr);
    int roundTrips = 0;
    for (const TClassInfo* cls : Creatable()) {
        if (!IsComponentClass(*cls)) continue;
        SCOPED_TRACE(cls->Name());
        const size_t count = [&] {
            std::unique_ptr<TObject> probe(cls->Create(&owner));
            return PlainProps(probe.get()).size();
        }();
        // Each property in turn takes another value, then (where the object starts elsewhere) its
        // declared default.
        for (size_t i = 0; i < count; ++i) {
            for (bool toDefault : {false, true}) {
                auto* obj = static_cast<TComponent*>(cls->Create(&owner));
                std::unique_ptr<TComponent> freeObj(obj);
                obj->SetName("Proto");
                const std::vector<TPlainProp> props = PlainProps(obj);
                const TPlainProp& prop = props[i];
                const TPropInfo& p = *prop.chain.back();
                TObject* holder = Holder(prop, obj);
                // Name is the object's own; a property the class never stores is not in the form.
                if (holder == nullptr || prop.path == "Name" || !p.StoredRuleHolds(holder)) continue;
                SCOPED_TRACE(prop.path);
                if (toDefault) {
                    if (!SetDeclaredDefault(p, holder)) continue;
                } else if (!SetOtherValue(p, holder)) {
                    ADD_FAILURE() << cls->Name() << "." << prop.path << " keeps no value but "
                                  << ValueText(p, holder);
                    continue;
                }
                const std::string text = WriteComponent(obj);
                std::unique_ptr<TComponent> read(ReadComponent(text, &readOwner));
                ++roundTrips;
                // The changed property and every other one read back as they were written.
                const std::vector<TPlainProp> readProps = PlainProps(read.get());
                ASSERT_EQ(readProps.size(), props.size()) << cls->Name();
                for (size_t k = 0; k < props.size(); ++k) {
                    const TObject* a = Holder(props[k], obj);
                    const TObject* b = Holder(readProps[k], read.get());
                    if (a == nullptr || b == nullptr || props[k].path == "Name") continue;
                    EXPECT_EQ(ValueText(*readProps[k].chain.back(), b), ValueText(*props[k].chain.back(), a))
                        << cls->Name() << "." << props[k].path << " after setting " << prop.path << "\n"
                        << text;
                }
            }
        }
    }
    EXPECT_GT(roundTrips, 200);
}

TEST_F(PublishedProperties, EveryEnumeratorIsWrittenByItsNameAndReadBack) {
    TComponent owner(nullptr), readOwner(nullptr);
    int values = 0;
    for (const TClassInfo* cls : Creatable()) {
        if (!IsComponentClass(*cls)) continue;
        SCOPED_TRACE(cls->Name());
        const std::vector<TPlainProp> props = [&] {
            std::unique_ptr<TObject> probe(cls->Create(&owner));
            return PlainProps(probe.get());
        }();
        for (size_t i = 0; i < props.size(); ++i) {
            const TPropInfo& p = *props[i].chain.back();
            if (p.Kind() != TPropKind::Enumeration && p.Kind() != TPropKind::Set) continue;
            const TEnumInfo& names = *p.EnumInfo();
            SCOPED_TRACE(props[i].path + " of " + std::string(names.TypeName()));
            ASSERT_GT(names.Count(), 0);
            ASSERT_LE(names.Count(), 64);
            EXPECT_TRUE(names.Name(names.Count()).empty());
            if (p.Kind() == TPropKind::Enumeration) {
                EXPECT_EQ(p.MaxValue(), names.Count() - 1);
            }
            for (int v = 0; v < names.Count(); ++v) {
                const std::string name(names.Name(v));
                std::string upper = name;
                for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                EXPECT_EQ(names.ValueOf(name), v) << name;
                EXPECT_EQ(names.ValueOf(upper), v) << upper;
                // The value (alone in a set) in a form: written by that name, read back as itself.
                auto* obj = static_cast<TComponent*>(cls->Create(&owner));
                std::unique_ptr<TComponent> freeObj(obj);
                obj->SetName("Proto");
                TObject* holder = Holder(PlainProps(obj)[i], obj);
                if (holder == nullptr || !p.StoredRuleHolds(holder)) continue;
                const std::int64_t ord = p.Kind() == TPropKind::Set ? std::int64_t(1) << v : v;
                p.SetOrd(holder, ord);
                if (p.GetOrd(holder) != ord) continue; // a value this object refuses
                const std::string text = WriteComponent(obj);
                const std::string line =
                    props[i].path + " = " + (p.Kind() == TPropKind::Set ? "[" + name + "]" : name);
                if (!p.IsDefault(holder)) {
                    EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\n" << text;
                }
                ++values;
                // A control read back makes its window, which some values cannot have here (a
                // viewer's buffer depth, say): controls are read back by the round-trip test.
                if (cls->InheritsFrom(TWinControl::StaticClass())) continue;
                std::unique_ptr<TComponent> read(ReadComponent(text, &readOwner));
                const TObject* readHolder = Holder(PlainProps(read.get())[i], read.get());
                ASSERT_NE(readHolder, nullptr);
                EXPECT_EQ(p.GetOrd(readHolder), ord) << text;
            }
        }
    }
    EXPECT_GT(values, 200);
}

} // namespace
} // namespace vantor
