#pragma once
// Writing a form description (the format that platform/FormReader.h reads): the root, its
// stored properties that differ from their defaults, and the components it nests, recursively.
// Reading the text back gives the same tree with the same values, bit for bit.

#include <string>

#include "platform/Component.h"

namespace vantor {

std::string WriteComponent(TComponent* root);

// A value written as the reader reads it: shortest text that reads back to the same bits.
std::string FormatSingle(float value);
std::string FormatDouble(double value);
std::string QuoteString(const std::string& text);

} // namespace vantor
