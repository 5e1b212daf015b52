/*
 * Looks up an enumeration's value names by index, and a value by name ignoring ASCII case.
 */
#include "platform/EnumInfo.h"

#include "platform/Component.h"

namespace vantor {

std::string_view TEnumInfo::Name(int value) const {
    if (value < 0 || value >= Count()) return {};
    return names_[static_cast<std::size_t>(value)];
}

int TEnumInfo::ValueOf(std::string_view name) const {
    // A linear scan, so the lowest matching value wins if a name repeats.
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (SameText(names_[i], name)) return static_cast<int>(i);
    return -1;
}

} // namespace vantor
