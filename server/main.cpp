// skyturret-server: the game's online server.
//
// Start-up, in order: the command line (exit 2 when wrong), the database and
// the shared state (exit 3 when it cannot be opened), one database
// connection per I/O thread (3), listening (exit 4 when the address cannot
// be bound); then exactly one line on standard output, "listening on
// ADDRESS:PORT", which scripts and tests wait for (with --web, lines
// "web: ..." follow it: the addresses a phone can open). SIGINT or SIGTERM stops
// it: no new connections, the requests in flight finish (bounded), the
// database closes, exit 0. Standard error gets the access log and the
// reasons of failures, never a password, a token or an account name.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "server/backend_api.h"
#include "server/http_server.h"
#include "server/server_options.h"
#include "server/web_folder.h"

namespace {

using namespace sky::server;

constexpr int kExitCommandLine = 2;
constexpr int kExitDatabase = 3;
constexpr int kExitListen = 4;

// One line on standard error in one write, so lines of several threads
// never interleave.
void ErrLine(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + written, text.size() - written);
        if (n <= 0) return;
        written += static_cast<std::size_t>(n);
    }
}

std::int64_t WallClockSec() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string DatabaseName(const ServerOptions& options) {
    return options.postgresUrl.empty() ? options.sqliteFile : WithoutPassword(options.postgresUrl);
}

}  // namespace

int main(int argc, char** argv) {
    const ParsedCommandLine parsed = ParseServerCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fputs((parsed.message + "\n").c_str(), parsed.exitCode == 0 ? stdout : stderr);
        return parsed.exitCode;
    }
    const ServerOptions& options = *parsed.options;

    // The store's key: the environment's, else the key file's. Without
    // either (PostgreSQL with no --store-key) the store stays closed; a key
    // that is there but cannot be read stops the start as a database would,
    // once the database itself has opened.
    const char* envKey = std::getenv("SKYTURRET_STORE_SIGNING_KEY");
    const std::string keyFile = StoreKeyFile(options);
    const bool storeKeyGiven = (envKey && *envKey) || !keyFile.empty();
    auto loadStoreKeys = [&]() -> std::optional<StoreKeys> {
        std::string problem;
        std::optional<StoreKeys> keys = LoadStoreKeys(envKey ? envKey : "", keyFile, problem);
        if (!keys) ErrLine("skyturret-server: " + problem);
        return keys;
    };
    if (options.printStorePublicKey) {
        const std::optional<StoreKeys> keys = loadStoreKeys();
        if (!keys) return kExitDatabase;
        std::printf("%s\n", LowerHex(keys->publicKey).c_str());
        return 0;
    }

    // The signals are taken by sigwait below, on this thread only: every
    // thread started from here on inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A client that goes away mid-reply must not end the server.
    signal(SIGPIPE, SIG_IGN);

    const int threads =
        options.threads > 0 ? options.threads : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    std::unique_ptr<Database> database;
    std::vector<std::unique_ptr<BackendApi>> apis;
    std::shared_ptr<ApiShared> shared;
    try {
        database = options.postgresUrl.empty() ? OpenSqlite(options.sqliteFile) : OpenPostgres(options.postgresUrl);
        shared = MakeShared(*database, options.api, WallClockSec);
        for (int i = 0; i < threads; ++i) apis.push_back(std::make_unique<BackendApi>(shared, database->Connect()));
    } catch (const std::exception& e) {
        ErrLine("skyturret-server: cannot open the database " + DatabaseName(options) + ": " +
                ScrubPassword(e.what(), options.postgresUrl));
        return kExitDatabase;
    }
    if (!storeKeyGiven) {
        ErrLine("skyturret-server: the store is closed: no --store-key and no SKYTURRET_STORE_SIGNING_KEY");
    } else if (!(shared->storeKeys = loadStoreKeys())) {
        return kExitDatabase;
    }

    HttpServerSettings settings;
    if (!options.webFolder.empty()) {
        std::string problem;
        settings.web = WebFolder::Open(options.webFolder, {}, problem);
        if (!settings.web) {
            ErrLine("skyturret-server: " + problem);
            return kExitCommandLine;
        }
    }
    settings.address = options.address;
    settings.port = options.port;
    settings.headerTimeout = std::chrono::milliseconds(options.headerTimeoutMs);
    settings.idleTimeout = std::chrono::milliseconds(options.idleTimeoutMs);
    settings.stopBound = std::chrono::milliseconds(options.stopTimeoutMs);
    AccessLog log;
    if (options.accessLog) log = ErrLine;
    HttpServer server(settings, std::move(apis), WallClockSec, log);
    try {
        server.Start();
    } catch (const BindError& e) {
        ErrLine(std::string("skyturret-server: ") + e.what());
        return kExitListen;
    }
    std::printf("listening on %s:%u\n", options.address.c_str(), static_cast<unsigned>(server.Port()));
    if (settings.web)
        for (const std::string& line : WebAddressLines(options.address, server.Port(), NetworkAddresses()))
            std::printf("%s\n", line.c_str());
    std::fflush(stdout);

    int signal = 0;
    while (sigwait(&stopSignals, &signal) != 0) {}
    server.Stop([&](int inFlight) {
        ErrLine("skyturret-server: stopping (signal " + std::to_string(signal) + "), " + std::to_string(inFlight) +
                " requests in flight");
    });
    // The threads' connections close with the server, then the database.
    return 0;
}
