/*
 * Builds the assertion exception with the message "text (unit)"; RaiseAssertion throws it with the
 * caller's source location.
 */
#include "math/Exceptions.h"

namespace vantor {

EAssertionFailed::EAssertionFailed(std::string text, std::string unit, TSourceLocation where)
    : Exception(text + " (" + unit + ")"), text_(std::move(text)), unit_(std::move(unit)), where_(where) {}

void RaiseAssertion(const char* unit, const char* text, TSourceLocation where) {
    throw EAssertionFailed(text, unit, where);
}

} // namespace vantor
