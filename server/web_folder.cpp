/*
 * Answers GET and HEAD requests with files from one folder on disk. Serve turns a request target
 * into a relative path, Resolve turns that into a FileInfo for a regular file inside the root, and
 * Identity or Compressed fetches the bytes to send. The size and mtime in that FileInfo carry
 * through the whole request: they build the ETag, decide whether a cached entry still holds, and
 * are checked again on the opened file. Lookup and Store share the cache, its byte total and its
 * use counter under one mutex. The last functions work out the web addresses to print for a listen
 * address.
 */
#include "server/web_folder.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <boost/asio/ip/address.hpp>

namespace sky::server {

namespace {

// Changes only A to Z, whatever the locale; other bytes pass unchanged.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// Strips only spaces and tabs, the optional whitespace HTTP allows around list items.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Takes what follows the last dot, so "app.js.gz" gives "gz". A name without a dot and one ending
// in a dot both give an empty view.
std::string_view Extension(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : fileName.substr(dot + 1);
}

// Extensions are written without their dot. The flag decides both whether gzip is tried and
// whether Vary is sent.
struct ContentType {
    std::string_view extension;
    std::string_view type;
    bool compressible;
};

// The types the browser build and its small extras use. wasm must be
// exactly "application/wasm": browsers stream-compile only that.
constexpr std::array<ContentType, 12> kContentTypes{{
    {"html", "text/html; charset=utf-8", true},
    {"js", "text/javascript; charset=utf-8", true},
    {"wasm", "application/wasm", true},
    {"data", "application/octet-stream", true},
    {"json", "application/json", true},
    {"css", "text/css; charset=utf-8", true},
    {"png", "image/png", false},
    {"svg", "image/svg+xml", true},
    {"ico", "image/x-icon", true},
    {"txt", "text/plain; charset=utf-8", true},
    {"webmanifest", "application/manifest+json", true},
    {"gz", "application/octet-stream", false},
}};

// The pointer is into the static table and stays valid; null means the extension is not listed,
// which includes an empty one.
const ContentType* FindType(std::string_view fileName) {
    const std::string_view extension = Extension(fileName);
    for (const ContentType& type : kContentTypes)
        if (EqualsIgnoringCase(type.extension, extension)) return &type;
    return nullptr;
}

// An HTTP qvalue: "0" to "1" with at most three decimals.
std::optional<int> ParseQValueThousandths(std::string_view text) {
    if (text.empty() || (text[0] != '0' && text[0] != '1')) return std::nullopt;
    // Counted in thousandths to stay in integers: "0.85" gives 0, then 8 * 100, then 5 * 10, so
    // 850.
    int value = (text[0] - '0') * 1000;
    if (text.size() == 1) return value;
    // Five characters are a digit, the dot and three decimals. A bare "1." passes and counts as
    // 1000.
    if (text[1] != '.' || text.size() > 5) return std::nullopt;
    int scale = 100;
    for (std::size_t i = 2; i < text.size(); ++i, scale /= 10) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value += (text[i] - '0') * scale;
    }
    // A leading 1 lets "1.5" get this far as 1500, which is out of range.
    return value > 1000 ? std::nullopt : std::optional<int>(value);
}

std::int64_t MtimeNs(const struct stat& info) {
    // The seconds are widened to 64 bits before the multiplication, so the product is not computed
    // in a narrower time_t.
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// Takes the lowest four bits first and puts each digit in front, so 26 becomes "1a". The loop body
// runs before the test, so 0 gives "0" and not an empty text.
std::string Hex(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), kDigits[value & 15]);
        value >>= 4;
    } while (value != 0);
    return text;
}

// Whether a real path is the folder's and names no hidden entry in it.
bool InsideRoot(const std::string& root, const std::string& real) {
    // The slash test keeps a sibling out: with root "/srv/web", "/srv/web2/a" shares the prefix
    // but has "2" where the slash must be. The length test comes first, so that index exists and
    // at least one character follows it. An empty root works too, as every real path starts with a
    // slash.
    if (real.size() <= root.size() + 1 || real.compare(0, root.size(), root) != 0 || real[root.size()] != '/')
        return false;
    // The search starts at the end of the root, so a hidden folder above or in the root's own path
    // does not count.
    return real.find("/.", root.size()) == std::string::npos;
}

Reply NotFound() { return ErrorReply(404, "Not found"); }

}  // namespace

// One file as Resolve saw it. realPath is the cache key, size with mtimeNs identifies the version,
// and mtimeSec is for Last-Modified.
struct WebFolder::FileInfo {
    std::string realPath;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t mtimeSec = 0;
};

std::string_view WebContentType(std::string_view fileName) {
    const ContentType* type = FindType(fileName);
    return type ? type->type : "application/octet-stream";
}

bool WebCompressible(std::string_view fileName) {
    const ContentType* type = FindType(fileName);
    return type && type->compressible;
}

// An entry naming gzip outranks "*", wherever it stands: "gzip;q=0, *" is a refusal. With neither
// present, or an empty header, the answer is no.
bool AcceptsGzip(std::string_view acceptEncoding) {
    std::optional<int> gzip;
    std::optional<int> any;
    while (!acceptEncoding.empty()) {
        const std::size_t comma = acceptEncoding.find(',');
        std::string_view entry = acceptEncoding.substr(0, comma);
        acceptEncoding = comma == std::string_view::npos ? std::string_view{} : acceptEncoding.substr(comma + 1);
        const std::size_t semicolon = entry.find(';');
        const std::string_view coding = Trim(entry.substr(0, semicolon));
        int quality = 1000;
        // Parameters other than q are not defined for codings; a q that is
        // not a qvalue makes the entry a refusal rather than a guess.
        for (std::string_view params = semicolon == std::string_view::npos ? std::string_view{}
                                                                           : entry.substr(semicolon + 1);
             !params.empty();) {
            const std::size_t next = params.find(';');
            const std::string_view param = Trim(params.substr(0, next));
            params = next == std::string_view::npos ? std::string_view{} : params.substr(next + 1);
            // Whitespace around the equals sign is tolerated, and Q counts as q.
            if (param.size() >= 2 && LowerAscii(param[0]) == 'q' && Trim(param.substr(1)).starts_with('=')) {
                const std::string_view value = Trim(Trim(param.substr(1)).substr(1));
                quality = ParseQValueThousandths(value).value_or(0);
            }
        }
        // x-gzip is the old alias of gzip. When a coding is repeated the lowest quality wins, so
        // one refusal is enough.
        if (EqualsIgnoringCase(coding, "gzip") || EqualsIgnoringCase(coding, "x-gzip"))
            gzip = std::min(gzip.value_or(1000), quality);
        else if (coding == "*") any = std::min(any.value_or(1000), quality);
    }
    if (gzip) return *gzip > 0;
    return any.value_or(0) > 0;
}

// Weak comparison, as If-None-Match asks for: a "W/" prefix is dropped from both sides before the
// texts are compared, quotes included.
bool EtagMatches(std::string_view ifNoneMatch, std::string_view etag) {
    const auto opaque = [](std::string_view tag) {
        tag = Trim(tag);
        if (tag.starts_with("W/")) tag.remove_prefix(2);
        return tag;
    };
    // "*" matches whatever exists; Serve asks only after it has found the file.
    if (Trim(ifNoneMatch) == "*") return true;
    const std::string_view wanted = opaque(etag);
    while (!ifNoneMatch.empty()) {
        // Splitting at commas is enough for the tags Serve builds, which hold only hex digits,
        // hyphens, "gz" and their quotes.
        const std::size_t comma = ifNoneMatch.find(',');
        if (opaque(ifNoneMatch.substr(0, comma)) == wanted) return true;
        ifNoneMatch = comma == std::string_view::npos ? std::string_view{} : ifNoneMatch.substr(comma + 1);
    }
    return false;
}

// Uses its own English names because strftime would take them from the locale, while HTTP dates
// are fixed.
std::string HttpDate(std::int64_t unixSec) {
    static constexpr std::array<const char*, 7> kDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t time = static_cast<std::time_t>(unixSec);
    std::tm utc{};
    // A time that cannot be converted, or whose year does not fit four digits, becomes the epoch,
    // so the header stays well formed.
    if (!gmtime_r(&time, &utc) || utc.tm_year + 1900 < 0 || utc.tm_year + 1900 > 9999)
        return "Thu, 01 Jan 1970 00:00:00 GMT";
    char text[40];
    std::snprintf(text, sizeof(text), "%s, %02d %s %04d %02d:%02d:%02d GMT",
                  kDays[static_cast<std::size_t>(utc.tm_wday)], utc.tm_mday,
                  kMonths[static_cast<std::size_t>(utc.tm_mon)], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                  utc.tm_sec);
    return text;
}

std::optional<std::string> GzipBytes(std::string_view data, int level) {
    z_stream stream{};
    // 15 bits of window, +16: the gzip wrapper rather than zlib's.
    if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    // deflateBound gives the worst case for this stream's settings, so a single deflate call with
    // Z_FINISH has room to complete.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const std::size_t written = stream.total_out;
    // Ends the stream before the result is judged, so a failed run frees zlib's state too.
    deflateEnd(&stream);
    if (result != Z_STREAM_END) return std::nullopt;
    out.resize(written);
    return out;
}

// On failure returns null and puts the reason in problem. The root is kept as a real path because
// InsideRoot compares it with other real paths as text.
std::unique_ptr<WebFolder> WebFolder::Open(const std::string& dir, WebFolderSettings settings, std::string& problem) {
    char real[PATH_MAX];
    struct stat info {};
    if (!realpath(dir.c_str(), real) || stat(real, &info) != 0) {
        problem = "--web: \"" + dir + "\" does not exist";
        return nullptr;
    }
    if (!S_ISDIR(info.st_mode)) {
        problem = "--web: \"" + dir + "\" is not a folder";
        return nullptr;
    }
    // Reading is needed to list the folder in RootPage, and the execute bit to reach the files in
    // it.
    if (access(real, R_OK | X_OK) != 0) {
        problem = "--web: the folder \"" + dir + "\" cannot be read";
        return nullptr;
    }
    std::string root = real;
    // The file system's root as the folder: every real path starts with
    // "/", so "inside" needs no separator of its own.
    if (root == "/") root.clear();
    return std::unique_ptr<WebFolder>(new WebFolder(std::move(root), settings));
}

// Judges the target as sent, before decoding: "/api" and what lies under "/api/" are left to
// others, while "/apis" is claimed.
bool WebFolder::Claims(std::string_view target) {
    return target.starts_with('/') && !target.starts_with("/api/") && target != "/api";
}

// Answers nothing when the path is missing, leads outside the root, names a hidden entry or is not
// a regular file. realpath follows symbolic links first, so the check applies to where a link
// ends: one pointing out of the folder is refused.
std::optional<WebFolder::FileInfo> WebFolder::Resolve(const std::string& relative) const {
    const std::string joined = root + "/" + relative;
    char real[PATH_MAX];
    if (joined.size() >= PATH_MAX || !realpath(joined.c_str(), real)) return std::nullopt;
    FileInfo file;
    file.realPath = real;
    if (!InsideRoot(root, file.realPath)) return std::nullopt;
    struct stat info {};
    // Keeps out folders, FIFOs and devices, which have no fixed content to send.
    if (stat(real, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    file.size = static_cast<std::int64_t>(info.st_size);
    file.mtimeNs = MtimeNs(info);
    file.mtimeSec = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    return file;
}

// Picks the file for "/": index.html if it resolves, otherwise the only HTML page in the folder.
// With none or several the choice would be arbitrary, so the result is empty and Serve replies
// 404.
std::string WebFolder::RootPage() const {
    if (Resolve("index.html")) return "index.html";
    // Open stores the file system's root as an empty text, which opendir would not accept.
    DIR* folder = opendir(root.empty() ? "/" : root.c_str());
    if (!folder) return {};
    std::string page;
    int pages = 0;
    // Bounded: a folder of the game's build holds a handful of entries.
    for (int seen = 0; seen < 10000; ++seen) {
        const dirent* entry = readdir(folder);
        if (!entry) break;
        // A view into the directory entry, valid only until the next readdir; page takes a copy.
        const std::string_view name = entry->d_name;
        if (name.starts_with('.') || !EqualsIgnoringCase(Extension(name), "html")) continue;
        // Leaves out a folder named like a page and a link that leads outside, so neither spoils
        // the count.
        if (!Resolve(std::string(name))) continue;
        page = name;
        ++pages;
    }
    closedir(folder);
    return pages == 1 ? page : std::string();
}

// Returns a copy of the entry. Its shared pointers keep the bytes alive after the lock is
// released, even if another thread evicts the entry meanwhile.
std::optional<WebFolder::Cached> WebFolder::Lookup(const FileInfo& file) {
    std::lock_guard lock(mutex);
    const auto it = cache.find(file.realPath);
    if (it == cache.end()) return std::nullopt;
    // Any difference counts, not just a newer time, so restoring an older file also drops the
    // entry.
    if (it->second.size != file.size || it->second.mtimeNs != file.mtimeNs) {
        cacheTotal -= CachedBytes(it->second);
        cache.erase(it);
        return std::nullopt;
    }
    it->second.lastUse = ++useCounter;
    return it->second;
}

// Counts file contents only, not keys or map overhead. Whatever adds or removes an entry must
// adjust cacheTotal by this amount, before the entry is gone.
std::size_t WebFolder::CachedBytes(const Cached& entry) const {
    return (entry.identity ? entry.identity->size() : 0) + (entry.gzip ? entry.gzip->size() : 0);
}

void WebFolder::Store(const std::string& path, const Cached& entry) {
    std::lock_guard lock(mutex);
    const std::size_t bytes = CachedBytes(entry);
    // An entry larger than the whole cache is not kept, and nothing is evicted for it; the caller
    // still has its bytes.
    if (bytes > settings.cacheBytes) return;
    // The entry being replaced comes off the total first, so its bytes do not push out other
    // files.
    if (const auto it = cache.find(path); it != cache.end()) {
        cacheTotal -= CachedBytes(it->second);
        cache.erase(it);
    }
    // Evicts the least recently used entry until the new one fits: with a limit of 100, 90 held
    // and 30 to add, entries go until at most 70 remain. It ends, because an empty cache has room
    // for anything that passed the size test.
    while (cacheTotal + bytes > settings.cacheBytes && !cache.empty()) {
        auto oldest = cache.begin();
        for (auto it = cache.begin(); it != cache.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse) oldest = it;
        cacheTotal -= CachedBytes(oldest->second);
        cache.erase(oldest);
    }
    Cached stored = entry;
    stored.lastUse = ++useCounter;
    cache.emplace(path, std::move(stored));
    cacheTotal += bytes;
}

// Returns the file's bytes as they are on disk, or null when it cannot be read or is no longer the
// version in the FileInfo. The lock is held only inside Lookup and Store, so a slow read does not
// block other threads.
std::shared_ptr<const std::string> WebFolder::Identity(const FileInfo& file) {
    if (std::optional<Cached> cached = Lookup(file); cached && cached->identity) return cached->identity;
    // Non-blocking open: a FIFO swapped in after the check must not hold
    // the thread.
    const int fd = open(file.realPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat info {};
    std::shared_ptr<std::string> bytes;
    // Checks the opened descriptor rather than the path, which may name another file by now. The
    // bytes must belong to the size and time from which Serve builds the ETag.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == file.size && MtimeNs(info) == file.mtimeNs) {
        bytes = std::make_shared<std::string>(static_cast<std::size_t>(file.size), '\0');
        std::size_t got = 0;
        // read may deliver less than asked, or be interrupted by a signal; both simply continue.
        // End of file or an error stops the loop short.
        while (got < bytes->size()) {
            const ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        // Shortened while being read: a rebuild in progress; the next
        // request sees the new file.
        if (got != bytes->size()) bytes.reset();
    }
    close(fd);
    if (!bytes) return nullptr;
    Cached entry;
    // Store replaces the whole entry, so a gzip result already cached for this version is carried
    // over.
    if (std::optional<Cached> cached = Lookup(file)) entry = *cached;
    entry.size = file.size;
    entry.mtimeNs = file.mtimeNs;
    entry.identity = bytes;
    Store(file.realPath, entry);
    return bytes;
}

// Null tells Serve to send the plain bytes: the file is larger than the cache, could not be read,
// or did not shrink.
std::shared_ptr<const std::string> WebFolder::Compressed(const FileInfo& file) {
    // The result for such a file could never be cached, so it would be compressed again on each
    // request.
    if (static_cast<std::uint64_t>(file.size) > settings.cacheBytes) return nullptr;
    // For an entry marked useless, gzip is null, so this answers "send it plain" without
    // compressing again.
    if (std::optional<Cached> cached = Lookup(file); cached && (cached->gzip || cached->gzipUseless))
        return cached->gzip;
    const std::shared_ptr<const std::string> identity = Identity(file);
    if (!identity) return nullptr;
    std::optional<std::string> packed = GzipBytes(*identity, settings.gzipLevel);
    Cached entry;
    if (std::optional<Cached> cached = Lookup(file)) entry = *cached;
    entry.size = file.size;
    entry.mtimeNs = file.mtimeNs;
    entry.identity = identity;
    if (packed && packed->size() < identity->size()) {
        entry.gzip = std::make_shared<const std::string>(std::move(*packed));
    } else {
        // Remembers that packing failed or saved nothing. The mark goes with the entry, when the
        // file changes or is evicted.
        entry.gzipUseless = true;
    }
    Store(file.realPath, entry);
    return entry.gzip;
}

Reply WebFolder::Serve(const WebRequest& request) {
    if (request.method != "GET" && request.method != "HEAD") {
        Reply reply = ErrorReply(405, "Method not allowed");
        reply.allow = "GET, HEAD";
        return reply;
    }
    // The query is dropped before decoding, so an encoded "%3F" stays part of the file name.
    const std::string_view rawPath = request.target.substr(0, request.target.find('?'));
    std::string path;
    if (!rawPath.starts_with('/')) return ErrorReply(400, "The request target names no file");
    if (!PercentDecode(rawPath, false, path))
        return ErrorReply(400, "Malformed percent-encoding in the request target");
    // A NUL would end the path early in realpath, so the name checked here and the file opened
    // could differ.
    if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos)
        return ErrorReply(400, "The request target names no file");

    // Decoded first, then split: "%2e%2e" and "%2f" are refused as what
    // they stand for.
    std::string relative;
    if (path == "/") {
        relative = RootPage();
        if (relative.empty()) return NotFound();
    } else {
        std::string_view rest = std::string_view(path).substr(1);
        while (true) {
            const std::size_t slash = rest.find('/');
            const std::string_view segment = rest.substr(0, slash);
            // An empty segment means a doubled or trailing slash, as in "/a//b" or "/a/". The
            // leading dot covers ".", ".." and hidden names at once.
            if (segment.empty() || segment.starts_with('.')) return NotFound();
            if (slash == std::string_view::npos) break;
            rest.remove_prefix(slash + 1);
        }
        relative = path.substr(1);
    }
    const std::optional<FileInfo> file = Resolve(relative);
    if (!file || static_cast<std::uint64_t>(file->size) > settings.maxFileBytes) return NotFound();

    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is the name.
    // The type follows the requested name, not a link's target.
    const std::string_view name = std::string_view(relative).substr(relative.rfind('/') + 1);
    const bool compressible = WebCompressible(name);
    // Size and time in hex: 255 bytes at 16 ns gives "ff-10" in quotes. A change to either gives a
    // new tag.
    const std::string identityTag = "\"" + Hex(static_cast<std::uint64_t>(file->size)) + "-" +
                                    Hex(static_cast<std::uint64_t>(file->mtimeNs)) + "\"";

    Reply reply;
    reply.contentType = std::string(WebContentType(name));
    std::shared_ptr<const std::string> bytes;
    std::string etag = identityTag;
    bool gzipped = false;
    if (compressible && AcceptsGzip(request.acceptEncoding)) {
        // A FILE.gz older than FILE is left over from an earlier build.
        const std::optional<FileInfo> packed = Resolve(relative + ".gz");
        if (packed && packed->mtimeNs >= file->mtimeNs &&
            static_cast<std::uint64_t>(packed->size) <= settings.maxFileBytes) {
            bytes = Identity(*packed);
            // If the packed file changed before it could be read, bytes stays null and the code
            // below compresses the plain file instead.
            if (bytes) {
                // Replaces the closing quote with a suffix holding the packed file's own size and
                // time, so a new FILE.gz changes the tag even when FILE does not.
                etag = identityTag.substr(0, identityTag.size() - 1) + "-gz-" +
                       Hex(static_cast<std::uint64_t>(packed->size)) + "-" +
                       Hex(static_cast<std::uint64_t>(packed->mtimeNs)) + "\"";
            }
        }
        if (!bytes) {
            bytes = Compressed(*file);
            // Plain and gzipped bytes need different tags, or a cache could take one for the
            // other.
            if (bytes) etag = identityTag.substr(0, identityTag.size() - 1) + "-gz\"";
        }
        gzipped = bytes != nullptr;
    }

    // Lets the browser keep a copy but makes it ask before each reuse; the ETag then turns most of
    // that into a short 304.
    reply.headers.emplace_back("Cache-Control", "no-cache");
    reply.headers.emplace_back("ETag", etag);
    reply.headers.emplace_back("Last-Modified", HttpDate(file->mtimeSec));
    reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
    // Sent with the plain form too, because another client may get the gzipped one from the same
    // address.
    if (compressible) reply.headers.emplace_back("Vary", "Accept-Encoding");
    // Must come after the encoding is chosen, since the tag depends on it. A match on the plain
    // form is answered without reading the file.
    if (!request.ifNoneMatch.empty() && EtagMatches(request.ifNoneMatch, etag)) {
        reply.status = 304;
        return reply;
    }
    if (!bytes) bytes = Identity(*file);
    // A fresh reply, so the ETag and the other headers set above do not go out with the error.
    if (!bytes) return ErrorReply(503, "The file changed while it was read; try again");
    if (gzipped) reply.headers.emplace_back("Content-Encoding", "gzip");
    reply.status = 200;
    reply.file = std::move(bytes);
    // HEAD takes the same path as GET, loading the bytes included; only this flag differs.
    reply.headOnly = request.method == "HEAD";
    return reply;
}

// Lists the IPv4 addresses of interfaces that are up, without loopback. A failed query gives an
// empty list, which WebAddressLines handles.
std::vector<std::string> NetworkAddresses() {
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return addresses;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so that is tested before the
        // family.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        char text[INET_ADDRSTRLEN];
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (!inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text))) continue;
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) addresses.emplace_back(text);
    }
    freeifaddrs(list);
    return addresses;
}

// A loopback or specific address gives one line. An unspecified one, which listens on every
// interface, gives a line per network address, since it is not itself something to type into a
// browser.
std::vector<std::string> WebAddressLines(const std::string& listenAddress, unsigned port,
                                         const std::vector<std::string>& networkAddresses) {
    boost::system::error_code error;
    const boost::asio::ip::address address = boost::asio::ip::make_address(listenAddress, error);
    const auto url = [port](const std::string& host) {
        return "web: http://" + host + ":" + std::to_string(port) + "/";
    };
    // An IPv6 address needs brackets in a URL, to keep its own colons apart from the one before
    // the port.
    const std::string host = !error && address.is_v6() ? "[" + listenAddress + "]" : listenAddress;
    // make_address parses numeric addresses only and looks up no names, so a host name ends here
    // and is shown as given.
    if (error) return {url(host)};
    if (address.is_loopback())
        return {url(host) + " (this machine only; --address 0.0.0.0 lets a phone on the same network in)"};
    if (!address.is_unspecified()) return {url(host)};
    std::vector<std::string> lines;
    for (const std::string& network : networkAddresses) lines.push_back(url(network));
    if (lines.empty()) lines.push_back(url("127.0.0.1") + " (no network address found: this machine only)");
    return lines;
}

}  // namespace sky::server
