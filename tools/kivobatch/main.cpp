// kivobatch <file>: runs a batch file the way the system writes them: one
// command a line (CR LF or LF), arguments split by double-quote grouping,
// "|" between commands, "<" and ">" for a file as input and output, and
// nothing else special: no variables, no globbing, no shell. A file name can
// therefore never change what runs. Every line runs, in order, even after a
// failed one (as a batch does); the exit status is that of the last line.
// A double quote still open at a line break is an error that stops the batch
// there with status 1: a name holding a line break can neither start a second
// command nor join the later lines into one argument.
#include "platform/child_process.h"
#include "platform/command_line.h"
#include "platform/processes.h"
#include "platform/text_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kivo;

namespace {

struct Command {
    std::vector<std::string> words;
    std::string input;   // "" : the standard input (or the pipe)
    std::string output;  // "" : the standard output (or the pipe)
};

void Complain(int lineNo, const std::string& text) {
    std::fprintf(stderr, "kivobatch: line %d: %s\n", lineNo, text.c_str());
    std::fflush(stderr);
}

bool ParseLine(const std::string& line, int lineNo, std::vector<Command>& pipeline) {
    pipeline.assign(1, Command{});
    const auto tokens = SplitBatchLine(line);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const BatchToken& t = tokens[i];
        Command& cur = pipeline.back();
        switch (t.kind) {
        case BatchToken::Word: cur.words.push_back(t.text); break;
        case BatchToken::Pipe:
            if (cur.words.empty()) {
                Complain(lineNo, "syntax error: \"|\" without a command before it");
                return false;
            }
            pipeline.emplace_back();
            break;
        case BatchToken::Input:
        case BatchToken::Output:
            if (i + 1 >= tokens.size() || tokens[i + 1].kind != BatchToken::Word) {
                Complain(lineNo, "syntax error: \"" + t.text + "\" without a file name after it");
                return false;
            }
            (t.kind == BatchToken::Input ? cur.input : cur.output) = tokens[++i].text;
            break;
        }
    }
    if (pipeline.back().words.empty()) {
        if (pipeline.size() == 1 && pipeline.back().input.empty() && pipeline.back().output.empty()) {
            pipeline.clear();  // an empty line
            return true;
        }
        Complain(lineNo, "syntax error: a command is missing");
        return false;
    }
    return true;
}

// A double quote still open at the end of the line: the line neither runs nor
// takes the following lines into its last argument.
bool HasOpenQuote(const std::string& line) {
    return std::count(line.begin(), line.end(), '"') % 2 != 0;
}

int RunPipeline(const std::vector<Command>& pipeline, int lineNo) {
    std::vector<ChildProcess> children;
    std::vector<int> toClose;
    int previousRead = -1;
    bool failed = false;
    for (std::size_t i = 0; i < pipeline.size() && !failed; ++i) {
        const Command& cmd = pipeline[i];
        SpawnOptions o;
        o.argv = cmd.words;
        o.program = FindProgram(cmd.words[0]);
        int in = previousRead;
        int out = -1;
        int nextRead = -1;
        if (i + 1 < pipeline.size()) {
            int p[2];
            if (::pipe2(p, O_CLOEXEC) != 0) {
                Complain(lineNo, std::string("cannot create a pipe: ") + std::strerror(errno));
                failed = true;
                break;
            }
            out = p[1];
            nextRead = p[0];
            toClose.push_back(p[1]);
            toClose.push_back(p[0]);
        }
        if (!cmd.input.empty()) {
            in = ::open(cmd.input.c_str(), O_RDONLY | O_CLOEXEC);
            if (in < 0) {
                Complain(lineNo, "unable to open \"" + cmd.input + "\": " + std::strerror(errno));
                failed = true;
                break;
            }
            toClose.push_back(in);
        }
        if (!cmd.output.empty()) {
            out = ::open(cmd.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (out < 0) {
                Complain(lineNo, "unable to create \"" + cmd.output + "\": " + std::strerror(errno));
                failed = true;
                break;
            }
            toClose.push_back(out);
        }
        // Without "<" the first command reads our own standard input
        // (/dev/null from the runner), never the terminal.
        o.stdinFd = in >= 0 ? in : 0;
        o.stdoutFd = out;
        if (o.program.empty()) {
            Complain(lineNo, "cannot find program \"" + cmd.words[0] + "\"");
            failed = true;
            break;
        }
        try {
            children.push_back(ChildProcess::Spawn(o));
        } catch (const std::exception& e) {
            Complain(lineNo, "unable to run \"" + cmd.words[0] + "\": " + e.what());
            failed = true;
            break;
        }
        previousRead = nextRead;
    }
    // Our copies of the pipe ends go, so each reader sees the end of its input.
    for (int fd : toClose) ::close(fd);
    int status = failed ? 1 : 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        children[i].WaitForEnd(-1);
        const int s = children[i].Release();
        if (!failed && i + 1 == children.size()) status = s;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kivobatch <batch file>\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "kivobatch: unable to open \"%s\": %s\n", argv[1], std::strerror(errno));
        return 2;
    }
    std::ostringstream all;
    all << file.rdbuf();
    int lineNo = 0;
    int status = 0;
    for (const std::string& line : SplitLines(all.str())) {
        ++lineNo;
        if (HasOpenQuote(line)) {
            Complain(lineNo, "ERROR: a double quote is still open at the end of the line; the batch stops here");
            return 1;
        }
        std::vector<Command> pipeline;
        if (!ParseLine(line, lineNo, pipeline)) {
            status = 1;
            continue;
        }
        if (pipeline.empty()) continue;
        status = RunPipeline(pipeline, lineNo);
    }
    return status;
}
