#include "framesrv/script_parser.h"

#include "platform/text_case.h"
#include "platform/text_files.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>

namespace kivo::framesrv {

namespace {

// One lexical unit of a line. integer is set only for Integer tokens and real only for Float ones;
// text holds the source characters of the token, without the quotes for a String, and is empty for
// End.
struct Token {
    enum class Kind { Name, Integer, Float, String, Symbol, End };
    Kind kind = Kind::End;
    std::string text;
    long long integer = 0;
    double real = 0;
};

// The cast matters: passing a negative char, such as a byte of a UTF-8 letter, to the cctype
// functions is undefined.
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Splits one line into tokens; the comment after "#" is dropped. Throws a
// plain message (the caller adds the line).
std::vector<Token> Tokenize(const std::string& line) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            // Runs to the very next quote, so a "#" inside a string is text and not a comment, and
            // a backslash before the closing quote does not keep the string open.
            const size_t end = line.find('"', i + 1);
            if (end == std::string::npos) throw std::runtime_error("a string is not closed");
            tokens.push_back({Token::Kind::String, line.substr(i + 1, end - i - 1)});
            i = end + 1;
        } else if (IsNameStart(c)) {
            size_t end = i;
            while (end < line.size() && IsNameChar(line[end])) ++end;
            tokens.push_back({Token::Kind::Name, line.substr(i, end - i)});
            i = end;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 1])))) {
            size_t end = i;
            bool fraction = false;
            // Only the first dot belongs to the number: "1.5.2" gives the Float 1.5 and then the
            // Float .2, which ParseStatement rejects as a leftover token.
            while (end < line.size() &&
                   (std::isdigit(static_cast<unsigned char>(line[end])) || (line[end] == '.' && !fraction))) {
                if (line[end] == '.') fraction = true;
                ++end;
            }
            Token t;
            t.text = line.substr(i, end - i);
            if (fraction) {
                t.kind = Token::Kind::Float;
                // Always a "." decimal, whatever the locale says.
                const auto res = std::from_chars(t.text.data(), t.text.data() + t.text.size(), t.real);
                if (res.ec != std::errc()) throw std::runtime_error("\"" + t.text + "\" is not a number");
            } else {
                t.kind = Token::Kind::Integer;
                const auto res = std::from_chars(t.text.data(), t.text.data() + t.text.size(), t.integer);
                // Also reached when a whole number is too large for long long; it is refused
                // instead of wrapped or clipped.
                if (res.ec != std::errc()) throw std::runtime_error("\"" + t.text + "\" is not a number");
            }
            tokens.push_back(t);
            i = end;
        } else if (std::string("=+-*/%(),.!").find(c) != std::string::npos) {
            // Each symbol is one character long, so "==" comes out as two "=" tokens. A dot gets
            // here only when no digit follows it, which is how a method call's dot is told from
            // ".5".
            tokens.push_back({Token::Kind::Symbol, std::string(1, c)});
            ++i;
        } else {
            throw std::runtime_error(std::string("unexpected character '") + c + "'");
        }
    }
    // The closing End token lets LineParser read tokens_[pos_] without a bounds check, since none
    // of its steps moves past End.
    tokens.push_back({Token::Kind::End, ""});
    return tokens;
}

// Far beyond any script the system writes, and far below what the stack of
// the reader (and of the interpreter and the destructor, which follow the
// expressions down) can take: a line of thousands of "-" or "(" otherwise
// overflows it.
constexpr int kMaxNesting = 100;

[[noreturn]] void TooDeep() {
    throw std::runtime_error("the line nests too deeply (more than " + std::to_string(kMaxNesting) + " levels)");
}

class LineParser {
public:
    explicit LineParser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    Statement ParseStatement() {
        Statement s;
        size_t start = 0;
        // A leading "global" is always taken as the keyword, in any case, so it cannot be a
        // variable's name: "global = 3" fails because no name follows.
        if (Is(0, Token::Kind::Name) && SameTextNoCase(tokens_[0].text, "global")) {
            s.global = true;
            start = 1;
        }
        // Two tokens of lookahead separate "name = value" from a bare expression. Without an
        // assignment pos_ stays at 0 and the whole line is parsed as the value.
        if (Is(start, Token::Kind::Name) && IsSymbol(start + 1, "=")) {
            s.assignment = true;
            s.name = tokens_[start].text;
            pos_ = start + 2;
        } else if (s.global) {
            throw std::runtime_error("\"global\" must be followed by an assignment");
        }
        s.value = ParseSum();
        // ParseSum stops at the first token it cannot use, so without this check "a b" would pass
        // as just "a".
        if (tokens_[pos_].kind != Token::Kind::End)
            throw std::runtime_error("unexpected \"" + tokens_[pos_].text + "\"");
        return s;
    }

private:
    // The bounds check is for lookahead such as start + 1 or pos_ + 1, which can point beyond End.
    bool Is(size_t at, Token::Kind kind) const { return at < tokens_.size() && tokens_[at].kind == kind; }
    bool IsSymbol(size_t at, const char* symbol) const {
        return Is(at, Token::Kind::Symbol) && tokens_[at].text == symbol;
    }
    bool Accept(const char* symbol) {
        if (!IsSymbol(pos_, symbol)) return false;
        ++pos_;
        return true;
    }
    void Expect(const char* symbol) {
        if (!Accept(symbol)) {
            const std::string found =
                tokens_[pos_].kind == Token::Kind::End ? "the end of the line" : "\"" + tokens_[pos_].text + "\"";
            throw std::runtime_error(std::string("\"") + symbol + "\" expected before " + found);
        }
    }

    // One level deeper in the reader's own recursion, for as long as it lives.
    class Nesting {
    public:
        explicit Nesting(int& level) : level_(level) {
            if (++level_ > kMaxNesting) TooDeep();
        }
        ~Nesting() { --level_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        int& level_;
    };

    // An expression's depth from what it holds; a chain ("1+1+...",
    // "c.f.f...") grows without the reader recursing.
    static void SetDepth(Expr& e, int below) {
        if (below >= kMaxNesting) TooDeep();
        e.depth = below + 1;
    }

    static ExprPtr Binary(const std::string& op, ExprPtr l, ExprPtr r) {
        auto e = std::make_shared<Expr>();
        e->kind = Expr::Kind::Binary;
        e->text = op;
        SetDepth(*e, std::max(l->depth, r->depth));
        e->left = std::move(l);
        e->right = std::move(r);
        return e;
    }

    ExprPtr ParseSum() {
        const Nesting nesting(level_);
        ExprPtr e = ParseProduct();
        while (IsSymbol(pos_, "+") || IsSymbol(pos_, "-")) {
            const std::string op = tokens_[pos_++].text;
            e = Binary(op, e, ParseProduct());
        }
        return e;
    }

    ExprPtr ParseProduct() {
        ExprPtr e = ParseUnary();
        while (IsSymbol(pos_, "*") || IsSymbol(pos_, "/") || IsSymbol(pos_, "%")) {
            const std::string op = tokens_[pos_++].text;
            e = Binary(op, e, ParseUnary());
        }
        return e;
    }

    ExprPtr ParseUnary() {
        if (IsSymbol(pos_, "-") || IsSymbol(pos_, "!")) {
            const Nesting nesting(level_);
            auto e = std::make_shared<Expr>();
            e->kind = tokens_[pos_++].text == "-" ? Expr::Kind::Negate : Expr::Kind::Not;
            e->left = ParseUnary();
            SetDepth(*e, e->left->depth);
            return e;
        }
        if (Accept("+")) {
            const Nesting nesting(level_);
            return ParseUnary();
        }
        return ParsePostfix();
    }

    ExprPtr ParsePostfix() {
        ExprPtr e = ParsePrimary();
        while (Accept(".")) {
            if (!Is(pos_, Token::Kind::Name)) throw std::runtime_error("a function name must follow \".\"");
            auto call = std::make_shared<Expr>();
            call->kind = Expr::Kind::Call;
            call->text = tokens_[pos_++].text;
            call->args.push_back({"", e});
            if (IsSymbol(pos_, "(")) ParseArguments(*call);
            SetCallDepth(*call);
            e = call;
        }
        return e;
    }

    static void SetCallDepth(Expr& call) {
        int below = 0;
        for (const Argument& a : call.args) below = std::max(below, a.value->depth);
        SetDepth(call, below);
    }

    // Appends to call.args, keeping a clip that ParsePostfix has already put there. "()" is
    // accepted, but a trailing comma is not: in "f(1,)" ParseSum meets the ")" and throws.
    void ParseArguments(Expr& call) {
        Expect("(");
        if (Accept(")")) return;
        for (;;) {
            Argument a;
            // The name has to be recognised before ParseSum runs, because "=" is not an operator
            // of the expression grammar.
            if (Is(pos_, Token::Kind::Name) && IsSymbol(pos_ + 1, "=")) {
                a.name = tokens_[pos_].text;
                pos_ += 2;
            }
            a.value = ParseSum();
            call.args.push_back(std::move(a));
            if (Accept(")")) return;
            Expect(",");
        }
    }

    ExprPtr ParsePrimary() {
        const Token& t = tokens_[pos_];
        auto e = std::make_shared<Expr>();
        switch (t.kind) {
            case Token::Kind::Integer:
                e->kind = Expr::Kind::Integer;
                e->integer = t.integer;
                ++pos_;
                return e;
            case Token::Kind::Float:
                e->kind = Expr::Kind::Float;
                e->real = t.real;
                ++pos_;
                return e;
            case Token::Kind::String:
                e->kind = Expr::Kind::String;
                e->text = t.text;
                ++pos_;
                return e;
            case Token::Kind::Name: {
                ++pos_;
                if (SameTextNoCase(t.text, "true") || SameTextNoCase(t.text, "false")) {
                    e->kind = Expr::Kind::Bool;
                    e->boolean = SameTextNoCase(t.text, "true");
                    return e;
                }
                e->text = t.text;
                if (IsSymbol(pos_, "(")) {
                    e->kind = Expr::Kind::Call;
                    ParseArguments(*e);
                    SetCallDepth(*e);
                } else {
                    e->kind = Expr::Kind::Name;
                }
                return e;
            }
            case Token::Kind::Symbol:
                if (Accept("(")) {
                    ExprPtr inner = ParseSum();
                    Expect(")");
                    return inner;
                }
                throw std::runtime_error("unexpected \"" + t.text + "\"");
            case Token::Kind::End: break;
        }
        throw std::runtime_error("the line ends too early");
    }

    std::vector<Token> tokens_;
    size_t pos_ = 0;
    int level_ = 0;
};

}  // namespace

std::string ScriptLineError(const std::string& scriptPath, int line, const std::string& lineText,
                            const std::string& reason) {
    return scriptPath + ", line " + std::to_string(line) + ": " + reason + ": " + lineText;
}

Script ParseScript(const std::string& text, const std::string& path) {
    Script script;
    script.path = path;
    int number = 0;
    for (const std::string& line : SplitLines(text)) {
        // Counted before anything can skip or throw, so blank and comment lines keep the numbers
        // in step with the file.
        ++number;
        try {
            // The scan script's function block is the one the scripts have;
            // it is not for this reader.
            const size_t first = line.find_first_not_of(" \t");
            if (first != std::string::npos && StartsWithNoCase(line.substr(first), "function "))
                throw std::runtime_error("functions cannot be defined in this script");
            std::vector<Token> tokens = Tokenize(line);
            // Only the End token is there.
            if (tokens.size() == 1) continue;  // empty or a comment
            Statement s = LineParser(std::move(tokens)).ParseStatement();
            s.line = number;
            s.lineText = line;
            script.statements.push_back(std::move(s));
        } catch (const std::runtime_error& e) {
            throw ScriptError(ScriptLineError(path, number, line, e.what()));
        }
    }
    return script;
}

}  // namespace kivo::framesrv
