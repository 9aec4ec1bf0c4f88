#include "app/frame_recorder.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <ostream>

#include "app/game_session.h"
#include "platform/sdl/screenshot.h"

namespace sky {

bool WriteJsonAtomically(const std::filesystem::path& file, const Json& document, std::string& error) {
    std::filesystem::path temporary = file;
    temporary += ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << document.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
        out.close();
        if (!out) {
            error = "cannot write " + temporary.string();
            std::error_code ec;
            std::filesystem::remove(temporary, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        error = "cannot replace " + file.string() + ": " + ec.message();
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

FrameRecorder::FrameRecorder(CaptureSeries s, std::filesystem::path state, std::filesystem::path pictures)
    : series(s), stateFile(std::move(state)), picturesFolder(std::move(pictures)) {}

bool FrameRecorder::Screenshot(Renderer& renderer, World& world, glm::ivec2 sizePx, std::ostream& log) {
    std::filesystem::path written;
    std::string error;
    if (!SaveScreenshot(renderer, world, sizePx, picturesFolder, written, error)) {
        log << "skyturret: no screenshot: " << error << std::endl;
        return false;
    }
    saved.push_back(written.string());
    log << "skyturret: screenshot " << written.string() << std::endl;
    return true;
}

void FrameRecorder::AfterFrame(GameSession& session, Renderer* renderer, glm::ivec2 sizePx, std::ostream& log, const Json& extra) {
    if (renderer && series.Due(session.world().time().Now())) {
        Screenshot(*renderer, session.world(), sizePx, log);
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
    for (const auto& [key, value] : extra.items()) document[key] = value;
    std::string error;
    if (!WriteJsonAtomically(stateFile, document, error) && !stateErrorShown) {
        // Once: a full disk would otherwise say so every frame.
        std::fprintf(stderr, "skyturret: the state file: %s\n", error.c_str());
        stateErrorShown = true;
    }
}

}  // namespace sky
