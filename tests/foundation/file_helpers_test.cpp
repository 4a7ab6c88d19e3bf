#include "foundation/file_helpers.h"
#include "foundation/required_files.h"
#include "foundation/window_bridge.h"

#include "support/fixtures.h"
#include "support/recording_window.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace kivo;
using kivo::test::TempDir;
using kivo::test::WriteFile;

// Names deleted from a folder, in the order the deletions happened.
class DeletionOrder {
public:
    explicit DeletionOrder(const fs::path& dir) : fd_(inotify_init1(IN_NONBLOCK)) {
        inotify_add_watch(fd_, dir.c_str(), IN_DELETE);
    }
    ~DeletionOrder() { ::close(fd_); }
    std::vector<std::string> Read() {
        std::vector<std::string> names;
        alignas(inotify_event) char buf[8192];
        ssize_t n;
        while ((n = ::read(fd_, buf, sizeof buf)) > 0) {
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (e->len) names.emplace_back(e->name);
                p += sizeof(inotify_event) + e->len;
            }
        }
        return names;
    }

private:
    int fd_;
};

// The names left in a folder.
std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

TEST(FileSizes, WholeKilobytesAndZeroWhenUnreadable) {
    TempDir dir;
    struct Case { const char* name; size_t bytes; int kb; };
    for (const Case& c : {Case{"a", 1023, 0}, {"b", 1024, 1}, {"c", 5000, 4}, {"e", 0, 0}}) {
        WriteFile(dir.file(c.name), std::string(c.bytes, 'x'));
        EXPECT_EQ(FileSizeKB(dir.file(c.name)), c.kb) << c.name;
    }
    EXPECT_EQ(FileSizeKB(dir.file("missing")), 0);
    EXPECT_EQ(FileSizeKB(dir.path().string()), 0);  // a folder is no file
    WriteFile(dir.file("ro"), std::string(3000, 'x'));
    ::chmod(dir.file("ro").c_str(), 0444);
    EXPECT_EQ(FileSizeKB(dir.file("ro")), 2);
    // A tool's output is measured under the name the system gave it: the
    // output of another movie that differs in letter case alone is no answer
    // for a tool that wrote nothing.
    WriteFile(dir.file("movie.MPV"), std::string(2048, 'x'));
    EXPECT_EQ(FileSizeKB(dir.file("Movie.MPV")), 0);
    EXPECT_EQ(FileSizeKB(dir.file("movie.MPV")), 2);

    // A sparse file of 4 GB and more is measured in full.
    const std::string big = dir.file("big");
    ASSERT_EQ(::truncate((WriteFile(big, ""), big.c_str()), 5LL << 30), 0);
    EXPECT_EQ(FileSizeKB(big), 5 * 1024 * 1024);
}

TEST(FolderSizes, SumOfWholeKilobytesNotRecursive) {
    TempDir dir;
    WriteFile(dir.file("a"), std::string(1500, 'x'));
    WriteFile(dir.file("b"), std::string(2600, 'x'));
    fs::create_directory(dir.file("sub"));
    WriteFile(dir.file("sub/c"), std::string(9000, 'x'));
    EXPECT_EQ(FolderSizeKB(dir.path().string()), 3);
    EXPECT_EQ(FolderSizeKB(dir.path().string() + "/"), 3);
    TempDir onlyFolders;
    fs::create_directory(onlyFolders.file("x"));
    EXPECT_EQ(FolderSizeKB(onlyFolders.path().string()), 0);
    EXPECT_EQ(FolderSizeKB(dir.file("missing")), 0);
}

TEST(Folders, ExistsAndClearLeavesSubfolders) {
    TempDir dir;
    EXPECT_TRUE(FolderExists(dir.path().string()));
    EXPECT_FALSE(FolderExists(dir.file("missing")));
    EXPECT_FALSE(FolderExists(""));
    WriteFile(dir.file("f"), "x");
    EXPECT_FALSE(FolderExists(dir.file("f")));

    WriteFile(dir.file(".hidden"), "x");
    fs::create_directory(dir.file("sub"));
    WriteFile(dir.file("sub/keep"), "x");
    ClearFolder(dir.path().string());
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"sub"});
    EXPECT_TRUE(fs::exists(dir.file("sub/keep")));
    ClearFolder(dir.file("missing"));  // quiet
}

TEST(Folders, ClearRefusesTheEmptyPathAndTheRoot) {
    TempDir dir;
    WriteFile(dir.file("keep"), "x");
    const auto old = fs::current_path();
    fs::current_path(dir.path());
    ClearFolder("");
    fs::current_path(old);
    EXPECT_TRUE(fs::exists(dir.file("keep")));

    // The root is tried where it is harmless: in a child whose root is the
    // temporary folder (chroot as root, or inside a user namespace of its own).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const char* root = dir.path().c_str();
        if (::chroot(root) != 0 && (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || ::chroot(root) != 0))
            ::_exit(77);
        if (::chdir("/") != 0) ::_exit(78);
        for (const char* path : {"/", "//", "/.", "/tmp/.."}) ClearFolder(path);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no chroot here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::exists(dir.file("keep")));
}

TEST(DemuxedAudio, OnlyTheDemultiplexersOwnNamesAreFound) {
    TempDir dir;
    const std::string out = dir.path().string() + "/";
    WriteFile(out + "Star Trek.avi", "x");
    WriteFile(out + "Star Trek T80.ac3", "x");
    WriteFile(out + "Star T.ac3", "x");
    WriteFile(out + "Star T80.txt", "x");
    WriteFile(out + "StarT80.ac3", "x");
    WriteFile(out + "Star Tea.mp3", "x");
    WriteFile(out + "STAR T80.ac3", "x");
    WriteFile(out + "Star T1.mp2", "x");
    EXPECT_EQ(FindDemuxedAudio(out, "/films/Star.avi"), "");

    WriteFile(out + "Star T81 2_0ch 192Kbps DELAY 0ms.MPA", "x");
    WriteFile(out + "Star T80 3_2ch 448Kbps DELAY -32ms.ac3", "x");
    // Name order, so the same file is chosen on every file system.
    EXPECT_EQ(FindDemuxedAudio(out, "/films/Star.avi"), out + "Star T80 3_2ch 448Kbps DELAY -32ms.ac3");
    EXPECT_EQ(FindDemuxedAudio(out, "/films/Star Trek.avi"), out + "Star Trek T80.ac3");

    TempDir d2;
    const std::string o2 = d2.path().string() + "/";
    // The program stream's audio track ids, in each range: found.
    for (const char* n : {"m T80.wav", "m T8F.DTS", "m TA0 2_0ch.mp2", "m Taf.Mp3", "m TC0.mpa",
                          "m TDF 5_1ch.ac3"}) {
        WriteFile(o2 + n, "x");
        EXPECT_EQ(FindDemuxedAudio(o2, "/x/m.mpg"), o2 + n) << n;
        fs::remove(o2 + n);
    }
    // Words, other track ids, one digit, three digits, the wrong letter case: never taken.
    for (const char* n : {"m Tea.mp3", "M T80.ac3", "m T1.mp2", "m t80.ac3", "m T90.ac3", "m TB0.ac3",
                          "m TE0.ac3", "m T7F.ac3", "m T800.ac3", "m T80x.ac3", "m TC.ac3", "m T80 2_0ch"})
        WriteFile(o2 + n, "x");
    EXPECT_EQ(FindDemuxedAudio(o2, "/x/m.mpg"), "");
    DeleteWorkFiles(o2, "/x/m.mpg", true);
    EXPECT_EQ(Names(d2.path()).size(), 12u);
    EXPECT_EQ(FindDemuxedAudio(o2 + "missing/", "/x/m.mpg"), "");
}

TEST(WorkFiles, DeletedInOrderWithTheSubtitlePictureFolder) {
    TempDir dir;
    const std::string out = dir.path().string() + "/";
    const std::vector<std::string> work = {"My.Movie.AVS", "My.Movie_AUDIO.AVS", "My.Movie.ECL",
                                           "My.Movie.VAF", "My.Movie.XML", "My.Movie.srt",
                                           "My.Movie.stl"};
    const std::vector<std::string> intermediates = {"My.Movie.D2V", "My.Movie.MPG",
                                                    "My.Movie_SUBS.MPG", "My.Movie T80.ac3"};
    const std::vector<std::string> kept = {"My.Movie.MPV", "My.Movie.MP2", "My.Movie.AC3",
                                           "My.Movie T80.txt", "Other.AVS", "My.Movie Trek.ac3"};
    for (const auto& v : {work, intermediates, kept})
        for (const auto& n : v) WriteFile(out + n, "x");
    fs::create_directory(out + "My.Movie");
    WriteFile(out + "My.Movie/0001.png", "x");

    DeletionOrder order(dir.path());
    DeleteWorkFiles(out, "/films/My.Movie.avi", false);
    std::set<std::string> expected(intermediates.begin(), intermediates.end());
    expected.insert(kept.begin(), kept.end());
    EXPECT_EQ(Names(dir.path()), expected);
    std::vector<std::string> sequence = work;
    sequence.push_back("My.Movie");  // the picture folder, emptied first
    EXPECT_EQ(order.Read(), sequence);

    DeleteWorkFiles(out, "/films/My.Movie.avi", true);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>(kept.begin(), kept.end()));
    EXPECT_EQ(order.Read(), intermediates);
}

TEST(WorkFiles, FolderWithOwnSubfoldersStaysAndNameWithoutExtensionGetsSuffixes) {
    TempDir dir;
    const std::string out = dir.path().string() + "/";
    WriteFile(out + "Movie.AVS", "x");
    fs::create_directories(out + "Movie/inner");
    WriteFile(out + "Movie/0001.png", "x");
    DeleteWorkFiles(out, "/films/Movie", false);
    EXPECT_FALSE(fs::exists(out + "Movie.AVS"));
    EXPECT_FALSE(fs::exists(out + "Movie/0001.png"));
    EXPECT_TRUE(fs::exists(out + "Movie/inner"));  // not empty: the folder stays
}

TEST(WorkFiles, MovieNamedOnlyByItsExtensionNeverEmptiesTheOutputFolder) {
    TempDir dir;
    const std::string out = dir.path().string() + "/";
    WriteFile(out + "DVD.ISO", "x");
    WriteFile(out + "Film.MPG", "x");
    WriteFile(out + ".AVS", "x");
    DeleteWorkFiles(out, "/films/.avi", true);
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"DVD.ISO", "Film.MPG"}));
}

// Names that would put the picture folder on the output folder, above it, or
// through a link elsewhere: nothing outside the movie's own files goes.
TEST(WorkFiles, PictureFolderStepClearsOnlyARealFolderDirectlyInside) {
    TempDir dir;
    const std::string parent = dir.path().string() + "/";
    const std::string out = parent + "out/";
    const std::string elsewhere = parent + "elsewhere/";
    fs::create_directories(out);
    fs::create_directories(elsewhere);
    WriteFile(parent + "above.txt", "x");
    WriteFile(out + "DVD.ISO", "x");
    WriteFile(out + "Film.MPG", "x");
    WriteFile(elsewhere + "precious.doc", "x");
    fs::create_directory_symlink(elsewhere, out + "Linked");
    const auto everything = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            names.insert(fs::relative(e.path(), dir.path()).string());
        return names;
    };
    const auto before = everything();
    for (const char* movie : {"/films/..avi", "/films/...avi", "/films/.avi", "/films/Linked.avi"}) {
        DeleteWorkFiles(out, movie, true);
        EXPECT_EQ(everything(), before) << movie;
    }
    for (const char* movie : {"/films/..avi", "/films/...avi", "/films/.avi", "/films/Linked.avi",
                              "/films/Missing.avi", "/films/DVD.ISO.x"})
        EXPECT_FALSE(IsMovieWorkFolder(out, movie)) << movie;

    fs::create_directory(out + "Real");
    WriteFile(out + "Real/0001.png", "x");
    EXPECT_TRUE(IsMovieWorkFolder(out, "/films/Real.avi"));
    EXPECT_TRUE(IsMovieWorkFolder(dir.path().string() + "/out", "/films/Real.avi"));  // no trailing delimiter
    EXPECT_FALSE(IsMovieWorkFolder(out, "/films/real.avi"));  // letter case is the movie's own
    DeleteWorkFiles(out, "/films/Real.avi", false);
    EXPECT_FALSE(fs::exists(out + "Real"));
}

// The output folder is the home folder (the default) or "/", and a folder of
// the user's own stands there under the movie's name: the clean-up takes the
// subtitle pictures it finds there, the user's files stay, and so does the folder.
TEST(WorkFiles, PictureStepTakesOnlySubtitlePicturesFromAFolderOfTheUsers) {
    TempDir dir;
    const std::string out = dir.path().string() + "/";
    fs::create_directories(out + "Holiday/beach");
    const std::set<std::string> users = {"beach",    "notes.txt", "IMG 0001.jpg", "001.png", "0001.PNG",
                                         "0001.png.bak", "12a4.png", ".0001.png", "0001 .png"};
    for (const auto& n : users)
        if (n != "beach") WriteFile(out + "Holiday/" + n, "x");
    for (const char* n : {"0000.png", "0001.png", "0042.png", "9999.png", "10000.png", "123456.png"})
        WriteFile(out + "Holiday/" + n, "x");

    EXPECT_TRUE(ClearMovieFolder(out, "/films/Holiday.avi"));
    EXPECT_EQ(Names(out + "Holiday"), users);

    WriteFile(out + "Holiday/0007.png", "x");
    DeleteWorkFiles(out, "/films/Holiday.avi", true);
    EXPECT_EQ(Names(out + "Holiday"), users);
}

TEST(Folders, ClearDeletesNothingThroughALink) {
    TempDir dir;
    fs::create_directory(dir.file("target"));
    WriteFile(dir.file("target/keep"), "x");
    fs::create_directory_symlink(dir.file("target"), dir.file("link"));
    ClearFolder(dir.file("link"));
    ClearFolder(dir.file("link") + "/");
    EXPECT_TRUE(fs::exists(dir.file("target/keep")));

    // A link to a file inside the folder goes as a link; what it points at
    // stays. A link to a folder is a subfolder, which stays as it is.
    fs::create_directory(dir.file("work"));
    WriteFile(dir.file("outside"), "x");
    fs::create_symlink(dir.file("outside"), dir.file("work/pic.png"));
    fs::create_directory_symlink(dir.file("target"), dir.file("work/linked folder"));
    ClearFolder(dir.file("work"));
    EXPECT_EQ(Names(dir.file("work")), std::set<std::string>{"linked folder"});
    EXPECT_TRUE(fs::exists(dir.file("outside")));
    EXPECT_TRUE(fs::exists(dir.file("target/keep")));
}

TEST(CheckFileExists, ErrorBoxNamesTheMissingFile) {
    TempDir dir;
    test::RecordingWindow window;
    SetWindow(&window);
    WriteFile(dir.file("menu.mpg"), "x");
    EXPECT_TRUE(CheckFileExists(dir.file("menu.mpg"), "Menu encoding error"));
    EXPECT_FALSE(CheckFileExists(dir.file("menu.mpv"), "Menu encoding error"));
    // A folder under the file's name is no produced file.
    fs::create_directory(dir.file("menu.m2v"));
    EXPECT_FALSE(CheckFileExists(dir.file("menu.m2v"), "Menu encoding error"));
    // Nor is a file under another letter case.
    WriteFile(dir.file("MENU_BG.JPG"), "x");
    EXPECT_FALSE(CheckFileExists(dir.file("menu_bg.jpg"), "Menu encoding error"));
    SetWindow(nullptr);
    ASSERT_EQ(window.boxes.size(), 3u);
    EXPECT_EQ(window.boxes[0].type, MsgType::Error);
    EXPECT_EQ(window.boxes[0].text, "Menu encoding error\n\r(menu.mpv)");
    EXPECT_EQ(window.boxes[1].text, "Menu encoding error\n\r(menu.m2v)");
    EXPECT_EQ(window.boxes[2].text, "Menu encoding error\n\r(menu_bg.jpg)");
}

TEST(RequiredFiles, CollectsUpToTwentyAndReportsThemInOneBox) {
    TempDir dir;
    test::RecordingWindow window;
    SetWindow(&window);
    ResetMissingFiles();
    EXPECT_FALSE(ReportMissingFiles());
    EXPECT_TRUE(window.boxes.empty());

    WriteFile(dir.file("present"), "x");
    CheckRequiredFile(dir.file("present"));
    CheckRequiredFile(dir.file("dgdecode.dll"));
    CheckRequiredFile(dir.file("AVSredirect.dll"));
    EXPECT_TRUE(MissingFiles().empty());
    CheckRequiredFile(dir.file("one"));
    // A tool path that names a folder is no program.
    fs::create_directory(dir.file("two"));
    CheckRequiredFile(dir.file("two"));
    EXPECT_TRUE(ReportMissingFiles());
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].type, MsgType::Warning);
    EXPECT_EQ(window.boxes[0].text, "The following files were not found: \r\n" + dir.file("one") +
                                          "\r\n" + dir.file("two") + "\r\n");
    EXPECT_EQ(MissingFiles().size(), 2u);  // reporting keeps the list

    for (int i = 0; i < 25; ++i) CheckRequiredFile(dir.file("m" + std::to_string(i)));
    EXPECT_EQ(MissingFiles().size(), 20u);
    EXPECT_EQ(MissingFiles().back(), dir.file("m17"));
    ResetMissingFiles();
    EXPECT_FALSE(ReportMissingFiles());
    SetWindow(nullptr);
}

// The runner starts a tool by its exact path, so a file under another letter
// case is no tool.
TEST(RequiredFiles, ProgramPathsAreCheckedByTheirExactName) {
    TempDir dir;
    WriteFile(dir.file("dvdauthor"), "x");
    ResetMissingFiles();
    CheckRequiredFile(dir.file("dvdauthor"));
    CheckRequiredFile(dir.file("DVDAUTHOR"));
    CheckRequiredFile(dir.file("DvdAuthor"));
    EXPECT_EQ(MissingFiles(), (std::vector<std::string>{dir.file("DVDAUTHOR"), dir.file("DvdAuthor")}));
    ResetMissingFiles();
}

}  // namespace
