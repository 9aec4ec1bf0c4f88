// skyturret: the game.
//
// Without --headless the game opens a window and a person plays it (exit
// code 3 when there is no display), or a script drives it there (--script).
// Either way a game whose data folder another game holds exits with code 4.
// With --headless it runs with no window or sound device on a fixed time
// step: driven by a script (--script), played by the bot (--bot: one battle,
// then a JSON summary line), or booting to the main menu and printing one
// JSON line of its state. Both can keep a state file (--state-file) and take
// a timed series of screenshots (--capture-every, --capture-count).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>

#include "app/bot.h"
#include "app/command_line.h"
#include "app/desktop_loop.h"
#include "app/frame_capture.h"
#include "app/frame_recorder.h"
#include "app/game_session.h"
#include "app/script_driver.h"
#include "platform/sdl/screenshot.h"

namespace {

// The end of a headless run. Every record is committed by the time the run
// ends (nothing saves on teardown) and every file the game writes is closed
// after each write, so taking the world apart object by object would only
// free memory the kernel frees at once: the process flushes its output and
// exits here. It takes the long way while a request is in flight (its worker
// is stopped and joined), after an offscreen picture (the GL driver's own
// threads and files close in its teardown), and in sanitizer builds, whose
// leak check must see everything freed.
int FinishHeadless(sky::GameSession& session, const sky::FrameCapture& capture, int exitCode) {
#if !defined(__SANITIZE_ADDRESS__)
    if (session.RequestsInFlight() == 0 && !capture.HasOffscreenContext()) {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
#else
    (void)session;
    (void)capture;
#endif
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    // Under a file-size limit a write past it would kill the game in the
    // middle of a commit (and, on a new data folder, at every boot); ignored,
    // the write fails with EFBIG and the store reports the failed commit.
    std::signal(SIGXFSZ, SIG_IGN);
    sky::CommandLine commandLine;
    std::string message;
    int exitCode = 0;
    if (!sky::ParseCommandLine(argc, argv, commandLine, message, exitCode)) {
        (exitCode == 0 ? std::cout : std::cerr) << message << "\n";
        return exitCode;
    }
    if (!commandLine.headless) return sky::RunDesktop(commandLine, std::cout, std::cerr);

    sky::GameSession session(commandLine.game);
    std::string error;
    if (!session.Start(error)) {
        std::cerr << "skyturret: cannot start: " << error << "\n";
        return session.Failure() == sky::StartFailure::DataFolderInUse ? sky::kExitDataFolderInUse : 1;
    }

    // Headless frames are captured offscreen; the script's screenshots and
    // the series share the one capture.
    sky::FrameCapture capture(session);
    sky::FrameRecorder recorder(sky::CaptureSeries(commandLine.captureEverySec, commandLine.captureCount),
                                commandLine.stateFile, sky::PicturesDirectory(session.options().dataDir));
    if (recorder.NeedsCapture() || !commandLine.stateFile.empty())
        session.SetAfterFrame([&] { recorder.AfterFrame(session, &capture, std::cout, sky::Json::object()); });
    // A series asked of a run that would end before it: the game runs on
    // (at the menu) until the last capture is taken.
    auto finishSeries = [&] {
        const double limitSec = commandLine.captureEverySec * (commandLine.captureCount + 1) + 60.0;
        const double until = session.world().time().Now() + limitSec;
        while (!recorder.Series().Done() && session.world().time().Now() < until) session.Frame();
        recorder.WriteState(session, sky::Json::object());
    };

    if (commandLine.bot && commandLine.script.empty()) {
        // One battle, from the main menu to the results and back, then its
        // summary as one line of JSON.
        if (!session.RunUntilMenu()) {
            std::cerr << "skyturret: the game did not reach the main menu\n";
            return 1;
        }
        sky::BotSummary summary = sky::PlayBotBattle(session);
        finishSeries();
        std::cout << summary.ToJson().dump() << "\n";
        return FinishHeadless(session, capture, summary.finished ? 0 : 1);
    }

    // With a script, the bot (if asked for) plays battle after battle while
    // the script advances time and reads the game.
    if (commandLine.bot) sky::KeepBotPlaying(session);

    if (!commandLine.script.empty()) {
        sky::ScriptDriver driver(session, std::cout, &capture);
        if (commandLine.script == "-") return FinishHeadless(session, capture, driver.Run(std::cin));
        std::ifstream file(commandLine.script);
        if (!file) {
            std::cerr << "skyturret: cannot read the script " << commandLine.script << "\n";
            return 2;
        }
        return FinishHeadless(session, capture, driver.Run(file));
    }

    if (!session.RunUntilMenu()) {
        std::cerr << "skyturret: the game did not reach the main menu\n";
        return 1;
    }
    finishSeries();
    std::cout << session.State().dump() << "\n";
    return FinishHeadless(session, capture, 0);
}
