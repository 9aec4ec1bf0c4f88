/*
 * Keeps the record of a run: pictures saved under fresh names and a JSON snapshot of the session.
 * AfterFrame takes a due picture before it writes the state, so that snapshot already lists the
 * new path and the series' new count. Pictures asked for directly join the same list of paths but
 * do not move the series on.
 */
#include "app/frame_recorder.h"

#include <chrono>
#include <cstdio>
#include <ostream>

#include "app/frame_capture.h"
#include "app/game_session.h"
#include "platform/file_write.h"
#include "platform/sdl/screenshot.h"

namespace sky {

bool WriteJsonAtomically(const std::filesystem::path& file, const Json& document, std::string& error) {
    // The replace handler puts the replacement character where a string is not valid UTF-8; the
    // default handler would throw, and one odd file name could end the game.
    return WriteWholeFile(file, document.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n", error);
}

FrameRecorder::FrameRecorder(CaptureSeries s, std::filesystem::path state, std::filesystem::path pictures)
    : series(s), stateFile(std::move(state)), picturesFolder(std::move(pictures)) {}

bool FrameRecorder::Screenshot(FrameCapture& capture, std::ostream& log) {
    const std::filesystem::path file = NewScreenshotPath(picturesFolder, std::chrono::system_clock::now());
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::string error;
    if (ec) {
        error = "cannot make the folder " + file.parent_path().string() + ": " + ec.message();
    } else if (capture.Save(file.string(), error)) {
        saved.push_back(file.string());
        log << "skyturret: screenshot " << file.string() << std::endl;
        return true;
    }
    log << "skyturret: no screenshot: " << error << std::endl;
    return false;
}

void FrameRecorder::AfterFrame(GameSession& session, FrameCapture* capture, std::ostream& log, const Json& extra) {
    if (capture && series.Due(session.world().time().Now())) {
        Screenshot(*capture, log);
        // Moves on even when the save failed, so a failed picture is given up instead of tried
        // again on the next frame.
        series.Advance();
    }
    WriteState(session, extra);
}

void FrameRecorder::WriteState(GameSession& session, const Json& extra) {
    if (stateFile.empty()) return;
    Json document = Json::object();
    document["state"] = session.State();
    document["screenshots"] = saved;
    document["captures"] = Json{{"taken", series.Taken()}, {"count", series.Count()}};
    // Merged last, so a member of extra replaces one of the same name set above.
    for (const auto& [key, value] : extra.items()) document[key] = value;
    std::string error;
    if (!WriteJsonAtomically(stateFile, document, error) && !stateErrorShown) {
        // Once: a full disk would otherwise say so every frame.
        std::fprintf(stderr, "skyturret: the state file: %s\n", error.c_str());
        stateErrorShown = true;
    }
}

}  // namespace sky
