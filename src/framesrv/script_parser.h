#pragma once
// Frame server: the script language of the video and audio scripts, read into
// statements. One statement a line (LF or CR LF), "#" starts a comment,
// names are compared without regard to case, strings are double-quoted with
// no escapes (a Windows path keeps its backslashes), numbers are whole or
// with a "." decimal, and arguments may be arithmetic expressions with names
// of script variables in them. A call may name its clip before a dot
// ("d.separatefields()") and a call without arguments may omit its brackets
// ("weave").
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kivo::framesrv {

// A script that cannot be run. The message names the script, the line number
// and the line as written, and why.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "<script>, line <n>: <reason>: <line>".
std::string ScriptLineError(const std::string& scriptPath, int line, const std::string& lineText,
                            const std::string& reason);

struct Expr;
using ExprPtr = std::shared_ptr<const Expr>;

struct Argument {
    std::string name;  // empty for a positional argument
    ExprPtr value;
};

struct Expr {
    enum class Kind { Integer, Float, String, Bool, Name, Call, Negate, Not, Binary };
    Kind kind = Kind::Integer;
    long long integer = 0;
    double real = 0;
    bool boolean = false;
    std::string text;            // string value, name, called function or the binary operator
    std::vector<Argument> args;  // a method call's clip comes first
    ExprPtr left, right;         // Negate and Not use left
    int depth = 1;               // levels of expressions down to the deepest leaf, this one included
};

struct Statement {
    int line = 0;          // 1-based line number
    std::string lineText;  // the line as written, without its line end
    bool assignment = false;
    bool global = false;  // "global name = ..."
    std::string name;     // the assigned variable
    ExprPtr value;
};

struct Script {
    std::string path;
    std::vector<Statement> statements;
};

// Throws ScriptError for a line that is not a statement of the language.
Script ParseScript(const std::string& text, const std::string& path);

}  // namespace kivo::framesrv
