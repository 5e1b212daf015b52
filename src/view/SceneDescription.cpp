/*
 * Reads a scene description in the engine's text form and turns it into components. The whole file
 * is read under a size cap and parsed into a form tree. Relative file names are then rebased onto
 * the file's folder before ReadComponent builds the components. IsSceneDescription only looks at
 * the first 64 bytes. FirstCamera searches the root and the components it directly owns, one level
 * deep. Errors leave ReadSceneDescription with the file name in front, unless the message already
 * names the file.
 */
#include "view/SceneDescription.h"

#include <cctype>
#include <fstream>
#include <iterator>

#include "platform/FileNames.h"
#include "platform/FormReader.h"
#include "scene/Camera.h"

namespace vantor {

namespace {

std::string ReadText(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw Exception("Cannot open the scene description \"" + fileName + "\"");
    std::string text;
    char chunk[65536];
    // Reads 64 KiB chunks. The gcount test keeps the last short chunk, read just as the stream
    // fails at its end. The size is checked after each chunk, so up to one chunk past the limit is
    // read before the file is refused.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, std::size_t(in.gcount()));
        if (text.size() > kMaxSceneDescriptionBytes)
            throw Exception("The scene description \"" + fileName + "\" is larger than " +
                            std::to_string(kMaxSceneDescriptionBytes) + " bytes");
    }
    return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// File names given relative to the description become names in its folder.
void PlaceFileNames(TFormObject& object, const std::string& folder) {
    // Only string values whose last path element ends in "FileName", are not empty and do not
    // start with '/' are rebased. FolderOf's result is prepended with no separator added.
    for (TFormProperty& property : object.properties) {
        std::string& name = property.value.text;
        if (property.value.kind == TFormValue::vkString && !property.path.empty() &&
            EndsWith(property.path.back(), "FileName") && !name.empty() && name[0] != '/')
            name = folder + name;
    }
    for (TFormObject& child : object.children) PlaceFileNames(child, folder);
}

} // namespace

bool IsSceneDescription(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    char head[64] = {};
    in.read(head, sizeof head);
    std::string text(head, std::size_t(in.gcount()));
    // Skips a UTF-8 byte order mark before looking for leading white space.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    // Needs the space after "object"; a shorter text compares unequal.
    return text.compare(start, 7, "object ") == 0;
}

TComponent* ReadSceneDescription(const std::string& fileName, TComponent* owner) {
    try {
        TFormObject tree = ParseForm(ReadText(fileName));
        PlaceFileNames(tree, FolderOf(fileName));
        return ReadComponent(tree, owner);
    } catch (const Exception& e) {
        // A message that already names the file is rethrown as it is, so the name is not doubled.
        if (std::string(e.what()).find(fileName) != std::string::npos) throw;
        throw Exception(fileName + ": " + e.what());
    }
}

TGLCamera* FirstCamera(TComponent* root) {
    if (auto* camera = dynamic_cast<TGLCamera*>(root)) return camera;
    // Only the components the root owns directly are searched, not their own components.
    for (int i = 0; root && i < root->ComponentCount(); ++i)
        if (auto* camera = dynamic_cast<TGLCamera*>(root->Components(i))) return camera;
    return nullptr;
}

} // namespace vantor
