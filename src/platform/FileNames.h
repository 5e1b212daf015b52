#pragma once
// Pieces of file names, taken apart as text: both '/' and '\' end a folder, so names written on
// either kind of system split the same way ("models\\wood.png" has the folder "models\\").
//
//   FolderOf("data/a.b/cube.OBJ")      == "data/a.b/"
//   WithoutFolder("data/a.b/cube.OBJ") == "cube.OBJ"
//   ExtensionOf("data/a.b/cube.OBJ")   == "OBJ"       (as written; "" for "data/a.b/cube")

#include <string>

namespace vantor {

// The folder part of name with its final separator, or "" when there is none.
std::string FolderOf(const std::string& name);
// name after its last folder separator.
std::string WithoutFolder(const std::string& name);
// The extension of the file name, without its dot, in the case it is written in.
std::string ExtensionOf(const std::string& name);

std::string LowerCase(std::string text);
std::string UpperCase(std::string text);

} // namespace vantor
