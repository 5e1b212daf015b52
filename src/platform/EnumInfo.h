#pragma once
// Enumerations whose values have names: published properties read and write them by name.
//
//   VANTOR_ENUM(TFogMode, std::uint8_t, fmLinear, fmExp, fmExp2);
//
// declares the enumeration and, from the same list, its names: EnumInfoOf(TFogMode{}) (found by
// argument-dependent lookup, as the property builder finds it) has the type name "TFogMode" and
// the names "fmLinear", "fmExp", "fmExp2". The list is split while compiling, so the names cannot
// drift from the enumerators: the values are 0, 1, 2... in order (an enumerator with a value of
// its own does not compile), and a list that does not split into one name a value does not either.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace vantor {

// The names of an enumeration's values, in declaration order (value i is Name(i)).
class TEnumInfo {
public:
    constexpr TEnumInfo(std::string_view typeName, std::span<const std::string_view> names)
        : type_name_(typeName), names_(names) {}
    std::string_view TypeName() const { return type_name_; }
    int Count() const { return static_cast<int>(names_.size()); }
    // Empty for a value out of range.
    std::string_view Name(int value) const;
    // The value of a name (ASCII case ignored), -1 when there is none.
    int ValueOf(std::string_view name) const;

private:
    std::string_view type_name_;
    std::span<const std::string_view> names_;
};

namespace detail {
// The N names of a list "a, b, c" as the preprocessor writes an enumerator list (comments gone,
// white space folded; a trailing comma allowed). Not a constant expression unless there are
// exactly N names.
template <std::size_t N>
constexpr std::array<std::string_view, N> SplitEnumNames(std::string_view list) {
    std::array<std::string_view, N> names{};
    std::size_t count = 0;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        std::string_view name = list.substr(0, comma);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        const bool last = comma == std::string_view::npos;
        if (name.empty() ? !last : count == N)
            throw "an enumerator list with an empty name or more names than values";
        if (!name.empty()) names[count++] = name;
        list = last ? std::string_view() : list.substr(comma + 1);
    }
    if (count != N) throw "an enumerator list with fewer names than values";
    return names;
}
} // namespace detail

} // namespace vantor

// Declares enumeration Name over Type with the given enumerators, and EnumInfoOf(Name) with their
// names (written after the macro with a semicolon, as a declaration).
#define VANTOR_ENUM(Name, Type, ...)                                                                   \
    enum Name : Type { __VA_ARGS__ };                                                                  \
    inline const ::vantor::TEnumInfo& EnumInfoOf(Name) {                                               \
        static constexpr std::size_t count = std::initializer_list<Name>{__VA_ARGS__}.size();          \
        static constexpr auto names = ::vantor::detail::SplitEnumNames<count>(#__VA_ARGS__);           \
        static constexpr ::vantor::TEnumInfo info(#Name, names);                                       \
        return info;                                                                                   \
    }                                                                                                  \
    const ::vantor::TEnumInfo& EnumInfoOf(Name)
