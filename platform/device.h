// The device service: system language, installation identifier, device
// clock, gyroscope, and opening web addresses.
//
// Provides: what the phone platform reports about the device, in a desktop
// form: the system language comes from the locale environment (LC_ALL,
// LC_MESSAGES, LANG), the clock is the system's local time, and the
// identifier is stable per installation without showing a machine's own
// identifier: a keyed hash of the system's machine identifier
// (/etc/machine-id, 32 hex digits) as 32 uppercase hex digits, or where
// there is none, a random one generated once and kept in the data directory. Each can
// be fixed from the command line and by tests (Set*), and the fixed value
// wins over what the system says. OpenUrl hands a web address to the
// system's browser through the opener the desktop layer installs; without
// one (headless) the address is only recorded.
//
// Game logic reads the clock only through Device::Now(), never the wall clock
// directly.
//
// Threading: main loop only.
#pragma once

#include <filesystem>
#include <functional>
#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace sky {

// The languages a platform reports. Chinese variants are told apart: only the
// generic Chinese value stands for the Chinese interface.
enum class SystemLanguage {
    Unknown,
    Chinese,
    ChineseSimplified,
    ChineseTraditional,
    English,
    French,
    German,
    Italian,
    Japanese,
    Korean,
    Polish,
    Portuguese,
    Russian,
    Spanish,
    Turkish,
    Ukrainian,
};

std::string_view SystemLanguageName(SystemLanguage language);

// Reads a language given as a name ("Spanish"), a locale ("es_ES.UTF-8",
// "pt-BR") or a bare code ("es"). Locales of Chinese map to Chinese for the
// mainland and Singapore (Simplified script) and to ChineseTraditional for
// Taiwan, Hong Kong and Macau. Nothing when the text is not understood.
std::optional<SystemLanguage> ParseSystemLanguage(std::string_view text);

struct DateTime {
    int year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Reads "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM[:SS]" (also with a space); nothing
// when the text is not a valid date.
std::optional<DateTime> ParseDateTime(std::string_view text);

class Device {
public:
    // The gyroscope's rotation rate in radians per second about the device's
    // axes; nothing on a device without one. The desktop forwards a sensor
    // where SDL finds one; tests set it.
    static std::optional<glm::vec3> GyroRotationRate();
    static void SetGyroRotationRate(std::optional<glm::vec3> radPerSec);
    static bool HasGyroscope();
    static void SetHasGyroscope(bool present);

    static SystemLanguage GetSystemLanguage();
    static std::string DeviceUniqueIdentifier();
    static DateTime Now();

    static void SetSystemLanguage(std::optional<SystemLanguage> language);
    static void SetDeviceUniqueIdentifier(std::optional<std::string> id);
    static void SetClock(std::optional<DateTime> fixedNow);

    // Where the generated installation identifier is kept.
    static void SetDataDirectory(std::filesystem::path directory);
    // Where the system's machine identifier is read (tests); an empty path
    // reads none.
    static void SetMachineIdPath(std::filesystem::path file);

    // Opens a web address. Only http:// and https:// addresses with a host
    // and without spaces or control characters pass: an address read from
    // content or from the server must never start a local program or open
    // a local file. A refused address is logged and returns false; a passed
    // one becomes LastOpenedUrl and goes to the opener (false when the
    // opener fails).
    static bool OpenUrl(std::string_view url);
    // The last address OpenUrl passed on ("" before any).
    static std::string LastOpenedUrl();
    // What opens a passed address (the desktop's browser); an empty
    // function records only.
    using UrlOpener = std::function<bool(const std::string& url)>;
    static void SetUrlOpener(UrlOpener opener);

    // Back to what the system reports (tests).
    static void ResetToSystem();
};

}  // namespace sky
