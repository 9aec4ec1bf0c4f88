// A program the crash test kills at a random instant while it commits.
//
// Usage: prefs_crash_child <data dir>
//
// Loads <data dir>/prefs.json, prints "ready", then loops until killed: sets
// the four record keys to texts carrying the same counter (1, 2, 3, ...) and
// a payload of a few kilobytes, commits, and prints the counter once the
// commit has returned true. Each line is flushed before the next commit
// starts, so the last line the test reads is the last commit known to be on
// disk. A failed commit ends the program with status 2, which the test sees
// as a failure rather than as its kill.
#include <cstdio>
#include <string>

#include "platform/prefs.h"

namespace {

constexpr const char* kRecordKeys[] = {"gameData", "settings", "missions", "player_0"};
constexpr std::size_t kPayloadBytes = 6 * 1024;

std::string RecordText(unsigned long long counter, std::size_t keyIndex) {
    std::string payload(kPayloadBytes + keyIndex * 512, 'a');
    // Bytes that change with the counter, so no two commits write the same file.
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>('a' + (counter * 7 + i * 5 + keyIndex) % 26);
    return "{\"counter\":" + std::to_string(counter) + ",\"payload\":\"" + payload + "\"}";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: prefs_crash_child <data dir>\n");
        return 1;
    }
    sky::PrefsStore store(std::filesystem::path(argv[1]) / "prefs.json");
    store.Load();
    std::printf("ready\n");
    std::fflush(stdout);
    for (unsigned long long counter = 1;; ++counter) {
        for (std::size_t k = 0; k < std::size(kRecordKeys); ++k)
            store.SetString(kRecordKeys[k], RecordText(counter, k));
        if (!store.Commit()) return 2;
        std::printf("%llu\n", counter);
        std::fflush(stdout);
    }
}
