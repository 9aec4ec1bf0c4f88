/*
 * Passes messages through one gate to one output: the Log calls reach Write, which drops a line
 * while both switches are off, and Emit hands the rest to the sink or standard error. Diagnostic
 * goes straight to Emit, past the gate. The switches and the sink live in one shared state, which
 * LogCapture changes for its lifetime.
 */
#include "platform/log.h"

#include <cstdio>
#include <vector>

namespace sky {
namespace {

struct LogState {
    bool enabled = true;
    bool forced = false;
    Debug::Sink sink;
};

LogState& State() {
    // Built at first use, so a log call from another file's static initializer finds it ready.
    static LogState state;
    return state;
}

void Emit(LogLevel level, std::string_view message) {
    auto& state = State();
    if (state.sink) {
        state.sink(level, message);
        return;
    }
    // The precision bounds the print, since a string_view need not end in a zero byte.
    std::fprintf(stderr, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(message.size()), message.data());
}

}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "info";
}

void Debug::Log(std::string_view message) { Write(LogLevel::Info, message); }
void Debug::LogWarning(std::string_view message) { Write(LogLevel::Warning, message); }
void Debug::LogError(std::string_view message) { Write(LogLevel::Error, message); }

void Debug::Write(LogLevel level, std::string_view message) {
    auto& state = State();
    if (!state.enabled && !state.forced) return;
    Emit(level, message);
}

void Debug::Diagnostic(LogLevel level, std::string_view message) { Emit(level, message); }

void Debug::SetEnabled(bool enabled) { State().enabled = enabled; }
bool Debug::IsEnabled() { return State().enabled || State().forced; }
void Debug::SetForced(bool forced) { State().forced = forced; }
void Debug::SetSink(Sink sink) { State().sink = std::move(sink); }

LogCapture::LogCapture(bool forceLog) : wasForced(State().forced) {
    if (forceLog) Debug::SetForced(true);
    // The sink holds `this`, so the destructor has to remove it. The text is copied because a line
    // built by Logf is gone after the call.
    Debug::SetSink([this](LogLevel level, std::string_view text) { lines.push_back({level, std::string(text)}); });
}

LogCapture::~LogCapture() {
    Debug::SetSink({});
    Debug::SetForced(wasForced);
}

// The sink gets the message without the level prefix, so `text` must leave it out too.
bool LogCapture::Contains(std::string_view text) const {
    for (const auto& line : lines)
        if (line.text == text) return true;
    return false;
}

bool LogCapture::ContainsPart(std::string_view part) const {
    for (const auto& line : lines)
        if (line.text.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace sky
