// The files of a folder served over HTTP beside the API (`--web DIR`): the
// browser build of the game (its page, script, wasm and content package)
// on the same origin as the routes it calls.
//
// What a request may reach, since its target comes from the network:
//   - only regular files inside the folder: the target is percent-decoded
//     first, then refused when it holds a NUL or a backslash (400), a "." or
//     ".." segment, an empty segment, or a segment that starts with "."
//     (hidden files and folders: 404); symbolic links are resolved and a
//     real path that leaves the folder (or names a hidden entry in it) is
//     404; a folder other than "/" is 404, never a listing;
//   - "/" is the folder's "index.html", else its one "*.html" page when it
//     has exactly one;
//   - a file larger than maxFileBytes is not served (404).
//
// Representations: gzip when the request's Accept-Encoding allows it and
// the type is not compressed already (png); a precompressed "FILE.gz"
// beside FILE comes first when it is not older than FILE, else FILE is
// compressed once and kept. Replies carry an ETag (from size and
// modification time, one per representation) and Last-Modified, answer
// If-None-Match with 304, and say "Cache-Control: no-cache" so a browser
// revalidates and picks up a rebuilt game on its next load.
//
// Files are read whole on first use and kept in memory (identity and gzip
// bytes, keyed by real path, checked against size and modification time on
// every request), up to cacheBytes in all, least recently used out first;
// a file larger than the cache is read per request and sent uncompressed
// unless a FILE.gz is there.
//
// Threading: Serve may run on every I/O thread at once; the cache has its
// own lock, held only to look up and insert, never while reading or
// compressing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/routes.h"

namespace sky::server {

struct WebFolderSettings {
    std::size_t maxFileBytes = std::size_t{256} << 20;
    std::size_t cacheBytes = std::size_t{256} << 20;  // identity and gzip bytes together
    int gzipLevel = 6;                                // zlib's 1 (fastest) to 9 (smallest)
};

// What a request asks of the folder.
struct WebRequest {
    std::string_view method;  // GET or HEAD (others: 405)
    std::string_view target;  // "/path?query"
    std::string_view acceptEncoding;
    std::string_view ifNoneMatch;
};

class WebFolder {
public:
    // The folder (a readable directory) or nothing, with why in `problem`.
    static std::unique_ptr<WebFolder> Open(const std::string& dir, WebFolderSettings settings, std::string& problem);

    // Never throws but for memory exhaustion.
    Reply Serve(const WebRequest& request);

    // Whether a target is the folder's to answer rather than the API's: the
    // API's own namespace ("/api/") never reaches a file, so an unknown API
    // path keeps its JSON 404.
    static bool Claims(std::string_view target);

    const std::string& RealRoot() const { return root; }

private:
    struct Cached {
        std::int64_t size = 0;
        std::int64_t mtimeNs = 0;
        std::shared_ptr<const std::string> identity;
        std::shared_ptr<const std::string> gzip;  // null: not made yet, or see gzipUseless
        bool gzipUseless = false;                 // compressing made it no smaller
        std::uint64_t lastUse = 0;
    };
    struct FileInfo;

    WebFolder(std::string root, WebFolderSettings settings) : root(std::move(root)), settings(settings) {}
    // The real path of a relative one, when it stays inside the folder and
    // is a regular file; its size and modification time.
    std::optional<FileInfo> Resolve(const std::string& relative) const;
    // The page "/" stands for; empty: none.
    std::string RootPage() const;
    std::shared_ptr<const std::string> Identity(const FileInfo& file);
    std::shared_ptr<const std::string> Compressed(const FileInfo& file);
    std::optional<Cached> Lookup(const FileInfo& file);
    void Store(const std::string& path, const Cached& entry);
    std::size_t CachedBytes(const Cached& entry) const;

    std::string root;  // the folder's real path
    WebFolderSettings settings;
    std::mutex mutex;  // guards the members below
    std::unordered_map<std::string, Cached> cache;
    std::size_t cacheTotal = 0;
    std::uint64_t useCounter = 0;
};

// The Content-Type of a file by its name's extension (case-insensitive);
// "application/octet-stream" for an unknown one.
std::string_view WebContentType(std::string_view fileName);
// Whether gzip is worth applying to a type (not to one compressed already).
bool WebCompressible(std::string_view fileName);
// Whether an Accept-Encoding value admits gzip: a "gzip" (or "x-gzip")
// entry with a q above 0, else a "*" entry with a q above 0. A malformed
// q counts as 0.
bool AcceptsGzip(std::string_view acceptEncoding);
// Whether an If-None-Match value names `etag` (weak comparison; "*" names
// any).
bool EtagMatches(std::string_view ifNoneMatch, std::string_view etag);
// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT") of seconds since the epoch.
std::string HttpDate(std::int64_t unixSec);
// `data` in the gzip format at a zlib level; nothing if zlib fails.
std::optional<std::string> GzipBytes(std::string_view data, int level);

// This machine's IPv4 addresses other than loopback, of the interfaces that
// are up: what a phone on the same network can reach.
std::vector<std::string> NetworkAddresses();
// The program's "web: http://ADDRESS:PORT/" lines for a listening address:
// itself when it is one address, the network's addresses when it is
// 0.0.0.0 or "::"; on loopback, that only this machine can open it and how
// to let a phone in.
std::vector<std::string> WebAddressLines(const std::string& listenAddress, unsigned port,
                                         const std::vector<std::string>& networkAddresses);

}  // namespace sky::server
