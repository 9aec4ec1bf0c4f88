// The server program's command line: which database, where to listen, how
// many threads, and the limits that tests and benchmarks set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/backend_api.h"

namespace sky::server {

struct ServerOptions {
    std::string sqliteFile;   // --db; exactly one of the two is set
    std::string postgresUrl;  // --postgres (a libpq URL; it may hold a password)
    std::string address = "127.0.0.1";
    std::uint16_t port = 8765;  // 0: the system picks a free one
    int threads = 0;            // 0: one per core
    int headerTimeoutMs = 10000;
    int idleTimeoutMs = 30000;
    int stopTimeoutMs = 5000;  // at a stop, requests in flight get this long to finish
    bool accessLog = true;
    ApiSettings api;
    // The sandbox store's key file (server/sandbox_store.h); empty: beside
    // the SQLite file ("FILE.store-key"), or no store with PostgreSQL unless
    // the environment gives the key.
    std::string storeKeyFile;
    bool printStorePublicKey = false;  // print the public key in hex and exit
    // --web: a folder whose files are served on the paths no route claims
    // (the browser build of the game); empty: none. A readable folder when
    // the command line has been parsed.
    std::string webFolder;
};

// The store key file the options name or imply (may be empty).
std::string StoreKeyFile(const ServerOptions& options);

// What the command line asks: run with the options, or exit at once with
// `exitCode` after printing `message` (the help text on standard output
// with 0, the reason on standard error with 2).
struct ParsedCommandLine {
    std::optional<ServerOptions> options;
    int exitCode = 0;
    std::string message;
};

ParsedCommandLine ParseServerCommandLine(const std::vector<std::string>& args);

// A PostgreSQL connection string with its password left out (both the URL
// form "postgresql://user:secret@host/db" and the keyword form
// "password=secret"), fit for a message.
std::string WithoutPassword(const std::string& url);
// `message` with every occurrence of the URL's password (when it has one)
// replaced, for a database's error text that might quote it.
std::string ScrubPassword(const std::string& message, const std::string& url);

}  // namespace sky::server
