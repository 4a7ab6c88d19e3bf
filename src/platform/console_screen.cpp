#include "platform/console_screen.h"

#include "platform/command_line.h"
#include "platform/text_files.h"

#include <algorithm>

namespace kivo {

namespace {

constexpr const char* SyncPrefix = "kivo-sync;";
// Bytes beyond this are dropped, which bounds the memory an endless string can take. A sync mark
// needs at most 30: the 10 of the prefix and 20 digits.
constexpr std::size_t MaxStringPayload = 64;

}  // namespace

ConsoleScreen::ConsoleScreen() : cells_(static_cast<std::size_t>(Width) * Height, U' ') {}

std::string ConsoleScreen::SyncMark(std::uint64_t number) {
    // Write sees ESC ] as the start of a string and BEL as its end, which brings the payload to
    // EndString.
    return "\x1b]" + std::string(SyncPrefix) + std::to_string(number) + "\x07";
}

void ConsoleScreen::LineFeed() {
    // A console returns to column 0 on LF; the terminal does no output
    // processing (see PtyConsole), so the screen does it.
    cursorCol_ = 0;
    if (cursorRow_ + 1 < Height) {
        ++cursorRow_;
        return;
    }
    top_ = (top_ + 1) % Height;
    ++scrolled_;
    std::fill_n(RowCells(Height - 1), Width, U' ');
}

void ConsoleScreen::Put(char32_t c) {
    // Keeps control codes out of the cells, including bytes 80 to 9F that arrive here as Latin-1.
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return;
    // Wrapping waits for the next character, so a CR after exactly 80 characters returns to the
    // start of the same row and a full-width progress row can overwrite itself.
    if (cursorCol_ >= Width) LineFeed();
    RowCells(cursorRow_)[cursorCol_++] = c;
}

void ConsoleScreen::Control(unsigned char c) {
    switch (c) {
    case '\r': cursorCol_ = 0; break;
    case '\n':
    case '\v':
    case '\f': LineFeed(); break;
    case '\b':
        if (cursorCol_ > 0) --cursorCol_;
        break;
    case '\t':
        if (cursorCol_ >= Width) LineFeed();
        // Goes to the next multiple of 8: column 5 becomes 8 and 8 becomes 16. From 76 it gives
        // 80, where the next character wraps.
        cursorCol_ = std::min(Width, (cursorCol_ / 8 + 1) * 8);
        break;
    default: break;  // BEL and the rest change nothing on the screen
    }
}

void ConsoleScreen::FlushBadUtf8() {
    // Not UTF-8 after all: older tools print Latin-1, so show those bytes as such.
    for (int i = 0; i < utf8Have_; ++i) Put(utf8Bytes_[i]);
    utf8Have_ = 0;
    utf8Need_ = 0;
}

void ConsoleScreen::EndString() {
    // Other strings, such as window titles, are dropped without effect.
    if (stringPayload_.rfind(SyncPrefix, 0) == 0) {
        const std::string digits = stringPayload_.substr(std::char_traits<char>::length(SyncPrefix));
        std::uint64_t n = 0;
        bool ok = !digits.empty();
        for (char d : digits) {
            if (d < '0' || d > '9') { ok = false; break; }
            n = n * 10 + static_cast<std::uint64_t>(d - '0');
        }
        // Only a higher number counts, so SyncSeen never goes back.
        if (ok && n > syncSeen_) syncSeen_ = n;
    }
    stringPayload_.clear();
    state_ = State::Ground;
}

void ConsoleScreen::Write(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char b = static_cast<unsigned char>(data[i]);
        switch (state_) {
        case State::Ground:
            // An unfinished UTF-8 sequence has to be settled first, so the fast path is closed
            // while one is pending.
            if (utf8Need_ == 0 && b >= 0x20 && b < 0x7F) {
                // Progress rows are runs of plain ASCII: copy them a row piece
                // at a time, so the reader is back at the terminal sooner.
                std::size_t end = i + 1;
                while (end < size && static_cast<unsigned char>(data[end]) >= 0x20 &&
                       static_cast<unsigned char>(data[end]) < 0x7F)
                    ++end;
                // Each pass fills at most the rest of one row: 100 characters from column 70 are
                // copied as 10, 80 and 10.
                while (i < end) {
                    if (cursorCol_ >= Width) LineFeed();
                    const std::size_t n = std::min(end - i, static_cast<std::size_t>(Width - cursorCol_));
                    char32_t* cell = RowCells(cursorRow_) + cursorCol_;
                    for (std::size_t k = 0; k < n; ++k) cell[k] = static_cast<unsigned char>(data[i + k]);
                    cursorCol_ += static_cast<int>(n);
                    i += n;
                }
                --i;  // the loop steps past the run's last byte
                break;
            }
            if (utf8Need_ > 0) {
                if ((b & 0xC0) == 0x80) {
                    utf8Bytes_[utf8Have_++] = b;
                    utf8Code_ = (utf8Code_ << 6) | (b & 0x3F);
                    if (--utf8Need_ == 0) {
                        const char32_t c = utf8Code_;
                        const int len = utf8Have_;
                        utf8Have_ = 0;
                        // An overlong form spells a code in more bytes than it needs, as E0 80 80
                        // does for 0. Such codes, surrogates and values above 10FFFF are treated
                        // as Latin-1 bytes.
                        const bool overlong = (len == 2 && c < 0x80) || (len == 3 && c < 0x800) ||
                                              (len == 4 && c < 0x10000);
                        if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
                            // FlushBadUtf8 takes its byte count from utf8Have_, which was cleared
                            // above.
                            utf8Have_ = len;
                            FlushBadUtf8();
                        } else {
                            Put(c);
                        }
                    }
                    continue;
                }
                // The sequence broke off, so its bytes are shown singly and b is then handled
                // afresh. Latin-1 E9 followed by "t" gives é and t.
                FlushBadUtf8();
            }
            if (b == 0x1B) {
                state_ = State::Escape;
            } else if (b < 0x20) {
                Control(b);
            } else if (b < 0x80) {
                Put(b);
            } else if (b >= 0xC2 && b <= 0xF4) {
                // C0 and C1 could only begin overlong forms, and F5 upwards would exceed 10FFFF,
                // so those bytes go to Put as Latin-1 instead.
                utf8Bytes_[0] = b;
                utf8Have_ = 1;
                utf8Need_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
                // Keeps the payload bits of the lead byte: E2 82 AC starts as 2, grows to 82 and
                // ends as 20AC.
                utf8Code_ = b & (b >= 0xF0 ? 0x07 : b >= 0xE0 ? 0x0F : 0x1F);
            } else {
                Put(b);
            }
            break;
        case State::Escape:
            // Sequences such as ESC ( B have an intermediate byte before the final one and need a
            // state of their own, or the B would be printed.
            if (b == '[') state_ = State::Csi;
            else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') state_ = State::String;
            else if (b >= 0x20 && b <= 0x2F) state_ = State::EscapeIntermediate;
            else if (b == 0x1B) state_ = State::Escape;
            else state_ = State::Ground;
            break;
        case State::EscapeIntermediate:
            if (b >= 0x30 && b <= 0x7E) state_ = State::Ground;
            else if (b == 0x1B) state_ = State::Escape;
            break;
        case State::Csi:
            // Parameter bytes are skipped until the final byte: in ESC [ 2 K the 2 is ignored and
            // the K ends the sequence.
            if (b >= 0x40 && b <= 0x7E) state_ = State::Ground;
            else if (b == 0x1B) state_ = State::Escape;
            else if (b < 0x20) Control(b);  // terminals act on controls inside a sequence
            break;
        case State::String:
            if (b == 0x07) EndString();
            else if (b == 0x1B) state_ = State::StringEscape;
            else if (stringPayload_.size() < MaxStringPayload) stringPayload_ += static_cast<char>(b);
            break;
        case State::StringEscape:
            if (b == '\\') {
                EndString();
            } else {
                // ESC inside a string aborts it and begins a new sequence, as
                // on a terminal: a tool's unterminated title must not swallow
                // the next sequence (the console's own sync mark among them).
                stringPayload_.clear();
                state_ = State::Escape;
                // Steps back so that this byte is read again in the Escape state. If it is the
                // first of this call, i wraps around and the loop's increment brings it back to 0.
                --i;
            }
            break;
        }
    }
}

std::string ConsoleScreen::RowText(int row) const {
    std::string out;
    out.reserve(Width);
    const char32_t* cells = RowCells(row);
    for (int c = 0; c < Width; ++c) AppendUtf8(out, cells[c]);
    return out;
}

std::string ConsoleScreen::Tail(int rows) const {
    if (rows < 1) rows = 1;
    const int last = cursorRow_;
    int first = std::max(0, last - rows + 1);
    // The row of the output's start may have scrolled off the screen.
    if (outputLine_ > scrolled_) first = std::max<int>(first, static_cast<int>(outputLine_ - scrolled_));
    std::string text;
    for (int r = first; r <= last; ++r) {
        text += RowText(r);
        text = TrimText(text) + "\r\n";
    }
    return text;
}

void ConsoleScreen::BeginOutput() {
    const char32_t* cells = RowCells(cursorRow_);
    if (cursorCol_ > 0 || std::any_of(cells, cells + Width, [](char32_t c) { return c != U' '; })) LineFeed();
    outputLine_ = scrolled_ + static_cast<std::uint64_t>(cursorRow_);
}

}  // namespace kivo
