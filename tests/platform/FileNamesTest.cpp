/*
 * Checks the name helpers against a table. Each row gives a path and the folder, file and
 * extension expected from it, covering both separator kinds, a dot in a folder name, a trailing
 * separator, a leading dot and the empty name.
 */
#include <gtest/gtest.h>

#include "platform/FileNames.h"

using namespace vantor;

TEST(FileNamesTest, NamesSplitIntoFolderFileAndExtension) {
    const struct {
        const char* name;
        const char* folder;
        const char* file;
        const char* extension;
    } rows[] = {
        {"cube.OBJ", "", "cube.OBJ", "OBJ"},
        {"/tmp/a.b/cube", "/tmp/a.b/", "cube", ""},
        {"models\\wood.tar.png", "models\\", "wood.tar.png", "png"},
        {"dir/", "dir/", "", ""},
        {".hidden", "", ".hidden", "hidden"},
        {"", "", "", ""},
    };
    for (const auto& row : rows) {
        // The row's name is added to any failure reported below.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FolderOf(row.name), row.folder);
        EXPECT_EQ(WithoutFolder(row.name), row.file);
        EXPECT_EQ(ExtensionOf(row.name), row.extension);
    }
    EXPECT_EQ(LowerCase("GLFile3DS"), "glfile3ds");
    EXPECT_EQ(UpperCase("vtrm"), "VTRM");
}
