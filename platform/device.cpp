/*
 * Answers questions about the device from one shared state, in which a fixed language, identifier
 * or clock wins over what the system says. Language falls back to the locale environment and then
 * to English, the clock to local time. The identifier has a longer chain: the fixed value, the
 * cached one, the hashed machine identifier, the stored file, and last a new random value. OpenUrl
 * checks an address before it records it and hands it to the installed opener. The state has no
 * lock.
 */
#include "platform/device.h"

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>

#include <sodium.h>

#include "platform/log.h"
#include "platform/resources.h"

namespace sky {
namespace {

struct DeviceState {
    std::optional<SystemLanguage> language;
    std::optional<std::string> id;
    std::optional<DateTime> clock;
    std::filesystem::path dataDirectory;
    // The identifier worked out by DeviceUniqueIdentifier, kept apart from the fixed id so that
    // clearing the fixed one brings the earlier answer back.
    std::optional<std::string> generatedId;
    std::filesystem::path machineIdPath = "/etc/machine-id";
    bool hasGyroscope = false;
    std::optional<glm::vec3> gyroRate;
    std::string lastOpenedUrl;
    Device::UrlOpener urlOpener;
};

DeviceState& State() {
    static DeviceState state;
    return state;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    // The cast comes first because std::tolower is undefined for a negative char, which a byte
    // above 0x7f can be.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

struct NamedLanguage {
    SystemLanguage language;
    std::string_view name;
    std::string_view code;
};

// An entry with an empty code is found by its name only. FromLocale deals with zh itself before it
// searches this table.
constexpr NamedLanguage kLanguages[] = {
    {SystemLanguage::Chinese, "Chinese", "zh"},
    {SystemLanguage::ChineseSimplified, "ChineseSimplified", ""},
    {SystemLanguage::ChineseTraditional, "ChineseTraditional", ""},
    {SystemLanguage::English, "English", "en"},
    {SystemLanguage::French, "French", "fr"},
    {SystemLanguage::German, "German", "de"},
    {SystemLanguage::Italian, "Italian", "it"},
    {SystemLanguage::Japanese, "Japanese", "ja"},
    {SystemLanguage::Korean, "Korean", "ko"},
    {SystemLanguage::Polish, "Polish", "pl"},
    {SystemLanguage::Portuguese, "Portuguese", "pt"},
    {SystemLanguage::Russian, "Russian", "ru"},
    {SystemLanguage::Spanish, "Spanish", "es"},
    {SystemLanguage::Turkish, "Turkish", "tr"},
    {SystemLanguage::Ukrainian, "Ukrainian", "uk"},
    {SystemLanguage::Unknown, "Unknown", ""},
};

// For example, "pt-BR.UTF-8" is lowered, cut at the dot to "pt-br", has its dash made an
// underscore, and splits into "pt" and "br". Only Chinese looks at the second part.
std::optional<SystemLanguage> FromLocale(std::string_view locale) {
    // "ll", "ll_CC", "ll-CC", "ll_CC.UTF-8", "ll_CC@euro", "zh-Hant-TW"
    std::string text = Lower(locale);
    // The C and POSIX locales name no language. They give nothing rather than Unknown, so
    // GetSystemLanguage can fall back to English.
    if (text.empty() || text == "c" || text == "posix" || text.rfind("c.", 0) == 0) return std::nullopt;
    size_t cut = text.find_first_of(".@");
    if (cut != std::string::npos) text.resize(cut);
    for (char& c : text)
        if (c == '-') c = '_';
    std::string language = text.substr(0, text.find('_'));
    std::string rest = language.size() < text.size() ? text.substr(language.size() + 1) : std::string();
    if (language == "zh") {
        // "zh_TW" leaves "tw" and is traditional; "zh_CN" and a bare "zh" give the generic
        // Chinese, not ChineseSimplified, which is reached only by its name.
        bool traditional = rest.find("hant") != std::string::npos || rest.find("tw") != std::string::npos ||
                           rest.find("hk") != std::string::npos || rest.find("mo") != std::string::npos;
        return traditional ? SystemLanguage::ChineseTraditional : SystemLanguage::Chinese;
    }
    if (language == "po") return SystemLanguage::Portuguese;  // the game's own code for Portuguese
    for (const auto& entry : kLanguages)
        if (!entry.code.empty() && entry.code == language) return entry.language;
    // Two or three letters are taken as a language code the table lacks, such as "nl", and Unknown
    // is then the answer. Text of another length is not understood and gives nothing.
    if (language.size() == 2 || language.size() == 3) return SystemLanguage::Unknown;
    return std::nullopt;
}

std::optional<SystemLanguage> FromEnvironment() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty value counts as unset and the next variable is tried. LC_ALL=C with
        // LANG=fr_FR.UTF-8 stops at LC_ALL and gives nothing.
        if (value && *value) {
            if (auto language = FromLocale(value)) return language;
            return std::nullopt;  // the first set variable decides, as for the C library
        }
    }
    return std::nullopt;
}

// The length and alphabet must keep satisfying ValidIdentifier, or the stored identifier would be
// refused at the next start and replaced.
std::string GenerateIdentifier() {
    std::random_device entropy;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 16; ++i) id.push_back(kHex[entropy() % 16]);
    return id;
}

// The hash's key: a constant of the game, so the identifier says nothing of
// the machine's own to anyone who has only the identifier, and another
// program hashing the same machine identifier gets another value.
constexpr unsigned char kMachineIdKey[32] = {'s', 'k', 'y', 't', 'u', 'r', 'r', 'e', 't', '-', 'd',
                                             'e', 'v', 'i', 'c', 'e', '-', 'i', 'd', '-', 'k', 'e',
                                             'y', '-', 'v', '1', '-', '2', '0', '2', '6', '!'};
constexpr size_t kMachineIdHashBytes = 16;  // 32 hex digits

// The keyed hash of the machine identifier in `file`, or nothing when there
// is no file or it does not hold 32 hex digits (an optional newline after).
std::optional<std::string> MachineIdentifierHash(const std::filesystem::path& file) {
    if (file.empty()) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // Larger than the 32 digits expected, so that a file with more digits shows its excess and
    // fails the length check instead of passing on its first 32.
    char buffer[64] = {};
    in.read(buffer, sizeof buffer);
    std::string text(buffer, static_cast<size_t>(in.gcount()));
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    if (text.size() != 32) return std::nullopt;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    // libsodium must be initialised before use. A repeated call returns 1, so only a negative
    // result is a failure.
    if (sodium_init() < 0) return std::nullopt;
    unsigned char hash[kMachineIdHashBytes];
    // The text is hashed as read, so the letter case of its digits counts. A change to the key,
    // the hash length or this input changes the identifier of every machine that has one.
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                       kMachineIdKey, sizeof kMachineIdKey);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string id;
    for (unsigned char byte : hash) {
        id.push_back(kHex[byte >> 4]);
        id.push_back(kHex[byte & 0x0f]);
    }
    return id;
}

// http:// or https://, then a host: no other scheme reaches the opener, so
// an address cannot name a local file or a program handler. Spaces and
// control characters are refused too: the system's opener takes the address
// as one argument and a browser must see exactly what was checked.
bool OpenableUrl(std::string_view url) {
    std::string lowered = Lower(url.substr(0, 8));
    size_t hostStart = 0;
    if (lowered.rfind("https://", 0) == 0) hostStart = 8;
    else if (lowered.rfind("http://", 0) == 0) hostStart = 7;
    else return false;
    if (url.size() <= hostStart) return false;
    const char first = url[hostStart];
    if (first == '/' || first == '?' || first == '#' || first == '@' || first == ':') return false;
    for (char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) return false;
    }
    return true;
}

// Applied to an identifier read from the file; one fixed through SetDeviceUniqueIdentifier is
// returned as given.
bool ValidIdentifier(const std::string& id) {
    if (id.size() < 8 || id.size() > 64) return false;
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

std::string_view SystemLanguageName(SystemLanguage language) {
    for (const auto& entry : kLanguages)
        if (entry.language == language) return entry.name;
    return "Unknown";
}

std::optional<SystemLanguage> ParseSystemLanguage(std::string_view text) {
    std::string lowered = Lower(text);
    // Names are tried first, whole and in any letter case: read as a locale, "french" would be too
    // long for a code and give nothing.
    for (const auto& entry : kLanguages)
        if (Lower(entry.name) == lowered) return entry.language;
    return FromLocale(text);
}

std::optional<DateTime> ParseDateTime(std::string_view text) {
    DateTime t;
    char separator = 0;
    int consumed = 0;
    std::string s(text);
    int fields = std::sscanf(s.c_str(), "%4d-%2d-%2d%n", &t.year, &t.month, &t.day, &consumed);
    if (fields != 3) return std::nullopt;
    // A bare date skips this block and keeps midnight from DateTime's defaults.
    if (static_cast<size_t>(consumed) < s.size()) {
        separator = s[consumed];
        if (separator != 'T' && separator != ' ') return std::nullopt;
        int rest = 0;
        // %n stores the characters read so far and is not counted in the result. In
        // "2024-05-06T07:08" consumed is 10 and rest becomes 5; with ":09" added the second %n
        // makes it 8. The sum below must match the text's length, here 10 + 1 + 5 = 16, so
        // trailing text is refused.
        int timeFields =
            std::sscanf(s.c_str() + consumed + 1, "%2d:%2d%n:%2d%n", &t.hour, &t.minute, &rest, &t.second, &rest);
        if (timeFields < 2) return std::nullopt;
        if (static_cast<size_t>(consumed + 1 + rest) != s.size()) return std::nullopt;
    }
    // February has 29 days here, and the leap test then refuses the 29th in other years: 1900
    // fails, 2000 passes. The month is checked before it indexes the table.
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > kDays[t.month - 1]) return std::nullopt;
    bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    if (t.month == 2 && t.day == 29 && !leap) return std::nullopt;
    if (t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59)
        return std::nullopt;
    return t;
}

std::optional<glm::vec3> Device::GyroRotationRate() {
    if (!State().hasGyroscope) return std::nullopt;
    // A gyroscope with no reading yet reports zero rotation; an empty result means there is no
    // gyroscope.
    return State().gyroRate.value_or(glm::vec3(0.0f));
}
void Device::SetGyroRotationRate(std::optional<glm::vec3> radPerSec) { State().gyroRate = radPerSec; }
bool Device::HasGyroscope() { return State().hasGyroscope; }
void Device::SetHasGyroscope(bool present) { State().hasGyroscope = present; }

SystemLanguage Device::GetSystemLanguage() {
    auto& state = State();
    if (state.language) return *state.language;
    return FromEnvironment().value_or(SystemLanguage::English);
}

std::string Device::DeviceUniqueIdentifier() {
    auto& state = State();
    if (state.id) return *state.id;
    if (state.generatedId) return *state.generatedId;
    // While the machine identifier can be read, the device-id file is neither read nor written.
    if (auto hashed = MachineIdentifierHash(state.machineIdPath)) return *(state.generatedId = *hashed);
    // Stable per installation: generated once, kept beside the saved state.
    std::filesystem::path file = state.dataDirectory / "device-id";
    if (!state.dataDirectory.empty()) {
        if (auto stored = ReadWholeFile(file)) {
            std::string id = *stored;
            while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back()))) id.pop_back();
            if (ValidIdentifier(id)) return *(state.generatedId = id);
            Debug::Diagnostic(LogLevel::Warning, "device-id in the data directory is unreadable; a new one is made");
        }
    }
    std::string id = GenerateIdentifier();
    // Without a data directory the random identifier lasts only as long as generatedId does.
    if (!state.dataDirectory.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(state.dataDirectory, ec);
        std::ofstream out(file, std::ios::trunc);
        out << id << "\n";
        if (!out) Debug::Diagnostic(LogLevel::Warning, "could not keep the device identifier in the data directory");
    }
    state.generatedId = id;
    return id;
}

DateTime Device::Now() {
    auto& state = State();
    if (state.clock) return *state.clock;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 4 become year 2024 and month 5.
    return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

void Device::SetSystemLanguage(std::optional<SystemLanguage> language) { State().language = language; }
void Device::SetDeviceUniqueIdentifier(std::optional<std::string> id) { State().id = std::move(id); }
void Device::SetClock(std::optional<DateTime> fixedNow) { State().clock = fixedNow; }
void Device::SetDataDirectory(std::filesystem::path directory) {
    State().dataDirectory = std::move(directory);
    // The cached identifier may come from the old directory; if it stayed, one stored in the new
    // directory would not be read.
    State().generatedId.reset();
}
void Device::SetMachineIdPath(std::filesystem::path file) {
    State().machineIdPath = std::move(file);
    State().generatedId.reset();
}
bool Device::OpenUrl(std::string_view url) {
    if (!OpenableUrl(url)) {
        // Cut: the refused text may be long or hold control characters.
        std::string shown;
        for (char c : url.substr(0, 120)) shown.push_back(static_cast<unsigned char>(c) < 0x20 ? '?' : c);
        Debug::Diagnostic(LogLevel::Warning, "refused to open an address that is not http or https: " + shown);
        return false;
    }
    auto& state = State();
    state.lastOpenedUrl = std::string(url);
    // With no opener, recording the address is the whole job and counts as success.
    if (!state.urlOpener) return true;
    return state.urlOpener(state.lastOpenedUrl);
}

std::string Device::LastOpenedUrl() { return State().lastOpenedUrl; }
void Device::SetUrlOpener(UrlOpener opener) { State().urlOpener = std::move(opener); }

// This also drops the data directory, the opener and the last address, so a caller that needs them
// sets them again.
void Device::ResetToSystem() { State() = DeviceState{}; }

}  // namespace sky
