/*
 * Converts floats to and from their four-byte little-endian stream form and registers a filer
 * binary property holding a fixed count of them. On reading, the bytes are size-checked, decoded
 * into a temporary array and handed to read; on writing, write fills a temporary array that is
 * then encoded.
 */
#include "platform/SinglesProperty.h"

#include <bit>
#include <vector>

namespace vantor {

float GetSingleLE(const std::uint8_t* p) {
    // Assembles the bytes least significant first, so the result does not depend on the host byte
    // order.
    const std::uint32_t bits = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                               std::uint32_t{p[3]} << 24;
    return std::bit_cast<float>(bits);
}

void PutSingleLE(float value, std::uint8_t* p) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

void DefineSinglesProperty(TFiler& filer, const std::string& name, std::size_t count,
                           const std::function<void(const float* values)>& read,
                           const std::function<void(float* values)>& write, bool hasData) {
    filer.DefineBinaryProperty(
        name,
        [name, count, read](std::span<const std::uint8_t> data) {
            // Checked before any indexing, so every data[4 * i] read below stays inside the span.
            CheckBinarySize(data, 4 * count, name);
            std::vector<float> values(count);
            for (std::size_t i = 0; i < count; ++i) values[i] = GetSingleLE(&data[4 * i]);
            read(values.data());
        },
        [count, write] {
            std::vector<float> values(count);
            write(values.data());
            std::vector<std::uint8_t> data(4 * count);
            for (std::size_t i = 0; i < count; ++i) PutSingleLE(values[i], &data[4 * i]);
            return data;
        },
        hasData);
}

} // namespace vantor
