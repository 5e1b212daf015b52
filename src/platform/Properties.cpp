/*
 * Supplies the named colour table that colour properties use, the length check for binary property
 * data, and the decision of whether a published property gets written. IsStored combines a
 * property's stored rule with IsDefault, which compares the current value against the declared
 * default by kind. Properties declared with NoDefault never count as default and so are always
 * written.
 */
#include "platform/Properties.h"

#include <bit>

namespace vantor {

std::span<const TIdentEntry> ColorIdents() {
    // A function-local static is built once, on the first call. The returned span stays valid for
    // the whole program.
    static const TIdentEntry idents[] = {
        {clBlack, "clBlack"},
        {clMaroon, "clMaroon"},
        {clGreen, "clGreen"},
        {clOlive, "clOlive"},
        {clNavy, "clNavy"},
        {clPurple, "clPurple"},
        {clTeal, "clTeal"},
        {clGray, "clGray"},
        {clSilver, "clSilver"},
        {clRed, "clRed"},
        {clLime, "clLime"},
        {clYellow, "clYellow"},
        {clBlue, "clBlue"},
        {clFuchsia, "clFuchsia"},
        {clAqua, "clAqua"},
        {clWhite, "clWhite"},
        {clNone, "clNone"},
        {clDefault, "clDefault"},
        {clScrollBar, "clScrollBar"},
        {clBackground, "clBackground"},
        {clActiveCaption, "clActiveCaption"},
        {clInactiveCaption, "clInactiveCaption"},
        {clMenu, "clMenu"},
        {clWindow, "clWindow"},
        {clWindowFrame, "clWindowFrame"},
        {clMenuText, "clMenuText"},
        {clWindowText, "clWindowText"},
        {clCaptionText, "clCaptionText"},
        {clActiveBorder, "clActiveBorder"},
        {clInactiveBorder, "clInactiveBorder"},
        {clAppWorkSpace, "clAppWorkSpace"},
        {clHighlight, "clHighlight"},
        {clHighlightText, "clHighlightText"},
        {clBtnFace, "clBtnFace"},
        {clBtnShadow, "clBtnShadow"},
        {clGrayText, "clGrayText"},
        {clBtnText, "clBtnText"},
        {clInactiveCaptionText, "clInactiveCaptionText"},
        {clBtnHighlight, "clBtnHighlight"},
        {cl3DDkShadow, "cl3DDkShadow"},
        {cl3DLight, "cl3DLight"},
        {clInfoText, "clInfoText"},
        {clInfoBk, "clInfoBk"},
    };
    return idents;
}

// For example, with expected 12 and 8 bytes of data, the message reads "<name> needs 12 bytes of
// data, found 8".
void CheckBinarySize(std::span<const std::uint8_t> data, std::size_t expected, const std::string& name) {
    if (data.size() != expected)
        throw EReadError(name + " needs " + std::to_string(expected) + " bytes of data, found " +
                         std::to_string(data.size()));
}

TPropInfo& TPropInfo::Stored(bool stored) {
    // The flag is captured by value, so the rule ignores the object and always returns the same
    // answer.
    stored_ = [stored](const TObject*) { return stored; };
    return *this;
}

bool TPropInfo::IsStored(const TObject* obj) const {
    // A property whose rule holds but whose value equals its default is skipped.
    return StoredRuleHolds(obj) && !IsDefault(obj);
}

bool TPropInfo::IsDefault(const TObject* obj) const {
    switch (kind_) {
    case TPropKind::Integer:
    case TPropKind::Boolean:
    case TPropKind::Enumeration:
    case TPropKind::Set:
    case TPropKind::Color:
        // When has_default_ is false, this never matches, so the value is always written.
        return has_default_ && GetOrd(obj) == def_ord_;
    case TPropKind::Single:
        // Both sides are narrowed to float and compared as bits, so -0 differs from 0, and a NaN
        // equals only a NaN with the same bits.
        return has_default_ && std::bit_cast<std::uint32_t>(static_cast<float>(GetFloat(obj))) ==
                                   std::bit_cast<std::uint32_t>(static_cast<float>(def_float_));
    case TPropKind::Double:
        return has_default_ && std::bit_cast<std::uint64_t>(GetFloat(obj)) ==
                                   std::bit_cast<std::uint64_t>(def_float_);
    case TPropKind::String:
        return has_default_ && GetString(obj) == def_string_;
    case TPropKind::Component:
        // Component and Object ignore has_default_: only a null value counts as default.
        return GetObject(obj) == nullptr;
    case TPropKind::Collection: {
        auto* c = dynamic_cast<TCollection*>(GetObject(obj));
        // A collection that is missing or has zero items is treated as default.
        return c == nullptr || c->Count() == 0;
    }
    case TPropKind::Object:
        return GetObject(obj) == nullptr;
    case TPropKind::Event:
        return !IsEventSet(obj);
    }
    // Reached only for a kind value outside the enumerators.
    return false;
}

} // namespace vantor
