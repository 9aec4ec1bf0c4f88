// The soak run: bot battles back to back in one process. After every battle
// it prints one JSON line: the battle's summary, the objects the pools hold,
// the live coroutine frames, the running tweens and the process's resident
// memory and live heap; at the end a line comparing the 10th battle with the
// last. Pooled objects and memory must stay flat from the 10th battle on.
//
// Under the sanitizers the resident figure climbs slowly while the sanitizer
// fills its quarantine of freed blocks (up to 256 MB by default); the live
// heap, the bytes the game holds, is the figure that shows a leak there.
//
//   battle_soak [battles=200] [seed=1] [stepSec=1/60]
//
// A larger step (0.05) makes a quick check; the gun turns by a fixed angle a
// frame, so at 20 frames per second the bot aims worse and battles are short.
#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/bot.h"
#include "app/game_session.h"
#include "platform/log.h"
#include "platform/pool.h"
#include "platform/sequence.h"
#include "platform/tween.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of bytes in live blocks (g++ ships the
// runtime without this header).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The bytes the program holds on the heap now.
long LiveHeapKiB() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    return static_cast<long>(mallinfo2().uordblks / 1024);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    const int battles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    const float stepSec = argc > 3 ? std::strtof(argv[3], nullptr) : 1.0f / 60.0f;
    sky::Debug::SetSink([](sky::LogLevel, std::string_view) {});

    auto data = std::filesystem::temp_directory_path() / ("skyturret-soak-" + std::to_string(getpid()));
    std::filesystem::remove_all(data);
    sky::GameOptions options;
    options.dataDir = data;
    options.seed = seed;
    options.language = sky::SystemLanguage::English;
    options.deviceId = "soakrun0001";
    options.stepSec = stepSec > 0.0f && stepSec <= 0.1f ? stepSec : 1.0f / 60.0f;
    sky::GameSession session(options);
    std::string error;
    if (!session.Start(error) || !session.RunUntilMenu()) {
        std::cerr << "battle_soak: the game did not start: " << error << "\n";
        return 1;
    }
    sky::Json tenth;
    sky::Json last;
    for (int i = 1; i <= battles; ++i) {
        sky::BotSummary summary = sky::PlayBotBattle(session);
        session.Advance(1.0);
        int pooled = 0;
        for (int id : session.world().pools().Ids()) pooled += session.world().pools().Size(id);
        sky::Json line = {{"battle", i},
                          {"summary", summary.ToJson()},
                          {"pooledObjects", pooled},
                          {"liveSequenceFrames", sky::LiveSequenceFrames()},
                          {"tweens", session.world().tweens().ActiveCount()},
                          {"residentKiB", ResidentKiB()},
                          {"liveHeapKiB", LiveHeapKiB()}};
        std::cout << line.dump() << std::endl;
        if (!summary.finished) {
            std::cerr << "battle_soak: battle " << i << " did not finish\n";
            return 1;
        }
        if (i == std::min(10, battles)) tenth = line;
        last = line;
    }
    sky::Json report = {{"battles", battles},
                        {"pooledObjects", {tenth["pooledObjects"], last["pooledObjects"]}},
                        {"liveSequenceFrames", {tenth["liveSequenceFrames"], last["liveSequenceFrames"]}},
                        {"residentKiB", {tenth["residentKiB"], last["residentKiB"]}},
                        {"liveHeapKiB", {tenth["liveHeapKiB"], last["liveHeapKiB"]}}};
    std::cout << report.dump() << std::endl;
    std::filesystem::remove_all(data);
    return 0;
}
