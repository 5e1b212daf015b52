#pragma once
// A path in the temporary folder that belongs to this test process: test programs of two suites
// (or two builds) may run at the same time on one machine, and must not write each other's files.

#include <unistd.h>

#include <filesystem>
#include <string>

namespace vantor::test {

inline std::filesystem::path TempPath(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("vantor-" + std::to_string(::getpid()) + "-" + name);
}

} // namespace vantor::test
