/*
 * Implements the texture units' small helpers: rounding up to a power of two, and whole-file text
 * I/O in binary mode, so bytes pass through without newline translation. Writing throws Exception
 * on failure, while reading and sizing quietly return empty or 0.
 */
#include "materials/GLUtils.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "math/Exceptions.h"

namespace vantor {

int NextPowerOfTwo(int n) {
    int p = 1;
    while (p < n && p < (1 << 30)) p <<= 1;
    return p;
}

void WriteTextFile(const std::string& fileName, const std::string& text) {
    // trunc empties an existing file first.
    std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
    if (!file) throw Exception("Cannot create file \"" + fileName + "\"");
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!file) throw Exception("Cannot write file \"" + fileName + "\"");
}

std::string ReadTextFile(const std::string& fileName) {
    std::ifstream file(fileName, std::ios::binary);
    // A missing or unreadable file looks the same as an empty one.
    if (!file) return {};
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::int64_t FileByteSize(const std::string& fileName) {
    std::error_code ec;
    auto size = std::filesystem::file_size(fileName, ec);
    // The error_code overload does not throw, so any error becomes 0.
    return ec ? 0 : static_cast<std::int64_t>(size);
}

} // namespace vantor
