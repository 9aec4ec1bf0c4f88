// The debug log.
//
// Provides: Debug::Log / LogWarning / LogError, the game's on/off switch
// (SetEnabled, which the main controller turns off when it wakes), a forced-on
// override for developers (SetForced, from the command line), and capture of
// emitted lines for tests (a sink that receives every emitted line).
//
// Threading: main loop only. Lines go to standard error unless a sink is set.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sky {

enum class LogLevel { Info, Warning, Error };

const char* LogLevelName(LogLevel level);

class Debug {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void Log(std::string_view message);
    static void LogWarning(std::string_view message);
    static void LogError(std::string_view message);
    static void Write(LogLevel level, std::string_view message);

    // Formatted lines ("Hit Enemy: {}"), put together only when they will be
    // emitted: a switched-off log costs a frame nothing.
    template <class... Args>
    static void Logf(fmt::format_string<Args...> format, Args&&... args) {
        if (IsEnabled()) Write(LogLevel::Info, fmt::format(format, std::forward<Args>(args)...));
    }
    template <class... Args>
    static void LogWarningf(fmt::format_string<Args...> format, Args&&... args) {
        if (IsEnabled()) Write(LogLevel::Warning, fmt::format(format, std::forward<Args>(args)...));
    }
    template <class... Args>
    static void LogErrorf(fmt::format_string<Args...> format, Args&&... args) {
        if (IsEnabled()) Write(LogLevel::Error, fmt::format(format, std::forward<Args>(args)...));
    }

    // The game's switch. Off means nothing is emitted unless forced.
    static void SetEnabled(bool enabled);
    static bool IsEnabled();

    // A developer override: while forced, lines are emitted whatever the
    // game's switch says.
    static void SetForced(bool forced);

    // Replaces where emitted lines go; an empty sink restores standard error.
    static void SetSink(Sink sink);

    // Engine diagnostics (bad input kept aside, failed commits) are always
    // emitted: they are not game debug lines and the game switch leaves them on.
    static void Diagnostic(LogLevel level, std::string_view message);
};

// Captures every emitted line for the life of the object (tests). While it
// lives the game's debug lines are emitted whatever the game's switch says
// (forced on), so a test sees the lines the game writes after it switched
// its log off.
class LogCapture {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };
    explicit LogCapture(bool forceLog = true);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Line>& Lines() const { return lines; }
    bool Contains(std::string_view text) const;      // a line that is `text`
    bool ContainsPart(std::string_view part) const;  // a line holding `part`
    void Clear() { lines.clear(); }

private:
    std::vector<Line> lines;
    bool wasForced;
};

}  // namespace sky
