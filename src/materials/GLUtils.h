#pragma once
// Small utilities of the texture units: power-of-two sizes and whole text files.

#include <cstdint>
#include <string>

namespace vantor {

// The smallest power of two >= n (1 for n <= 1).
int NextPowerOfTwo(int n);

// Creates the file and writes the text's bytes (nothing written for an empty text).
void WriteTextFile(const std::string& fileName, const std::string& text);
// The whole file as text, empty when the file is missing.
std::string ReadTextFile(const std::string& fileName);
// The size in bytes, 0 when the file is missing.
std::int64_t FileByteSize(const std::string& fileName);

} // namespace vantor
