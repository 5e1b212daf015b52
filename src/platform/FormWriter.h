#pragma once
// Writing a form description (the format that platform/FormReader.h reads): the root, its
// stored properties that differ from their defaults, and the components it nests, recursively.
// Reading the text back gives the same tree with the same values, bit for bit.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Component.h"

namespace vantor {

std::string WriteComponent(TComponent* root);

// A value written as the reader reads it: shortest text that reads back to the same bits.
std::string FormatSingle(float value);
std::string FormatDouble(double value);
std::string QuoteString(const std::string& text);

// The data of a binary property that an object composes itself (behaviours, effects): each value
// carries a tag of its kind, so that TComponentDataReader can check what it reads.
class TComponentDataWriter {
public:
    void WriteInteger(std::int32_t value);
    void WriteBoolean(bool value);
    void WriteString(const std::string& value);
    void WriteSingle(float value);
    // Raw bytes, without a tag.
    void Write(const void* data, std::size_t size);
    const std::vector<std::uint8_t>& Data() const { return data_; }

private:
    std::vector<std::uint8_t> data_;
};

} // namespace vantor
