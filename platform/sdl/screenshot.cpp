/*
 * Finds the folder for pictures and builds an unused, time-stamped file name below it. The
 * one-argument PicturesDirectory reads the environment and hands over to the three-argument one,
 * which tries the user's configuration, then a plain Pictures folder, then the fallback.
 * NewScreenshotPath takes such a folder and probes the disk for a free name. Nothing is created
 * here, so a name is taken only once the caller writes the file, and the caller must make the
 * folder.
 */
#include "platform/sdl/screenshot.h"

#include <cstdlib>
#include <ctime>
#include <fmt/format.h>
#include <fstream>
#include <optional>

namespace sky {
namespace {

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// XDG_PICTURES_DIR="$HOME/Pictures" or ="/absolute/path"; a value of any
// other form (relative, another variable) is not a folder this can trust.
std::optional<std::filesystem::path> ReadPicturesEntry(const std::filesystem::path& file,
                                                       const std::filesystem::path& home) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::optional<std::filesystem::path> found;
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        static constexpr std::string_view kKey = "XDG_PICTURES_DIR";
        // Blank lines and lines starting with # drop out here. A longer name such as
        // XDG_PICTURES_DIR_OLD passes this prefix test but fails the check for '=' below.
        if (line.rfind(kKey, 0) != 0) continue;
        std::string rest = Trim(line.substr(kKey.size()));
        if (rest.empty() || rest[0] != '=') continue;
        rest = Trim(rest.substr(1));
        std::string value;
        if (!rest.empty() && rest[0] == '"') {
            bool closed = false;
            for (size_t i = 1; i < rest.size(); ++i) {
                // A backslash makes the next character literal, so \" does not end the value. A
                // backslash at the very end is kept as it is, and the line is then dropped for its
                // missing closing quote.
                if (rest[i] == '\\' && i + 1 < rest.size()) {
                    value.push_back(rest[++i]);
                } else if (rest[i] == '"') {
                    closed = true;
                    break;
                } else {
                    value.push_back(rest[i]);
                }
            }
            if (!closed) continue;
        } else {
            value = rest;
        }
        std::filesystem::path folder;
        if (value.rfind("$HOME", 0) == 0 || value.rfind("${HOME}", 0) == 0) {
            if (home.empty()) continue;
            // 7 and 5 are the lengths of ${HOME} and $HOME, so $HOME/Pictures leaves /Pictures.
            // The leading slashes must go before the join below, since appending an absolute path
            // would replace home instead of extending it.
            std::string tail = value.substr(value[1] == '{' ? 7 : 5);
            if (!tail.empty() && tail[0] != '/') continue;  // $HOMEWORK is not under $HOME
            while (!tail.empty() && tail[0] == '/') tail.erase(0, 1);
            folder = tail.empty() ? home : home / tail;
        } else if (!value.empty() && value[0] == '/') {
            folder = value;
        } else {
            continue;
        }
        found = folder;  // the last entry wins, as for the shell that reads the file
    }
    return found;
}

}  // namespace

std::filesystem::path PicturesDirectory(const std::filesystem::path& home, const std::filesystem::path& configHome,
                                        const std::filesystem::path& fallback) {
    std::filesystem::path config = configHome;
    if (config.empty() && !home.empty()) config = home / ".config";
    if (!config.empty())
        if (auto folder = ReadPicturesEntry(config / "user-dirs.dirs", home)) return *folder;
    // With an error code, a folder that cannot be examined counts as absent instead of throwing.
    std::error_code ec;
    if (!home.empty() && std::filesystem::is_directory(home / "Pictures", ec)) return home / "Pictures";
    return fallback;
}

std::filesystem::path PicturesDirectory(const std::filesystem::path& fallback) {
    auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        // An unset, empty or relative variable becomes an empty path, which the other overload
        // reads as not given.
        return std::filesystem::path(value && *value == '/' ? value : "");
    };
    return PicturesDirectory(variable("HOME"), variable("XDG_CONFIG_HOME"), fallback);
}

std::filesystem::path NewScreenshotPath(const std::filesystem::path& picturesFolder,
                                        std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto sinceEpoch = when.time_since_epoch();
    int millis = static_cast<int>(
        (std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch) % std::chrono::seconds(1)).count());
    // The remainder takes the sign of its dividend, so a time before the epoch can give -250,
    // which becomes 750.
    if (millis < 0) millis += 1000;
    const std::filesystem::path folder = picturesFolder / "Skyturret";
    std::error_code ec;
    // Local time repeats when clocks go back, so even a name with milliseconds may be taken. Past
    // 999 the number simply grows to four digits, as 03 is only a minimum width.
    for (int n = millis;; ++n) {
        std::filesystem::path file =
            folder / fmt::format("skyturret-{:04}{:02}{:02}-{:02}{:02}{:02}-{:03}.png", local.tm_year + 1900,
                                 local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, n);
        // On an error exists returns false, so an unreadable folder ends the loop with the current
        // name rather than searching on.
        if (!std::filesystem::exists(file, ec)) return file;
    }
}

}  // namespace sky
