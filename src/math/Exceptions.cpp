#include "math/Exceptions.h"

namespace vantor {

EAssertionFailed::EAssertionFailed(std::string text, std::string unit)
    : Exception(text + " (" + unit + ")"), text_(std::move(text)), unit_(std::move(unit)) {}

void RaiseAssertion(const char* unit, const char* text) { throw EAssertionFailed(text, unit); }

} // namespace vantor
