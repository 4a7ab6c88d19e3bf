// The notepad window the script review opens: a script comes back with its
// own line ends and bytes, and the program stays until its window is closed.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTextCursor>

#include "notepad_window.h"
#include "support/fixtures.h"
#include "tool_run.h"

namespace kivo {
namespace {

using notepad::NotepadWindow;

std::string EditAndSave(const std::string& path, const QString& appended) {
    NotepadWindow window;
    QString error;
    EXPECT_TRUE(window.Open(QString::fromStdString(path), error)) << error.toStdString();
    QTextCursor cursor = window.Editor()->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(appended);
    EXPECT_TRUE(window.windowTitle().startsWith('*'));
    EXPECT_TRUE(window.Save(error)) << error.toStdString();
    EXPECT_FALSE(window.windowTitle().startsWith('*'));
    return test::ReadFile(path);
}

TEST(Notepad, SavesWithTheFilesOwnLineEndsAndBytes) {
    test::TempDir dir;
    const struct {
        std::string name, before;
        QString appended;
        std::string after;
    } cases[] = {
        // The scripts: CR LF, single bytes (a Latin-1 "é" in a folder name).
        {"script.AVS", "WIDTH=720\r\navisource(\"/m/Caf\xe9.avi\")\r\n", "assumeFPS(25)\n",
         "WIDTH=720\r\navisource(\"/m/Caf\xe9.avi\")\r\nassumeFPS(25)\r\n"},
        {"utf8.AVS", "avisource(\"/m/Caf\xc3\xa9.avi\")\r\n", QString::fromUtf8("# \xc3\xa9t\xc3\xa9\n"),
         "avisource(\"/m/Caf\xc3\xa9.avi\")\r\n# \xc3\xa9t\xc3\xa9\r\n"},
        {"unix.txt", "a\nb\n", "c\n", "a\nb\nc\n"},
        // A file that is not there yet is created on saving.
        {"new.AVS", "", "x\ny", "x\r\ny"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        if (!c.before.empty()) test::WriteFile(path, c.before);
        EXPECT_EQ(EditAndSave(path, c.appended), c.after);
    }
}

class NotepadProgram : public test::ToolRun {};

TEST_F(NotepadProgram, RunsUntilItsWindowIsClosed) {
    // The review's command line: the editor's path, a blank, the quoted script.
    const std::string script = out + "My  Movie.AVS";
    test::WriteFile(script, "WIDTH=720\r\n");
    runner.SetProcessControlErrors(false);
    runner.Run("", "\"" + ProgramFolder() + "notepad\" \"" + script + "\"", false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(runner.IsActive());
    runner.Terminate(0);
    for (int i = 0; i < 300 && runner.IsActive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(runner.IsActive());
    EXPECT_EQ(test::ReadFile(script), "WIDTH=720\r\n");
}

}  // namespace
}  // namespace kivo
