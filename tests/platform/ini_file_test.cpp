#include "platform/ini_file.h"

#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

using kivo::IniFile;
using kivo::test::ReadFile;
using kivo::test::TempDir;
using kivo::test::WriteFile;

TEST(IniFile, WritesCrLfWithoutBomAndAppendsSectionsAtTheEnd) {
    TempDir dir;
    IniFile ini(dir.file("kivo.ini"));
    ini.WriteString("Paths", "Output", "/home/u/out/");
    ini.WriteInteger("Video", "Bitrate", 4500);
    ini.WriteBool("Video", "Wide", true);
    // The second Video key joins the section made by the first, and true is stored as 1.
    EXPECT_EQ(ReadFile(ini.FileName()),
              "[Paths]\r\nOutput=/home/u/out/\r\n[Video]\r\nBitrate=4500\r\nWide=1\r\n");
}

TEST(IniFile, MatchesSectionsAndKeysWithoutCaseAndUpdatesInPlace) {
    TempDir dir;
    const std::string file = dir.file("a.ini");
    WriteFile(file,
              "; settings\r\n[Main]\r\nName=old\r\n; keep me\r\nOther=2\r\n\r\n[Next]\r\nX=1\r\n");
    IniFile ini(file);
    EXPECT_EQ(ini.ReadString("MAIN", "name", "d"), "old");
    ini.WriteString("main", "NAME", "new");
    // The stored key spelling, comments and blank lines stay as they were.
    EXPECT_EQ(ReadFile(file),
              "; settings\r\n[Main]\r\nName=new\r\n; keep me\r\nOther=2\r\n\r\n[Next]\r\nX=1\r\n");
    // A new key goes after the section's last key, before the blank line.
    ini.WriteString("Main", "Added", "yes");
    EXPECT_EQ(ReadFile(file), "; settings\r\n[Main]\r\nName=new\r\n; keep me\r\nOther=2\r\n"
                              "Added=yes\r\n\r\n[Next]\r\nX=1\r\n");
    // Names come back in file order and in their stored spelling, and the comment line between two
    // keys is not taken for a key.
    EXPECT_EQ(ini.ReadSection("main"), (std::vector<std::string>{"Name", "Other", "Added"}));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Main", "Next"}));
}

TEST(IniFile, FirstMatchWins) {
    TempDir dir;
    const std::string file = dir.file("dup.ini");
    // The file has bare LF line ends on purpose: the write below turns all of them into CrLf, also
    // on lines it does not otherwise change.
    WriteFile(file, "[A]\nk=1\nK=2\n[a]\nk=3\nonly=4\n");
    IniFile ini(file);
    EXPECT_EQ(ini.ReadInteger("a", "k", 0), 1);
    // Only the first section of a name is looked at.
    EXPECT_FALSE(ini.ValueExists("A", "only"));
    // "K" meets "k=1" first, so that line gets the 9 under its old spelling, and "K=2" stays
    // although its case fits better.
    ini.WriteInteger("A", "K", 9);
    EXPECT_EQ(ReadFile(file), "[A]\r\nk=9\r\nK=2\r\n[a]\r\nk=3\r\nonly=4\r\n");
}

TEST(IniFile, ReadTrimsBlanksAndOnePairOfQuotes) {
    TempDir dir;
    const std::string file = dir.file("q.ini");
    // Only one outer pair of quotes is taken off, so ""twice"" keeps its inner pair, and a quote
    // without a partner stays part of the value.
    WriteFile(file, "[S]\n  a  =  spaced value  \nb=\"quoted\"\nc=\"\"twice\"\"\nd='single'\n"
                    "e=\"open\nf=\nlf=1\r\n");
    IniFile ini(file);
    EXPECT_EQ(ini.ReadString("S", "a", "?"), "spaced value");
    EXPECT_EQ(ini.ReadString("S", "b", "?"), "quoted");
    EXPECT_EQ(ini.ReadString("S", "c", "?"), "\"twice\"");
    EXPECT_EQ(ini.ReadString("S", "d", "?"), "single");
    EXPECT_EQ(ini.ReadString("S", "e", "?"), "\"open");
    // A key with nothing after the equals sign exists and reads as empty; the default is for a
    // missing key or section.
    EXPECT_EQ(ini.ReadString("S", "f", "?"), "");
    EXPECT_EQ(ini.ReadString("S", "missing", "?"), "?");
    EXPECT_EQ(ini.ReadString("None", "a", "?"), "?");
    EXPECT_EQ(ini.ReadInteger("S", "lf", 0), 1);
}

TEST(IniFile, IntegersBoolsAndFloats) {
    TempDir dir;
    const std::string file = dir.file("n.ini");
    WriteFile(file, "[N]\ndec=42\nneg=-7\ndollar=$1F\nhex=0x10\nHEX=0XfF\nall=$FFFFFFFF\n"
                    "junk=12abc\nempty=\nhuge=99999999999\nf=2.5\nfe=1e3\nfbad=2,5\n");
    IniFile ini(file);
    struct Case { const char* key; int expected; };
    // The default of -100 is in no line of the file, so getting it proves that the text was
    // refused. "$1F" is 16 + 15 = 31, "$FFFFFFFF" fills all 32 bits and comes out as -1, and
    // 99999999999 does not fit and gives the default.
    for (const Case& c : {Case{"dec", 42}, {"neg", -7}, {"dollar", 31}, {"hex", 16}, {"all", -1},
                          {"junk", -100}, {"empty", -100}, {"huge", -100}, {"missing", -100}})
        EXPECT_EQ(ini.ReadInteger("N", c.key, -100), c.expected) << c.key;
    EXPECT_EQ(ini.ReadInteger("N", "HEX", 0), 16);  // first match: "hex"
    // A bool is read as a number: 42 is not zero and so true, while "12abc" is no number and
    // leaves the default.
    EXPECT_TRUE(ini.ReadBool("N", "dec", false));
    EXPECT_TRUE(ini.ReadBool("N", "junk", true));
    EXPECT_FALSE(ini.ReadBool("N", "missing", false));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "f", 0), 2.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "fe", 0), 1000);
    // A decimal comma is refused as a whole, not read as 2 up to the comma.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "fbad", -1), -1);

    IniFile out(dir.file("o.ini"));
    out.WriteFloat("F", "a", 23.976);
    // As a double this sum is 0.30000000000000004; the text is rounded to fewer digits and so
    // reads "0.3".
    out.WriteFloat("F", "b", 0.1 + 0.2);
    out.WriteBool("F", "c", false);
    EXPECT_EQ(out.ReadString("F", "a", ""), "23.976");
    EXPECT_EQ(out.ReadString("F", "b", ""), "0.3");
    EXPECT_EQ(out.ReadString("F", "c", ""), "0");
}

TEST(IniFile, DeletingRemovesLinesAndAbsentOnesCreateNoFile) {
    TempDir dir;
    const std::string absent = dir.file("absent.ini");
    IniFile none(absent);
    // Deleting from a file that does not exist must neither throw nor leave an empty file behind.
    none.DeleteKey("S", "k");
    none.EraseSection("S");
    EXPECT_FALSE(std::filesystem::exists(absent));
    EXPECT_FALSE(none.SectionExists("S"));
    EXPECT_TRUE(none.ReadSections().empty());

    const std::string file = dir.file("d.ini");
    WriteFile(file, "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n[a]\r\nw=4\r\n");
    IniFile ini(file);
    ini.DeleteKey("a", "X");
    EXPECT_EQ(ReadFile(file), "[A]\r\ny=2\r\n[B]\r\nz=3\r\n[a]\r\nw=4\r\n");
    // Erasing takes both [A] and [a]. If only the first went, the second would become the first
    // match and its old keys would show up again.
    ini.EraseSection("A");
    EXPECT_EQ(ReadFile(file), "[B]\r\nz=3\r\n");
    EXPECT_FALSE(ini.SectionExists("a"));
    EXPECT_TRUE(ini.SectionExists("b"));
}

TEST(IniFile, TwoObjectsOnOneFileNeverDisagree) {
    TempDir dir;
    // Both objects exist before the first write, so a copy of the file kept from construction
    // would show here as a stale value.
    IniFile a(dir.file("s.ini")), b(dir.file("s.ini"));
    a.WriteString("S", "k", "1");
    EXPECT_EQ(b.ReadString("S", "k", ""), "1");
    b.WriteString("S", "k", "2");
    EXPECT_EQ(a.ReadString("S", "k", ""), "2");
}

TEST(IniFile, LineEndsInsideAValueCannotAddLines) {
    TempDir dir;
    IniFile ini(dir.file("x.ini"));
    // Written as it stands, this value would start a new section on the next line. The test fixes
    // only that no section or key is added, not what text is stored for "k".
    ini.WriteString("S", "k", "a\r\n[Evil]\nz=1");
    EXPECT_FALSE(ini.SectionExists("Evil"));
    EXPECT_EQ(ini.ReadSection("S"), std::vector<std::string>{"k"});
}

TEST(IniFile, ByteOrderMarksAreIgnoredOnReadAndNotWritten) {
    // Editors that add a mark to a file that has one already leave several.
    const std::string bom = "\xEF\xBB\xBF";
    for (int marks = 1; marks <= 3; ++marks) {
        SCOPED_TRACE(marks);
        TempDir dir;
        const std::string file = dir.file("bom.ini");
        std::string leading;
        for (int i = 0; i < marks; ++i) leading += bom;
        WriteFile(file, leading + "[S]\r\nk=v\r\n");
        IniFile ini(file);
        EXPECT_EQ(ini.ReadString("S", "k", ""), "v");
        // A new key lands in the first section, where the next read finds it.
        ini.WriteString("S", "new", "1");
        EXPECT_EQ(ini.ReadString("S", "new", ""), "1");
        ini.WriteString("S", "k", "w");
        EXPECT_EQ(ReadFile(file), "[S]\r\nk=w\r\nnew=1\r\n");
    }
}

TEST(IniFile, ReadsCrOnlyLineEndsAndWritesCrLf) {
    TempDir dir;
    const std::string file = dir.file("mac.ini");
    WriteFile(file, "; old editor\r[General]\rLeft=40\r\r[Video]\rNR=0\r");
    IniFile ini(file);
    EXPECT_EQ(ini.ReadInteger("General", "Left", 10), 40);
    EXPECT_EQ(ini.ReadInteger("Video", "NR", 1), 0);
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"General", "Video"}));
    // The save updates the key in its section instead of appending after one long line.
    ini.WriteInteger("General", "Left", 50);
    ini.WriteInteger("Video", "size", 2);
    EXPECT_EQ(ReadFile(file), "; old editor\r\n[General]\r\nLeft=50\r\n\r\n[Video]\r\nNR=0\r\nsize=2\r\n");
}

TEST(IniFile, FailedWriteRaisesUnableToWrite) {
    TempDir dir;
    const std::string missingFolder = dir.file("no/such/folder/kivo.ini");
    IniFile ini(missingFolder);
    try {
        ini.WriteString("S", "k", "v");
        FAIL() << "no error";
    } catch (const kivo::IniWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + missingFolder);
    }
    // Root may write to a file whatever its permission bits say, so the read-only case can fail as
    // expected only for other users.
    if (::geteuid() != 0) {
        const std::string ro = dir.file("ro.ini");
        WriteFile(ro, "[S]\r\nk=v\r\n");
        ::chmod(ro.c_str(), 0444);
        IniFile r(ro);
        EXPECT_THROW(r.WriteString("S", "k", "w"), kivo::IniWriteError);
        // The failed write must leave the old content in place.
        EXPECT_EQ(r.ReadString("S", "k", ""), "v");
    }
}

}  // namespace

namespace {

TEST(IniFile, LinkedFileIsWrittenThroughTheLink) {
    kivo::test::TempDir dir;
    kivo::test::WriteFile(dir.file("real.ini"), "[S]\r\nk=1\r\n");
    std::filesystem::create_symlink(dir.file("real.ini"), dir.file("link.ini"));
    // Saving by renaming a new file over this name would replace the link by a plain file and
    // leave real.ini with the old value; both are checked below.
    kivo::IniFile ini(dir.file("link.ini"));
    ini.WriteInteger("S", "k", 2);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.ini")));
    EXPECT_EQ(kivo::test::ReadFile(dir.file("real.ini")), "[S]\r\nk=2\r\n");
}

}  // namespace
