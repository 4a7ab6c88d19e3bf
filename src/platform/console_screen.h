#pragma once
// Platform layer: the shared console's screen.
// The virtual screen of the shared console: what a terminal of 80 columns and
// 300 rows would show after the tools' output was written to it. Tools only
// ever print lines and progress rows, so the screen keeps exactly what the
// error and progress readers need: printable characters, wrap, CR without
// clearing (a progress row overwrites itself), LF with scrolling, BS and TAB.
// Escape sequences are swallowed. Not thread-safe; the console guards it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kivo {

class ConsoleScreen {
public:
    static constexpr int Width = 80;
    static constexpr int Height = 300;

    ConsoleScreen();

    // Output bytes as a tool wrote them (UTF-8; a sequence may be split
    // between two calls; bytes that are not UTF-8 count as Latin-1).
    void Write(const char* data, std::size_t size);
    void Write(const std::string& text) { Write(text.data(), text.size()); }

    int CursorRow() const { return cursorRow_; }
    int CursorColumn() const { return cursorCol_; }
    // One row of Width cells as UTF-8, empty cells as blanks.
    std::string RowText(int row) const;

    // The last rows up to the cursor's row, each trimmed and ended by CR LF,
    // the way the console's tail is read back after a tool (rows 0 counts as 1).
    // Rows above the last BeginOutput are left out.
    std::string Tail(int rows) const;

    // A tool starts writing here: the cursor goes to the start of a fresh row
    // when its row holds text (nothing is cleared), and the tail read later
    // begins there at the earliest, so that a tool is read by its own rows.
    void BeginOutput();

    // The highest synchronisation mark seen (see SyncMark).
    std::uint64_t SyncSeen() const { return syncSeen_; }
    // An escape sequence the screen swallows but remembers, so a reader can
    // tell that every byte written before it has been taken in.
    static std::string SyncMark(std::uint64_t number);

private:
    enum class State { Ground, Escape, EscapeIntermediate, Csi, String, StringEscape };

    void Put(char32_t c);
    void Control(unsigned char c);
    void LineFeed();
    void FlushBadUtf8();
    void EndString();
    char32_t* RowCells(int row) { return &cells_[static_cast<std::size_t>((top_ + row) % Height) * Width]; }
    const char32_t* RowCells(int row) const {
        return &cells_[static_cast<std::size_t>((top_ + row) % Height) * Width];
    }

    std::vector<char32_t> cells_;
    int top_ = 0;  // ring index of screen row 0, so scrolling moves no cells
    std::uint64_t scrolled_ = 0;   // rows scrolled off the top so far
    std::uint64_t outputLine_ = 0;  // the row BeginOutput left the cursor on, counted with scrolled_
    int cursorRow_ = 0;
    int cursorCol_ = 0;  // Width means "past the last column": the next character wraps
    State state_ = State::Ground;
    char32_t utf8Code_ = 0;
    int utf8Need_ = 0;
    unsigned char utf8Bytes_[4] = {};
    int utf8Have_ = 0;
    std::string stringPayload_;
    std::uint64_t syncSeen_ = 0;
};

}  // namespace kivo
