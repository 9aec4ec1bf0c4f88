/*
 * Turns a stream of bytes into lines. Next first serves what `pending` already holds, and only
 * when that has no complete line does it poll and read up to 4096 more bytes. A read error and the
 * end of the input both just set atEnd, so the buffered tail is still handed out before Ended.
 * Open has to succeed first; until then Next answers Ended.
 */
#include "app/script_source.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sky {

ScriptSource::~ScriptSource() {
    if (ownsFd && fd >= 0) close(fd);
}

bool ScriptSource::Open(const std::string& name, std::string& error) {
    if (name == "-") {
        fd = STDIN_FILENO;
        ownsFd = false;
        return true;
    }
    fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read the script " + name + ": " + std::strerror(errno);
        return false;
    }
    ownsFd = true;
    return true;
}

ScriptSource::Result ScriptSource::Next(std::string& line, int waitMs) {
    if (fd < 0) return Result::Ended;
    for (;;) {
        const size_t newline = pending.find('\n');
        // At the end, leftover text counts as a line: "ab\ncd" gives "ab", then "cd" once atEnd is
        // set. `skipping` is tested too because its buffer may be empty, and the overlong last
        // line must still be reported.
        if (newline != std::string::npos || (atEnd && (skipping || !pending.empty()))) {
            const size_t length = newline != std::string::npos ? newline : pending.size();
            const bool tooLong = skipping || length > kMaxLineBytes;
            // `line` keeps its old content when the result is TooLong.
            if (!tooLong) line.assign(pending, 0, length);
            pending.erase(0, newline != std::string::npos ? newline + 1 : pending.size());
            skipping = false;
            return tooLong ? Result::TooLong : Result::Line;
        }
        if (atEnd) return Result::Ended;
        // A line already too long is not kept while the rest of it arrives.
        if (skipping || pending.size() > kMaxLineBytes) {
            // From here the length no longer decides: even if only a few bytes remain before the
            // newline, the line ends as TooLong.
            skipping = true;
            pending.clear();
        }

        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, waitMs);
        if (polled < 0) {
            if (errno == EINTR) continue;
            atEnd = true;
            continue;
        }
        if (polled == 0) return Result::Waiting;
        char chunk[4096];
        const ssize_t count = read(fd, chunk, sizeof(chunk));
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            atEnd = true;
            continue;
        }
        if (count == 0) {
            atEnd = true;
            continue;
        }
        pending.append(chunk, static_cast<size_t>(count));
        // Whatever arrives next is part of the same line: look again at once.
        waitMs = 0;
    }
}

}  // namespace sky
