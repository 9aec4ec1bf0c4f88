// The analytics intake: one start event per launch of the game.
//
// No account is needed: the game counts a start before any log-in, and the
// installation may never log in at all. That is safe because the event
// carries nothing personal and nothing a reply ever shows: four short texts
// of fixed forms (the installation only as an opaque 64-digit hash, which
// names no account and no device), and no client address is stored. The
// worst a forger can do is add starts that never happened, and the
// per-address limit bounds how fast any one address adds rows.
#include <algorithm>
#include <array>

#include "server/backend_api.h"
#include "server/rate_limiter.h"

namespace sky::server {

namespace {

constexpr std::size_t kVersionMaxBytes = 32;
constexpr std::array<std::string_view, 6> kLanguages{"ru", "en", "po", "es", "zh", "ja"};
constexpr std::array<std::string_view, 4> kFields{"appId", "version", "installation", "language"};

ApiResult IntakeError(int status, const std::string& message) {
    ApiResult result;
    result.status = status;
    result.body = Json{{"error", message}};
    return result;
}

bool LowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// 8-4-4-4-12 hexadecimal digits of either case, answered in lowercase.
std::optional<std::string> AppIdOf(const std::string& text) {
    if (text.size() != 36) return std::nullopt;
    std::string lower = text;
    for (std::size_t i = 0; i < lower.size(); ++i) {
        char& c = lower[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return std::nullopt;
            continue;
        }
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        if (!LowerHex(c)) return std::nullopt;
    }
    return lower;
}

// A version as builds name them: "1.4.2", "1.5.0-rc1", "2.0+build7".
bool ValidVersion(const std::string& text) {
    return !text.empty() && text.size() <= kVersionMaxBytes && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
               c == '+' || c == '_';
    });
}

bool ValidInstallation(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), LowerHex);
}

// The string member `field`, or the 400 that names it.
std::optional<ApiResult> Text(const Json& body, std::string_view field, std::string& out) {
    const auto found = body.find(field);
    if (found == body.end()) return IntakeError(400, std::string(field) + ": missing");
    if (!found->is_string()) return IntakeError(400, std::string(field) + ": expected a string");
    out = found->get<std::string>();
    return std::nullopt;
}

}  // namespace

ApiResult BackendApi::RecordStart(const Caller& caller, const Json& body) {
    if (!body.is_object()) return IntakeError(400, "body: expected a JSON object");
    // Only the four fields: whatever else a client might send (a name, an
    // address) is refused rather than silently dropped.
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (std::find(kFields.begin(), kFields.end(), it.key()) == kFields.end())
            return IntakeError(400, "body: only appId, version, installation and language");
    }
    StartEventRow event;
    std::string appId;
    if (auto bad = Text(body, "appId", appId)) return *bad;
    auto canonical = AppIdOf(appId);
    if (!canonical) return IntakeError(400, "appId: 36 characters, 8-4-4-4-12 hexadecimal digits");
    event.appId = std::move(*canonical);
    if (auto bad = Text(body, "version", event.version)) return *bad;
    if (!ValidVersion(event.version)) return IntakeError(400, "version: 1 to 32 letters, digits, '.', '-', '+' or '_'");
    if (auto bad = Text(body, "installation", event.installation)) return *bad;
    if (!ValidInstallation(event.installation))
        return IntakeError(400, "installation: 64 lowercase hexadecimal digits");
    if (auto bad = Text(body, "language", event.language)) return *bad;
    if (std::find(kLanguages.begin(), kLanguages.end(), event.language) == kLanguages.end())
        return IntakeError(400, "language: one of ru, en, po, es, zh, ja");

    const std::int64_t now = shared->nowSec();
    if (auto retry = shared->limits->Hit("starts:" + caller.address, shared->settings.startsPerMinutePerAddress, now)) {
        ApiResult limited = IntakeError(429, "Too many requests; try again later");
        limited.retryAfterSec = *retry;
        return limited;
    }
    event.receivedAtSec = now;
    storage->SaveStartEvent(event);
    ApiResult result;
    result.status = 201;
    result.body = Json{{"stored", true}};
    return result;
}

}  // namespace sky::server
