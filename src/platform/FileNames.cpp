/*
 * Splits file names as plain text and changes letter case. WithoutFolder and ExtensionOf both
 * build on FolderOf, so all three treat '/' and '\' alike.
 */
#include "platform/FileNames.h"

#include <algorithm>
#include <cctype>

namespace vantor {

std::string FolderOf(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string WithoutFolder(const std::string& name) { return name.substr(FolderOf(name).size()); }

// Only the part after the folder is searched, so dots in folder names are ignored. The last dot
// wins: "x.tar.gz" gives "gz".
std::string ExtensionOf(const std::string& name) {
    const std::string file = WithoutFolder(name);
    const std::size_t dot = file.rfind('.');
    return dot == std::string::npos ? std::string() : file.substr(dot + 1);
}

std::string LowerCase(std::string text) {
    // The lambda takes unsigned char so bytes above 0x7F never reach tolower or toupper as
    // negative values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string UpperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

} // namespace vantor
