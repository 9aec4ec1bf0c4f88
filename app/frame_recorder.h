// What a run records of its frames, windowed or headless: screenshots (F12
// and the timed capture series) and the state file.
//
// The state file (--state-file FILE, for tests and tools that watch a
// running game) is rewritten after every frame, atomically (a temporary
// file beside it, then a rename: WriteWholeFile), so a reader polling it
// always reads one whole frame's state. It replaces only a regular file:
// anything else at FILE is left alone, and that or any other failed write
// is said once on standard error while the game runs on:
//   {"state": <the session's State()>, "screenshots": [paths saved so far],
//    "captures": {"taken": k, "count": n}, ...what the run adds (the
//    window's sizes, the controls' rectangles)}
//
// Screenshots are saved through FrameCapture (the window's renderer, or an
// offscreen one headless) under <pictures>/Skyturret/ with fresh names; a
// write the disk refuses is reported as no screenshot and leaves no file.
//
// Threading: main loop only (screenshots need the GL context current).
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/capture_series.h"
#include "platform/json.h"

namespace sky {

class FrameCapture;
class GameSession;

// Writes `document` to `file` so no reader sees half of it. False with
// `error` when it cannot be written (the old file stays).
bool WriteJsonAtomically(const std::filesystem::path& file, const Json& document, std::string& error);

class FrameRecorder {
public:
    FrameRecorder(CaptureSeries series, std::filesystem::path stateFile, std::filesystem::path picturesFolder);

    bool NeedsCapture() const { return series.Active(); }
    const CaptureSeries& Series() const { return series; }
    const std::filesystem::path& PicturesFolder() const { return picturesFolder; }

    // Saves the current frame under a new name in the pictures folder; the
    // saved path (or why not) is written as one line on `log`.
    bool Screenshot(FrameCapture& capture, std::ostream& log);
    // After a frame: the capture that is due (when there is a capture),
    // then the state file with the members of `extra` added.
    void AfterFrame(GameSession& session, FrameCapture* capture, std::ostream& log, const Json& extra);
    // The state file now (the frame's, or the last one's at exit).
    void WriteState(GameSession& session, const Json& extra);
    const std::vector<std::string>& Saved() const { return saved; }

private:
    CaptureSeries series;
    std::filesystem::path stateFile;
    std::filesystem::path picturesFolder;
    std::vector<std::string> saved;
    bool stateErrorShown = false;
};

}  // namespace sky
