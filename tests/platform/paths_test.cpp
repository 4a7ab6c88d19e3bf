/*
 * Checks the folders the program works from and the search for files whose names differ in case.
 * The redirected program folder is shared by the whole process, so it is set and cleared within
 * one test. The search needs a file system that tells "Movie.SRT" from "movie.srt".
 */
#include "platform/paths.h"

#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using kivo::test::TempDir;
using kivo::test::WriteFile;

TEST(Paths, ProgramFolderIsTheExecutablesFolderAndCanBeRedirected) {
    const std::string real = kivo::ProgramFolder();
    ASSERT_FALSE(real.empty());
    EXPECT_EQ(real.back(), '/');
    // Holds only while the test program is built under this name.
    EXPECT_TRUE(std::filesystem::exists(real + "test_platform"));
    kivo::SetProgramFolderForTesting("/tmp/somewhere");
    EXPECT_EQ(kivo::ProgramFolder(), "/tmp/somewhere/");
    // An empty string ends the redirection; without this call later tests in the process would
    // keep the false folder.
    kivo::SetProgramFolderForTesting("");
    EXPECT_EQ(kivo::ProgramFolder(), real);
    EXPECT_EQ(kivo::HomeFolder().back(), '/');
}

TEST(Paths, FindFileNoCasePrefersExactThenFirstInNameOrder) {
    TempDir dir;
    const std::string d = dir.path().string() + "/";
    WriteFile(d + "Movie.SRT", "a");
    WriteFile(d + "movie.srt", "b");
    WriteFile(d + "Other.Txt", "c");
    EXPECT_EQ(kivo::FindFileNoCase(d + "movie.srt"), d + "movie.srt");
    EXPECT_EQ(kivo::FindFileNoCase(d + "MOVIE.srt"), d + "Movie.SRT");  // "M" sorts before "m"
    EXPECT_EQ(kivo::FindFileNoCase(d + "other.txt"), d + "Other.Txt");
    EXPECT_EQ(kivo::FindFileNoCase(d + "absent.txt"), std::nullopt);
    EXPECT_EQ(kivo::FindFileNoCase(d + "nofolder/x"), std::nullopt);
    EXPECT_EQ(kivo::FindFileNoCase(""), std::nullopt);
    EXPECT_EQ(kivo::ResolveNoCase(d + "OTHER.TXT"), d + "Other.Txt");
    // Where FindFileNoCase gives nullopt, ResolveNoCase hands the path back unchanged.
    EXPECT_EQ(kivo::ResolveNoCase(d + "gone.txt"), d + "gone.txt");
}

}  // namespace
