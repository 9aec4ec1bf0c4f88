#include "server/server_options.h"

#include <CLI/CLI.hpp>
#include <sodium.h>

#include <cmath>

#include <boost/asio/ip/address.hpp>

#include "server/web_folder.h"

namespace sky::server {

namespace {

// The password's place in a connection string: [begin, end) of its text,
// or nothing.
struct TextSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

std::optional<TextSpan> UrlFormPassword(const std::string& url) {
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) return std::nullopt;
    const std::size_t authority = schemeEnd + 3;
    const std::size_t authorityEnd = url.find_first_of("/?", authority);
    const std::size_t at = url.rfind('@', authorityEnd == std::string::npos ? url.size() : authorityEnd);
    if (at == std::string::npos || at < authority) return std::nullopt;
    const std::size_t colon = url.find(':', authority);
    if (colon == std::string::npos || colon > at) return std::nullopt;
    return TextSpan{colon + 1, at};
}

// "password=VALUE" as a keyword of the keyword form or a parameter of the
// URL form's query; VALUE may be single-quoted in the keyword form.
std::optional<TextSpan> KeywordPassword(const std::string& text, std::size_t from) {
    for (std::size_t at = text.find("password=", from); at != std::string::npos; at = text.find("password=", at + 1)) {
        const bool startsKeyword = at == 0 || text[at - 1] == ' ' || text[at - 1] == '?' || text[at - 1] == '&';
        if (!startsKeyword) continue;
        std::size_t begin = at + 9;
        if (begin < text.size() && text[begin] == '\'') {
            ++begin;
            std::size_t end = begin;
            while (end < text.size() && text[end] != '\'') end += text[end] == '\\' ? 2 : 1;
            return TextSpan{begin, std::min(end, text.size())};
        }
        return TextSpan{begin, std::min(text.find_first_of(" &", begin), text.size())};
    }
    return std::nullopt;
}

std::vector<TextSpan> PasswordSpans(const std::string& url) {
    std::vector<TextSpan> spans;
    if (auto span = UrlFormPassword(url)) spans.push_back(*span);
    for (auto span = KeywordPassword(url, 0); span; span = KeywordPassword(url, span->end)) spans.push_back(*span);
    return spans;
}

}  // namespace

std::string WithoutPassword(const std::string& url) {
    std::string out = url;
    std::vector<TextSpan> spans = PasswordSpans(url);
    // From the back, so the earlier spans keep their places.
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) out.replace(it->begin, it->end - it->begin, "***");
    return out;
}

std::string ScrubPassword(const std::string& message, const std::string& url) {
    std::string out = message;
    for (const TextSpan& span : PasswordSpans(url)) {
        const std::string password = url.substr(span.begin, span.end - span.begin);
        if (password.empty()) continue;
        for (std::size_t at = out.find(password); at != std::string::npos; at = out.find(password, at + 3))
            out.replace(at, password.size(), "***");
    }
    return out;
}

std::string StoreKeyFile(const ServerOptions& options) {
    if (!options.storeKeyFile.empty()) return options.storeKeyFile;
    if (!options.sqliteFile.empty()) return options.sqliteFile + ".store-key";
    return {};
}

ParsedCommandLine ParseServerCommandLine(const std::vector<std::string>& args) {
    ServerOptions options;
    CLI::App app{"skyturret-server: the game's online server (accounts, profiles, leaderboards, groups, clock)",
                 "skyturret-server"};
    auto* db = app.add_option("--db", options.sqliteFile, "SQLite database file (created when missing)");
    auto* pg = app.add_option("--postgres", options.postgresUrl,
                              "PostgreSQL connection URL; the password may also come from PGPASSWORD");
    db->excludes(pg);
    pg->excludes(db);
    int port = options.port;
    app.add_option("--port", port, "TCP port to listen on; 0 picks a free one")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_option("--address", options.address, "address to listen on")->capture_default_str();
    app.add_option("--threads", options.threads, "I/O threads, each with its own database connection (0: one per core)")
        ->check(CLI::Range(0, 256))
        ->capture_default_str();
    app.add_option("--header-timeout-ms", options.headerTimeoutMs,
                   "a request's header (and body) must arrive within this, else the connection is closed")
        ->check(CLI::Range(1, 600000))
        ->capture_default_str();
    app.add_option("--idle-timeout-ms", options.idleTimeoutMs, "an idle keep-alive connection is closed after this")
        ->check(CLI::Range(1, 3600000))
        ->capture_default_str();
    app.add_option("--stop-timeout-ms", options.stopTimeoutMs,
                   "at SIGINT or SIGTERM, requests in flight get this long to finish")
        ->check(CLI::Range(0, 600000))
        ->capture_default_str();
    bool noAccessLog = false;
    app.add_flag("--no-access-log", noAccessLog, "write no line per request on standard error");
    app.add_option("--login-limit", options.api.loginsPerMinutePerName,
                   "log-ins and account creations per minute per account name")
        ->check(CLI::Range(1, 100000000))
        ->capture_default_str();
    app.add_option("--address-login-limit", options.api.loginsPerMinutePerAddress,
                   "log-ins and account creations per minute per client address")
        ->check(CLI::Range(1, 100000000))
        ->capture_default_str();
    app.add_option("--write-limit", options.api.writesPerMinutePerToken,
                   "profile, score and group writes per minute per session (benchmarks raise it)")
        ->check(CLI::Range(1, 100000000))
        ->capture_default_str();
    app.add_option("--argon-ops", options.api.argonOpsLimit, "Argon2id passes (0: libsodium's interactive cost)")
        ->check(CLI::Range(0ULL, 16ULL));
    std::size_t argonMemKib = 0;
    app.add_option("--argon-mem-kib", argonMemKib, "Argon2id memory in KiB (0: libsodium's interactive cost)")
        ->check(CLI::Range(std::size_t{0}, std::size_t{1} << 20));
    app.add_option("--ads-fill-rate", options.api.ads.fillRate,
                   "share of ad requests answered with an ad, spread evenly (0 to 1; the rest: no fill)")
        ->check(CLI::Range(0.0, 1.0))
        ->capture_default_str();
    app.add_option("--ads-fail-first", options.api.ads.failFirst,
                   "the first N requests of every ad unit fail with 503 (the game retries them)")
        ->check(CLI::Range(0, 1000000))
        ->capture_default_str();
    app.add_option("--ads-script", options.api.ads.script,
                   "then the next requests of every ad unit, one letter each: F fails, N no fill, A an ad")
        ->check([](const std::string& text) {
            return ValidAdScript(text) ? std::string() : std::string("at most 256 of the letters F, N and A");
        });
    app.add_option("--analytics-limit", options.api.startsPerMinutePerAddress,
                   "analytics start events per minute per client address")
        ->check(CLI::Range(1, 100000000))
        ->capture_default_str();

    app.add_option("--store-key", options.storeKeyFile,
                   "the sandbox store's signing key file, made on first start (default: beside the SQLite file); "
                   "SKYTURRET_STORE_SIGNING_KEY overrides it");
    std::string storeOutcome = "confirm";
    app.add_option("--store-outcome", storeOutcome, "what every purchase answers, for tests: confirm, cancel or fail")
        ->check(CLI::IsMember({"confirm", "cancel", "fail"}))
        ->capture_default_str();
    app.add_flag("--print-store-public-key", options.printStorePublicKey,
                 "print the store's public key (hex) for the game's build and exit");

    auto* web = app.add_option(
        "--web", options.webFolder,
        "a folder of files (the browser build of the game) served for GET and HEAD on every path the API "
        "does not use, on the same address and port");

    std::vector<const char*> argv{"skyturret-server"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::CallForHelp&) {
        return {std::nullopt, 0, app.help()};
    } catch (const CLI::ParseError& e) {
        return {std::nullopt, 2, std::string(e.what()) + "\nRun with --help for the options."};
    }
    if (options.sqliteFile.empty() == options.postgresUrl.empty())
        return {std::nullopt, 2,
                "Give the database: --db FILE (SQLite) or --postgres URL.\nRun with --help for the options."};
    if (options.api.argonOpsLimit != 0 && options.api.argonOpsLimit < crypto_pwhash_OPSLIMIT_MIN)
        return {std::nullopt, 2, "--argon-ops: at least " + std::to_string(crypto_pwhash_OPSLIMIT_MIN)};
    // A range check lets NaN through (every comparison with it is false).
    if (!std::isfinite(options.api.ads.fillRate))
        return {std::nullopt, 2, "--ads-fill-rate: a number from 0 to 1\nRun with --help for the options."};
    boost::system::error_code badAddress;
    boost::asio::ip::make_address(options.address, badAddress);
    if (badAddress) return {std::nullopt, 2, "--address: \"" + options.address + "\" is not an IP address"};
    if (web->count() > 0) {
        std::string problem;
        if (options.webFolder.empty() || !WebFolder::Open(options.webFolder, {}, problem))
            return {std::nullopt, 2,
                    (problem.empty() ? "--web: give a folder" : problem) + "\nRun with --help for the options."};
    }
    options.port = static_cast<std::uint16_t>(port);
    options.accessLog = !noAccessLog;
    options.api.storeOutcome = storeOutcome == "cancel" ? StoreOutcome::Cancel
                               : storeOutcome == "fail" ? StoreOutcome::Fail
                                                        : StoreOutcome::Confirm;
    options.api.argonMemLimitBytes = argonMemKib * 1024;
    if (argonMemKib != 0 && options.api.argonMemLimitBytes < crypto_pwhash_MEMLIMIT_MIN)
        return {std::nullopt, 2, "--argon-mem-kib: at least " + std::to_string(crypto_pwhash_MEMLIMIT_MIN / 1024)};
    return {options, 0, ""};
}

}  // namespace sky::server
