#include "platform/file_names.h"
#include "platform/text_files.h"

#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace kivo;

TEST(FileNames, ThePartsOfAPathComeFromTheFileNameOnly) {
    struct Case {
        const char* path;
        const char* name;
        const char* ext;
        const char* stem;
        const char* folder;
    };
    const Case cases[] = {
        {"/films/My.Movie.avi", "My.Movie.avi", ".avi", "My.Movie", "/films/"},
        {"/fil.ms/Movie", "Movie", "", "Movie", "/fil.ms/"},  // a dot in a folder is no extension
        {"plain", "plain", "", "plain", ""},
        {"plain.mpg", "plain.mpg", ".mpg", "plain", ""},
        {"/films/", "", "", "", "/films/"},
        {"/opt/my tools/.hidden", ".hidden", ".hidden", "", "/opt/my tools/"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        // The last dot of the name decides: "/films/My.Movie.avi" gives ".avi" and the stem
        // "My.Movie", and folder, stem and extension joined give the path again.
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
        EXPECT_EQ(FileNameStem(c.path), c.stem) << c.path;
        EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
    }
}

TEST(TextFiles, LinesEndWithLfOrCrLfAndAFinalEndAddsNoLine) {
    using Lines = std::vector<std::string>;
    struct Case {
        std::string text;
        Lines lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\n\n", {"a", ""}},
        {"\r\n", {""}},
        {"a\rb\n", {"a\rb"}},    // a lone CR is no line end beside LFs ...
        {"a\rb\r", {"a", "b"}},  // ... but ends the lines of a text without any
        {"a\r\rb", {"a", "", "b"}},
        {"a\r\r\n", {"a\r"}},  // converted twice: the reader of the lines takes the CR
        {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
}

TEST(TextFiles, AFileThatCannotBeReadGivesFalse) {
    test::TempDir dir;
    const std::string file = dir.path().string() + "/t.txt";
    test::WriteFile(file, "one\r\ntwo\n");
    // Starts with an entry to show that ReadTextLines appends to the caller's list and does not
    // clear it.
    std::vector<std::string> lines{"kept"};
    ASSERT_TRUE(ReadTextLines(file, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"kept", "one", "two"}));

    std::string text = "untouched";
    EXPECT_FALSE(ReadTextFile(dir.path().string() + "/missing", text));
    EXPECT_FALSE(ReadTextFile(dir.path().string(), text));  // a folder opens, but cannot be read
    EXPECT_EQ(text, "untouched");
}

}  // namespace
