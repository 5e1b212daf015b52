#pragma once
// Binary properties made of a few singles (sizes, colours, coordinates): the stream form holds
// them as little-endian 32-bit floats, one after another.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Properties.h"

namespace vantor {

float GetSingleLE(const std::uint8_t* p);
void PutSingleLE(float value, std::uint8_t* p);

// Defines a binary property of count singles. Reading checks the length (EReadError otherwise)
// and hands the values to read; writing (when hasData) takes them from write.
void DefineSinglesProperty(TFiler& filer, const std::string& name, std::size_t count,
                           const std::function<void(const float* values)>& read,
                           const std::function<void(float* values)>& write, bool hasData);

} // namespace vantor
