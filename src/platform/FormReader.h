#pragma once
// Reading a form description: a UTF-8 text of nested objects,
//
//   object Form1: TForm1
//     Caption = 'Form1'
//     Color = clBtnFace
//     OnCreate = FormCreate
//     object GLCube1: TGLCube
//       Position.Coordinates = {0000803F000000000000000000000000}
//       Material.FrontProperties.Diffuse.Color = {...}
//       Options = [moIgnoreFog, moNoLighting]
//       Nodes = <
//         item
//           X = 1.5
//         end>
//     end
//   end
//
// one property per line (a binary value or a collection may run over several lines). Values:
// integers (decimal or $hex), floating-point numbers (also NaN, Inf, -Inf), strings in single
// quotes ('' for a quote, #n for a character code), identifiers (True/False, enumerators, named
// colours, component references, handler names, nil), sets [a, b], binary data {hex} and
// collections <item ... end>.
//
// Every error raises EReadError whose message starts with "Line n: "; a failed read frees every
// component it created.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ClassRegistry.h"
#include "platform/Component.h"

namespace vantor {

// The parsed text, before anything is created.
struct TFormProperty;

struct TFormValue {
    enum TKind : std::uint8_t { vkInteger, vkFloat, vkString, vkIdent, vkSet, vkBinary, vkCollection };
    TKind kind = vkInteger;
    int line = 0;
    std::string text; // number as written, string contents, identifier (dotted for references)
    std::vector<std::string> members;              // vkSet
    std::vector<std::uint8_t> bytes;               // vkBinary
    std::vector<std::vector<TFormProperty>> items; // vkCollection: the properties of each item
};

struct TFormProperty {
    int line = 0;
    std::vector<std::string> path; // Material.FrontProperties.Diffuse.Color: four names
    TFormValue value;
};

struct TFormObject {
    int line = 0;
    std::string name;
    std::string className;
    std::vector<TFormProperty> properties;
    std::vector<TFormObject> children;
};

// Parses the text; syntax errors raise EReadError naming the line.
TFormObject ParseForm(std::string_view text);

// Creates the root component by its class name with the given owner, and everything nested in it
// with the root as owner. Returns the root.
TComponent* ReadComponent(std::string_view text, TComponent* owner);
// The same from a parsed text, which the caller may have adjusted (file names made absolute).
TComponent* ReadComponent(const TFormObject& tree, TComponent* owner);

// Reads into an existing root: its class must be the one the text names; the root is renamed to
// the text's name and receives the properties; nested components are created with it as owner.
void ReadRootComponent(TComponent* root, std::string_view text);

// Tags of the values in data composed by TComponentDataWriter.
inline constexpr std::uint8_t kDataTagInteger = 1, kDataTagFalse = 2, kDataTagTrue = 3, kDataTagString = 4,
                                 kDataTagSingle = 5;

// Reads what TComponentDataWriter wrote, value by value; a value of another kind than asked for,
// or data that ends too early, raises EReadError.
class TComponentDataReader {
public:
    explicit TComponentDataReader(std::span<const std::uint8_t> data) : data_(data) {}
    std::int32_t ReadInteger();
    bool ReadBoolean();
    std::string ReadString();
    float ReadSingle();
    void Read(void* out, std::size_t size);
    bool AtEnd() const { return pos_ == data_.size(); }

private:
    std::uint8_t Tag();
    std::uint32_t Raw32();
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

} // namespace vantor
