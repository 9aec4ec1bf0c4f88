// The analytics service: counts the launches of the game, as the phone
// platforms' analytics SDKs do, and nothing else.
//
// Provides: Activate with the application identifier, then ReportStart with
// the game's version and interface language, which sends the launch's one
// start event: the application identifier, the version, the language and
// an anonymous installation hash. The event carries nothing personal: no
// account, no device identifier, no address. ReportStart sends at most once
// per process, whatever calls it; before Activate, or after an Activate with
// a malformed identifier, it sends nothing.
//
// Fire-and-forget: nothing waits on the event and nothing learns how it
// went; a failure (no server, a refusal) is a line of the game's debug log,
// which is off in a normal run.
//
// The installation hash: a random 32-byte identifier made on first use and
// kept in the data folder ("analytics-id"), sent only as its keyed BLAKE2b
// hash (64 lowercase hex digits), so the server can tell launches of one
// installation apart from another's but learns nothing it could tie to the
// device or the account. Another data folder is another installation.
//
// One service serves the running game (SetInstance). Without one, Current()
// is a service that sends nothing: the game offline (--server none). The
// desktop's form is ServerAnalytics, over the game server's analytics intake
// through the backend client.
//
// Threading: main loop only.
#pragma once

#include <filesystem>
#include <string>

namespace sky {

class BackendClient;

// One start event as it goes to the server (docs/server-api.md).
struct AnalyticsStart {
    std::string appId;         // 8-4-4-4-12 hex digits
    std::string version;       // 1 to 32 letters, digits, '.', '-', '+', '_'
    std::string installation;  // 64 lowercase hex digits
    std::string language;      // the interface language's code
};

// Whether `appId` has the 8-4-4-4-12 hexadecimal form.
bool IsAnalyticsAppId(const std::string& appId);

// The installation hash of the data folder `dataDir`, making and keeping the
// folder's identifier on first use (a malformed one is replaced). Empty, with
// `problem` saying why, when the identifier cannot be kept: a hash that would
// change at every launch would count every launch as a new installation.
std::string AnalyticsInstallationHash(const std::filesystem::path& dataDir, std::string& problem);

class Analytics {
public:
    virtual ~Analytics() = default;

    // Starts the service with the application identifier; a malformed one
    // leaves it stopped (a diagnostic says so).
    virtual void Activate(const std::string& appId) = 0;
    virtual bool Activated() const = 0;
    // Sends the launch's start event, once per process.
    virtual void ReportStart(const std::string& version, const std::string& language) = 0;
    // Start events sent (0 or 1).
    virtual int StartsSent() const = 0;

    // The installed service, or the one that sends nothing.
    static Analytics& Current();
    // The installed service, or null.
    static Analytics* Instance();
    static void SetInstance(Analytics* service);
};

// The desktop form: the start event goes to the game server through
// `backend` (no log-in needed); the installation hash is that of `dataDir`.
class ServerAnalytics final : public Analytics {
public:
    ServerAnalytics(BackendClient& backend, std::filesystem::path dataDir);

    void Activate(const std::string& appId) override;
    bool Activated() const override { return !appId.empty(); }
    void ReportStart(const std::string& version, const std::string& language) override;
    int StartsSent() const override { return startsSent; }

private:
    BackendClient& backend;
    std::filesystem::path dataDir;
    std::string appId;  // empty until a well-formed one is activated
    bool reported = false;
    int startsSent = 0;
};

}  // namespace sky
