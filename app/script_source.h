// The lines of a script as they arrive, from a file or from standard input
// ("-"), for a reader that must not stop for them: the window, which keeps
// its events pumped and its frame drawn while the next command is typed or
// piped in.
//
// A line is at most kMaxLineBytes long (without its "\n"); a longer one is
// skipped whole and reported, so a runaway writer cannot fill the memory. A
// last line without "\n" still counts.
//
// Threading: one thread (reads are polled with a timeout, never blocking
// longer than asked).
#pragma once

#include <cstddef>
#include <string>

namespace sky {

class ScriptSource {
public:
    static constexpr std::size_t kMaxLineBytes = 64 * 1024;

    enum class Result {
        Line,     // `line` holds the next line
        Waiting,  // no whole line arrived within the wait
        TooLong,  // a line over kMaxLineBytes was skipped
        Ended,    // no more lines: the end of the file or of the input
    };

    ScriptSource() = default;
    ~ScriptSource();
    ScriptSource(const ScriptSource&) = delete;
    ScriptSource& operator=(const ScriptSource&) = delete;

    // Opens a script file, or standard input for "-"; false with `error`.
    bool Open(const std::string& name, std::string& error);

    // The next line, waiting at most `waitMs` milliseconds for it.
    Result Next(std::string& line, int waitMs);

private:
    int fd = -1;
    bool ownsFd = false;
    bool atEnd = false;
    bool skipping = false;  // inside a line that is too long, up to its "\n"
    std::string pending;    // read, not yet handed out
};

}  // namespace sky
