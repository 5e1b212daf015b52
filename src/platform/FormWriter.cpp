/*
 * Turns a component tree into the text form description. WriteComponent builds a TFormSaver over
 * the root and lets WriteObject walk it. Each component becomes an "object" block holding its
 * stored properties one per line and then its children, with each level indented two more spaces.
 * Object properties are flattened into dotted names and collections into "<item ... end>" lists.
 * Binary properties that an object defines through DefineProperties come back into the saver,
 * which writes them as hex under the prefix and indent it set for that object. The float and
 * string formatters and the tagged binary data writer used for property values also live here.
 */
#include "platform/FormWriter.h"

#include <charconv>
#include <cmath>

#include "platform/FormReader.h"
#include "platform/Properties.h"

namespace vantor {

namespace {

// NaN and the infinities get fixed words instead of to_chars' own spelling. Other values use
// to_chars with no precision given, which writes the shortest digits that read back to the same
// value, e.g. 0.1f gives "0.1" rather than "0.100000001".
template <class F>
std::string FormatFloat(F value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

// Each byte becomes two upper-case hex digits, high nibble first, inside braces, so bytes 0x0A
// 0xFF give "{0AFF}". With 40 bytes, lines of 32 and 8 bytes start below, indented two spaces past
// indent, and the closing brace follows the last digit directly.
std::string Hex(const std::vector<std::uint8_t>& bytes, const std::string& indent) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "{";
    // Short data stays on the property's line; longer data runs 32 bytes per line below it.
    bool wrap = bytes.size() > 32;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (wrap && i % 32 == 0) out += "\n" + indent + "  ";
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out + "}";
}

// Is the TFiler handed to DefineProperties, so an object's binary properties come back into
// DefineBinaryProperty while prefix_ and indent_ hold that object's dotted name prefix and indent.
class TFormSaver : public TFiler {
public:
    explicit TFormSaver(TComponent* root) : root_(root) {}

    // The header line is "object Name: Class", or only the class when the component has no name.
    // csWriting is set while the component's properties and children are written and is then
    // restored to its earlier value rather than cleared.
    void WriteObject(TComponent* comp, const std::string& indent) {
        out_ += indent + "object ";
        out_ += comp->Name().empty() ? comp->ClassName() : comp->Name() + ": " + comp->ClassName();
        out_ += "\n";
        bool wasWriting = comp->ComponentState().Contains(csWriting);
        comp->SetComponentStateFlag(csWriting, true);
        WriteProperties(comp, comp, "", indent + "  ");
        // Each child that GetChildren reports (given the root) is written recursively, two spaces
        // deeper, before this component's closing "end".
        comp->GetChildren([&](TComponent* child) { WriteObject(child, indent + "  "); }, root_);
        comp->SetComponentStateFlag(csWriting, wasWriting);
        out_ += indent + "end\n";
    }

    // Moves the buffer out, so call it once, after WriteObject.
    std::string Text() { return std::move(out_); }

    // Ignores the reader callback and writes nothing when hasData is false; otherwise the writer
    // callback supplies the bytes, which Hex lays out under the indent_ set by WriteProperties.
    void DefineBinaryProperty(const std::string& name, const TBinaryRead&, const TBinaryWrite& write,
                              bool hasData) override {
        if (!hasData) return;
        out_ += indent_ + prefix_ + name + " = " + Hex(write(), indent_) + "\n";
    }

private:
    // Walks the class's published properties in order and skips those IsStored rejects. comp stays
    // the component being written through recursion into sub-objects and collection items, while
    // instance is the object being read and prefix is the dotted path to it, e.g. "Outer." for the
    // properties of an object property named Outer.
    void WriteProperties(TComponent* comp, TObject* instance, const std::string& prefix,
                         const std::string& indent) {
        for (const TPropInfo* prop : instance->ClassType().Properties()) {
            if (!prop->IsStored(instance)) continue;
            const std::string name = prefix + prop->Name();
            switch (prop->Kind()) {
            case TPropKind::Object:
                // An object property has no value of its own: its properties follow at the same
                // indent, named with this property's name and a dot in front.
                WriteProperties(comp, prop->GetObject(instance), name + ".", indent);
                break;
            case TPropKind::Collection:
                WriteCollection(comp, static_cast<TCollection*>(prop->GetObject(instance)), name, indent);
                break;
            case TPropKind::Event: {
                // Handler names are looked up only for properties of the component itself, so
                // events of sub-objects and collection items write nothing; an empty name also
                // writes no line.
                std::string handler = instance == comp ? comp->EventHandlerName(prop->Name()) : "";
                if (!handler.empty()) out_ += indent + name + " = " + handler + "\n";
                break;
            }
            case TPropKind::Component: {
                std::string ref = Reference(static_cast<TComponent*>(prop->GetObject(instance)));
                // An unset or unnamed reference comes back empty and leaves the property out.
                if (!ref.empty()) out_ += indent + name + " = " + ref + "\n";
                break;
            }
            default:
                out_ += indent + name + " = " + Value(*prop, instance) + "\n";
            }
        }
        // After the published properties, a TPersistent may define binary properties. prefix_ and
        // indent_ are pointed at this instance so DefineBinaryProperty names and indents them
        // correctly. They are restored afterwards because this call can be nested inside the
        // WriteProperties of an enclosing object.
        if (auto* persistent = dynamic_cast<TPersistent*>(instance)) {
            std::string savedPrefix = prefix_, savedIndent = indent_;
            prefix_ = prefix;
            indent_ = indent;
            persistent->DefineProperties(*this);
            prefix_ = savedPrefix;
            indent_ = savedIndent;
        }
    }

    // Writes "name = <", then for each item an "item" line, its properties four spaces deeper and
    // an "end" line, and puts ">" right after the last "end". An empty collection gives "name =
    // <>".
    void WriteCollection(TComponent* comp, TCollection* coll, const std::string& name, const std::string& indent) {
        out_ += indent + name + " = <";
        for (int i = 0; i < coll->Count(); ++i) {
            out_ += "\n" + indent + "  item\n";
            WriteProperties(comp, coll->Items(i), "", indent + "    ");
            out_ += indent + "  end";
        }
        out_ += ">\n";
    }

    // The root and components owned by the root are named alone. A component whose owner has a
    // name is written as Owner.Name, and any other component by its own name. Null or unnamed
    // gives empty, which the caller takes as no value.
    std::string Reference(TComponent* c) const {
        if (c == nullptr || c->Name().empty()) return "";
        if (c == root_ || c->Owner() == root_) return c->Name();
        if (c->Owner() != nullptr && !c->Owner()->Name().empty()) return c->Owner()->Name() + "." + c->Name();
        return c->Name();
    }

    static std::string Value(const TPropInfo& prop, TObject* instance) {
        switch (prop.Kind()) {
        case TPropKind::Integer:
        case TPropKind::Color: {
            // Integers and colours first look for an identifier in prop.Idents() with the same
            // value, and fall back to the decimal number.
            std::int64_t v = prop.GetOrd(instance);
            for (const TIdentEntry& e : prop.Idents())
                if (e.value == v) return e.name;
            return std::to_string(v);
        }
        case TPropKind::Boolean: return prop.GetOrd(instance) != 0 ? "True" : "False";
        case TPropKind::Single: return FormatSingle(static_cast<float>(prop.GetFloat(instance)));
        case TPropKind::Double: return FormatDouble(prop.GetFloat(instance));
        case TPropKind::String: return QuoteString(prop.GetString(instance));
        case TPropKind::Enumeration: {
            std::string_view n = prop.EnumInfo()->Name(static_cast<int>(prop.GetOrd(instance)));
            // An ordinal that has no name is written as the name of value 0.
            return std::string(n.empty() ? prop.EnumInfo()->Name(0) : n);
        }
        case TPropKind::Set: {
            // Bit i of the ordinal means enum value i is in the set, so bits 101 over values A, B,
            // C write "[A, C]". Only the first 64 values can be held.
            auto bits = static_cast<std::uint64_t>(prop.GetOrd(instance));
            std::string out = "[";
            for (int i = 0; i < prop.EnumInfo()->Count() && i < 64; ++i) {
                if ((bits >> i & 1) == 0) continue;
                if (out.size() > 1) out += ", ";
                out += prop.EnumInfo()->Name(i);
            }
            return out + "]";
        }
        // Other kinds give an empty value, but the property line is still written.
        default: return "";
        }
    }

    TComponent* root_;
    // All text written so far; Text() moves it out.
    std::string out_;
    // Name prefix and indent of the object whose DefineProperties is running.
    std::string prefix_, indent_;
};

} // namespace

std::string FormatSingle(float value) { return FormatFloat(value); }
std::string FormatDouble(double value) { return FormatFloat(value); }

// Printable characters go into single-quoted runs, with each quote doubled. A byte below 0x20 or
// equal to 0x7F closes any open run and is written as # and its decimal code. For example, "it's"
// followed by a line feed gives 'it''s'#10. Bytes from 0x80 up stay inside runs unchanged, and an
// empty string gives ''.
std::string QuoteString(const std::string& text) {
    std::string out;
    bool open = false;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            if (open) out += '\'';
            open = false;
            out += '#';
            out.append(std::to_string(u));
            continue;
        }
        if (!open) out += '\'';
        open = true;
        out += c;
        if (c == '\'') out += '\'';
    }
    if (open) out += '\'';
    return out.empty() ? "''" : out;
}

// A tag byte, then the four bytes of the value, least significant first, so -1 gives the tag and
// FF FF FF FF.
void TComponentDataWriter::WriteInteger(std::int32_t value) {
    data_.push_back(kDataTagInteger);
    auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) data_.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

// A boolean is a tag alone, with no payload.
void TComponentDataWriter::WriteBoolean(bool value) { data_.push_back(value ? kDataTagTrue : kDataTagFalse); }

// A tag, the length as four bytes least significant first, then the characters with no terminator.
void TComponentDataWriter::WriteString(const std::string& value) {
    data_.push_back(kDataTagString);
    auto n = static_cast<std::uint32_t>(value.size());
    for (int i = 0; i < 4; ++i) data_.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    Write(value.data(), value.size());
}

// A tag, then the float's bytes in the machine's own byte order.
void TComponentDataWriter::WriteSingle(float value) {
    data_.push_back(kDataTagSingle);
    Write(&value, sizeof value);
}

// Appends bytes with no tag, for callers that frame the data themselves.
void TComponentDataWriter::Write(const void* data, std::size_t size) {
    auto* bytes = static_cast<const std::uint8_t*>(data);
    data_.insert(data_.end(), bytes, bytes + size);
}

// The whole tree in one pass; the text starts with the root's "object" line at no indent.
std::string WriteComponent(TComponent* root) {
    TFormSaver saver(root);
    saver.WriteObject(root, "");
    return saver.Text();
}

} // namespace vantor
