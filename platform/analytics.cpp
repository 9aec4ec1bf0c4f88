#include "platform/analytics.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <system_error>

#include "platform/backend_client.h"
#include "platform/file_write.h"
#include "platform/log.h"

namespace sky {
namespace {

constexpr const char* kIdFileName = "analytics-id";
constexpr std::size_t kIdBytes = 32;
constexpr std::size_t kHashBytes = 32;  // 64 hex digits, the intake's form
// The hash's key: a constant of the game, so the hash tells nothing of the
// identifier to anyone who has only the hash, and no other program's hash of
// the same bytes matches it.
constexpr std::array<unsigned char, 32> kHashKey{'s', 'k', 'y', 't', 'u', 'r', 'r', 'e', 't', '-', 'a',
                                                 'n', 'a', 'l', 'y', 't', 'i', 'c', 's', '-', 'i', 'n',
                                                 's', 't', 'a', 'l', 'l', '-', 'v', '1', '!', '!'};

bool LowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

std::string LowerHex(const unsigned char* bytes, std::size_t size) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text.push_back(kHex[bytes[i] >> 4]);
        text.push_back(kHex[bytes[i] & 0x0f]);
    }
    return text;
}

// The identifier kept in `file`: 64 lowercase hex digits and an optional
// line end. Nothing when there is none or it is not of that form; at most a
// few bytes are read, whatever the file holds.
std::optional<std::string> StoredId(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    char buffer[kIdBytes * 2 + 4] = {};
    in.read(buffer, sizeof buffer);
    std::string text(buffer, static_cast<std::size_t>(in.gcount()));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.size() != kIdBytes * 2 || !std::all_of(text.begin(), text.end(), LowerHexDigit)) return std::nullopt;
    return text;
}

// Stands in while no analytics service is installed: sends nothing.
class SilentAnalytics final : public Analytics {
public:
    void Activate(const std::string&) override {}
    bool Activated() const override { return false; }
    void ReportStart(const std::string&, const std::string&) override {}
    int StartsSent() const override { return 0; }
};

Analytics* installed = nullptr;

}  // namespace

bool IsAnalyticsAppId(const std::string& appId) {
    if (appId.size() != 36) return false;
    for (std::size_t i = 0; i < appId.size(); ++i) {
        const char c = appId[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!LowerHexDigit(c) && !(c >= 'A' && c <= 'F')) {
            return false;
        }
    }
    return true;
}

std::string AnalyticsInstallationHash(const std::filesystem::path& dataDir, std::string& problem) {
    if (sodium_init() < 0) {
        problem = "libsodium failed to start";
        return "";
    }
    if (dataDir.empty()) {
        problem = "no data folder to keep the installation's identifier in";
        return "";
    }
    const std::filesystem::path file = dataDir / kIdFileName;
    std::optional<std::string> id = StoredId(file);
    if (!id) {
        std::error_code ec;
        if (std::filesystem::exists(file, ec)) Debug::Log("analytics: the installation's identifier is malformed");
        std::array<unsigned char, kIdBytes> bytes{};
        randombytes_buf(bytes.data(), bytes.size());
        std::string fresh = LowerHex(bytes.data(), bytes.size());
        sodium_memzero(bytes.data(), bytes.size());
        std::filesystem::create_directories(dataDir, ec);
        std::string error;
        if (!WriteWholeFile(file, fresh + "\n", error)) {
            problem = "the installation's identifier cannot be kept: " + error;
            return "";
        }
        id = std::move(fresh);
    }
    std::array<unsigned char, kHashBytes> hash{};
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(id->data()), id->size(),
                       kHashKey.data(), kHashKey.size());
    sodium_memzero(id->data(), id->size());
    return LowerHex(hash.data(), hash.size());
}

Analytics& Analytics::Current() {
    static SilentAnalytics silent;
    return installed ? *installed : silent;
}
Analytics* Analytics::Instance() { return installed; }
void Analytics::SetInstance(Analytics* service) { installed = service; }

ServerAnalytics::ServerAnalytics(BackendClient& client, std::filesystem::path folder)
    : backend(client), dataDir(std::move(folder)) {}

void ServerAnalytics::Activate(const std::string& id) {
    if (!IsAnalyticsAppId(id)) {
        Debug::Diagnostic(LogLevel::Warning, "analytics: the application id is not 8-4-4-4-12 hex digits; not started");
        return;
    }
    appId = id;
}

void ServerAnalytics::ReportStart(const std::string& version, const std::string& language) {
    if (appId.empty() || reported) return;
    // Once per launch, even when this one cannot be sent: a retry would count
    // the launch twice should the first attempt have reached the server.
    reported = true;
    AnalyticsStart start;
    start.appId = appId;
    start.version = version;
    start.language = language;
    std::string problem;
    start.installation = AnalyticsInstallationHash(dataDir, problem);
    if (start.installation.empty()) {
        Debug::Log("analytics: no start event: " + problem);
        return;
    }
    ++startsSent;
    // The callback holds nothing of this object: it may run after it is gone
    // only if the client outlives it, and then it only logs.
    backend.recordStart(start, [](bool ok, const std::string& error) {
        if (!ok) Debug::Log("analytics: the start event was not stored: " + error);
    });
}

}  // namespace sky
