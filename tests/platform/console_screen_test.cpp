/*
 * Checks how a stream of program output becomes rows of text with a cursor, and how command lines
 * are cut into words. The screen keeps its state between writes, so sequences and characters may
 * arrive in pieces, and old rows scroll away at the top. Tail gives the last rows as text, while
 * SyncSeen reports numbered marks that pass through the stream without being shown. The splitters
 * know only double quotes; the batch form also sets redirections and pipes apart.
 */
#include "platform/console_screen.h"
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kivo::ConsoleScreen;

namespace {

// Cuts trailing blanks only, so a row compares equal whether or not it is padded to full width;
// leading blanks stay visible to the test. A row of nothing but blanks gives an empty string.
std::string Trimmed(const std::string& row) {
    auto e = row.find_last_not_of(' ');
    return e == std::string::npos ? std::string{} : row.substr(0, e + 1);
}

}  // namespace

TEST(ConsoleScreen, ControlCharactersAndSequences) {
    struct Case {
        const char* name;
        // Written one by one to the same screen, to test input cut in the middle of a sequence or
        // character.
        std::vector<std::string> writes;
        std::vector<std::string> rows;  // rows 0.. trimmed
        int cursorRow, cursorCol;
    };
    const std::string a80(80, 'a');
    // In the first case the 7 characters of frame=2 replace frame=1 and leave the rest, giving
    // frame=200 with the cursor at 7. A full row wraps only when another character comes, so 80
    // characters and a line feed make no blank row. Tabs go to the next multiple of 8: b lands at
    // 8, c at 24. The bell literal is in two parts because the b would otherwise be read as a hex
    // digit.
    const std::vector<Case> cases = {
        {"cr overwrites without clearing", {"frame=100 time=00:00:04.00\rframe=2"}, {"frame=200 time=00:00:04.00"}, 0, 7},
        {"lf returns to column 0", {"ab\ncd"}, {"ab", "cd"}, 1, 2},
        {"crlf", {"ab\r\ncd\r\n"}, {"ab", "cd", ""}, 2, 0},
        {"wrap past column 80", {a80 + "bc"}, {a80, "bc"}, 1, 2},
        {"exactly 80 then lf makes no blank row", {a80 + "\nx"}, {a80, "x"}, 1, 1},
        {"backspace", {"abc\b\bX"}, {"aXc"}, 0, 2},
        {"backspace at column 0 stays", {"\bab"}, {"ab"}, 0, 2},
        {"tab to multiples of 8", {"a\tb\t\tc"}, {"a       b               c"}, 0, 25},
        {"colour and cursor sequences swallowed", {"\x1b[1;31mred\x1b[0m \x1b[2Kok\x1b(B"}, {"red ok"}, 0, 6},
        {"title string swallowed", {"\x1b]0;title\x07x\x1b]2;t\x1b\\y"}, {"xy"}, 0, 2},
        {"sequence split between writes", {"a\x1b[3", "1mb"}, {"ab"}, 0, 2},
        {"utf-8 split between writes", {"caf\xc3", "\xa9!"}, {"caf\xc3\xa9!"}, 0, 5},
        {"latin-1 byte shown as such", {"caf\xe9 ok"}, {"caf\xc3\xa9 ok"}, 0, 7},
        {"bell ignored", {"a\x07" "b"}, {"ab"}, 0, 2},
    };
    for (const auto& c : cases) {
        ConsoleScreen s;
        for (const auto& w : c.writes) s.Write(w);
        for (std::size_t r = 0; r < c.rows.size(); ++r)
            EXPECT_EQ(Trimmed(s.RowText(static_cast<int>(r))), c.rows[r]) << c.name << " row " << r;
        EXPECT_EQ(s.CursorRow(), c.cursorRow) << c.name;
        EXPECT_EQ(s.CursorColumn(), c.cursorCol) << c.name;
    }
}

TEST(ConsoleScreen, NulInsideWriteIsIgnored) {
    ConsoleScreen s;
    const char bytes[] = {'a', 0, 'b'};
    // The length is passed because a plain C string would end at the zero byte.
    s.Write(bytes, 3);
    EXPECT_EQ(Trimmed(s.RowText(0)), "ab");
}

TEST(ConsoleScreen, ScrollsAtTheBottomAndKeepsThe300LastRows) {
    ConsoleScreen s;
    for (int i = 0; i < 350; ++i) s.Write("line " + std::to_string(i) + "\n");
    EXPECT_EQ(s.CursorRow(), ConsoleScreen::Height - 1);
    EXPECT_EQ(Trimmed(s.RowText(0)), "line 51");
    EXPECT_EQ(Trimmed(s.RowText(298)), "line 349");
    EXPECT_EQ(Trimmed(s.RowText(299)), "");
}

TEST(ConsoleScreen, TailTrimsRowsAndDropsBlankOnes) {
    ConsoleScreen s;
    s.Write("  first\n\n   indented  \nlast");
    // Leading blanks of the first row and blank rows vanish, later rows keep theirs.
    EXPECT_EQ(s.Tail(6), "first\r\n   indented\r\nlast\r\n");
    // A count of 0 still gives one row.
    EXPECT_EQ(s.Tail(0), "last\r\n");
    EXPECT_EQ(s.Tail(1), "last\r\n");
    // Here the indented row comes first and so loses the blanks it kept in Tail(6).
    EXPECT_EQ(s.Tail(2), "indented\r\nlast\r\n");
    ConsoleScreen blank;
    EXPECT_EQ(blank.Tail(5), "\r\n");
}

TEST(ConsoleScreen, SyncMarkIsSwallowedAndRemembered) {
    ConsoleScreen s;
    s.Write("x" + ConsoleScreen::SyncMark(7) + "y");
    EXPECT_EQ(s.SyncSeen(), 7u);
    EXPECT_EQ(Trimmed(s.RowText(0)), "xy");
}

TEST(ConsoleScreen, SyncMarkAfterAnUnterminatedStringIsStillSeen) {
    ConsoleScreen s;
    s.Write("a\x1b]0;a title that never ends\n");
    // The open title has swallowed the line feed too, so b joins a in row 0. The mark must end the
    // string, or its number would be lost with the title.
    s.Write(ConsoleScreen::SyncMark(3) + "b");
    EXPECT_EQ(s.SyncSeen(), 3u);
    EXPECT_EQ(Trimmed(s.RowText(0)), "ab");
}

TEST(CommandLine, SplitByDoubleQuoteGrouping) {
    struct Case {
        std::string text;
        std::vector<std::string> words;
    };
    // A quote may open or close inside a word and is dropped, while an empty pair still makes a
    // word. Exclamation marks do not group, and shell characters such as $ and | are plain text.
    const std::vector<Case> cases = {
        {"\"/usr/bin/ffmpeg\"  -y -i \"/a b/c.avs\" -acodec copy \"/o/x.mp2\" ",
         {"/usr/bin/ffmpeg", "-y", "-i", "/a b/c.avs", "-acodec", "copy", "/o/x.mp2"}},
        // Backslashes are plain: a trailing one must not eat the quote.
        {"\"C:\\x\\\" next", {"C:\\x\\", "next"}},
        {"a\\\"b c\"", {"a\\b c"}},
        {"-IF=!/m/a b.mpg! -OF=!/o/a b!", {"-IF=!/m/a", "b.mpg!", "-OF=!/o/a", "b!"}},
        {"pre\"fix mid\"post", {"prefix midpost"}},
        {"\"\" x", {"", "x"}},
        {"   ", {}},
        {"a $HOME & b; c | d > e", {"a", "$HOME", "&", "b;", "c", "|", "d", ">", "e"}},
    };
    for (const auto& c : cases) EXPECT_EQ(kivo::SplitCommandLine(c.text), c.words) << c.text;
}

TEST(CommandLine, BatchLineOperatorsOnlyOutsideQuotes) {
    const auto t = kivo::SplitBatchLine("\"/bin/spumux\" \"a|b.xml\" <\"in > x.mpg\">out.mpg | tr");
    // Operators need no blanks around them, yet those inside quotes stay text: five words and
    // three operators. ASSERT stops the test before a short list is indexed.
    ASSERT_EQ(t.size(), 8u);
    EXPECT_EQ(t[0].text, "/bin/spumux");
    EXPECT_EQ(t[1].text, "a|b.xml");
    EXPECT_EQ(t[2].kind, kivo::BatchToken::Input);
    EXPECT_EQ(t[3].text, "in > x.mpg");
    EXPECT_EQ(t[4].kind, kivo::BatchToken::Output);
    EXPECT_EQ(t[5].text, "out.mpg");
    EXPECT_EQ(t[6].kind, kivo::BatchToken::Pipe);
}
