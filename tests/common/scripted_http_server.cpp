/*
 * Runs the HTTP server as one poll loop on its own thread. The constructor binds and listens
 * before it starts Run, which waits on a wake pipe, the listening socket and the open connections.
 * Serve gathers a connection's bytes until ParseRequest finds a whole request, asks the handler
 * and queues the reply, which Run then sends before it closes the connection. The test's threads
 * share only the request list and the reply count with the loop, both under `mutex` and announced
 * through `changed`; they steer the loop by writing single bytes to the pipe.
 */
#include "tests/common/scripted_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <list>

namespace sky::test {

namespace {

// A status that is not listed still gives a complete status line, so 418 goes out as "418 Status".
const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 404: return "Not Found";
        case 409: return "Conflict";
        case 413: return "Payload Too Large";
        case 429: return "Too Many Requests";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

std::string Lower(std::string text) {
    // The cast matters because std::tolower is undefined for a negative char, which a byte above
    // 127 may be.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Parses one whole request from the front of `in`; false while more must arrive.
bool ParseRequest(const std::string& in, ScriptedRequest& out) {
    const size_t headerEnd = in.find("\r\n\r\n");
    if (headerEnd == std::string::npos) return false;
    const std::string head = in.substr(0, headerEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t space1 = requestLine.find(' ');
    const size_t space2 = requestLine.find(' ', space1 + 1);
    out.method = requestLine.substr(0, space1);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 6 - 3 - 1 = 2
    // characters from index 4: "/a".
    out.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
    size_t contentLength = 0;
    while (lineEnd != std::string::npos) {
        const size_t next = head.find("\r\n", lineEnd + 2);
        const std::string line =
            head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
        lineEnd = next;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = Lower(line.substr(0, colon));
        // A header sent twice keeps its last value, and the name is lowered first because Header()
        // looks it up exactly as given.
        out.headers[name] = Trim(line.substr(colon + 1));
        if (name == "content-length") contentLength = std::strtoull(out.headers[name].c_str(), nullptr, 10);
    }
    // The 4 is the blank line's "\r\n\r\n". The parse starts over from the first byte each time
    // more arrives, so the caller passes a fresh `out` for every try.
    if (in.size() < headerEnd + 4 + contentLength) return false;
    out.body = in.substr(headerEnd + 4, contentLength);
    return true;
}

}  // namespace

std::string ScriptedRequest::Header(const std::string& lowerName) const {
    auto found = headers.find(lowerName);
    return found == headers.end() ? std::string() : found->second;
}

// Lives in Run's local list and is touched only on the server's thread, so its fields need no
// lock.
struct ScriptedHttpServer::Connection {
    int fd = -1;
    std::string in;
    std::string out;
    bool answered = false;  // a request was read; no more input is read
    bool silent = false;
    bool closeAfterWrite = false;
};

// Any failure returns early with `listenFd` still -1 and no thread started, which is what
// Listening() reports.
ScriptedHttpServer::ScriptedHttpServer(Handler h) : handler(std::move(h)) {
    if (pipe(wakeFds) != 0) return;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; getsockname below reads back which it was.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return;
    }
    port = ntohs(address.sin_port);
    // Set before the thread starts, since Run polls it without a lock. The socket already listens
    // here, so a client may connect as soon as the constructor returns.
    listenFd = fd;
    thread = std::thread([this] { Run(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
    if (wakeFds[1] >= 0) {
        const char stop = 's';
        [[maybe_unused]] ssize_t n = write(wakeFds[1], &stop, 1);
    }
    // The join comes before the closes so that the loop never polls a descriptor that is already
    // closed.
    if (thread.joinable()) thread.join();
    if (listenFd >= 0) close(listenFd);
    for (int fd : wakeFds)
        if (fd >= 0) close(fd);
}

// Safe to call once WaitForRequests has seen the request: the loop reads this byte only after
// Serve has returned and marked the connection silent.
void ScriptedHttpServer::CloseHeldConnections() {
    const char close = 'c';
    [[maybe_unused]] ssize_t n = write(wakeFds[1], &close, 1);
}

std::string ScriptedHttpServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

std::vector<ScriptedRequest> ScriptedHttpServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex);
    return requests;
}

bool ScriptedHttpServer::WaitForRequests(std::size_t count, double boundSec) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::duration<double>(boundSec), [&] { return requests.size() >= count; });
}

bool ScriptedHttpServer::WaitForReplies(std::size_t count, double boundSec) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::duration<double>(boundSec), [&] { return repliesWritten >= count; });
}

int ScriptedHttpServer::UnusedPort() {
    // Bound and closed without listening: the port was free a moment ago and
    // nothing listens on it now.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 1 is the fallback when no socket can be made or bound.
    if (fd < 0) return 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int found = 1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        found = ntohs(address.sin_port);
    close(fd);
    return found;
}

// Reads what arrived; once a request is whole, asks the handler and queues
// the reply. False when the connection is done with.
bool ScriptedHttpServer::Serve(Connection& c) {
    char buffer[16384];
    const ssize_t n = read(c.fd, buffer, sizeof(buffer));
    // Zero means the client closed its end, which also ends a silent connection.
    if (n <= 0) return false;
    if (c.answered) return true;  // a silent connection: what else comes is ignored
    c.in.append(buffer, static_cast<size_t>(n));
    ScriptedRequest request;
    if (!ParseRequest(c.in, request)) return true;
    c.answered = true;
    // The handler runs without the lock and before its request is recorded, so it may call
    // Requests() but won't find the current request there. An empty handler gives a 200 with no
    // body.
    const ScriptedReply reply = handler ? handler(request) : ScriptedReply{};
    {
        std::lock_guard<std::mutex> lock(mutex);
        requests.push_back(request);
    }
    changed.notify_all();
    switch (reply.kind) {
        case ScriptedReply::Kind::Silent: c.silent = true; return true;
        case ScriptedReply::Kind::Close: return false;
        case ScriptedReply::Kind::Whole:
        case ScriptedReply::Kind::Truncated: {
            // A truncated reply promises 100 bytes more than it sends: a 5-byte body is declared
            // as 105, and the close after 5 leaves the client short.
            const size_t declared = reply.body.size() + (reply.kind == ScriptedReply::Kind::Truncated ? 100 : 0);
            c.out = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) +
                    "\r\nContent-Type: " + reply.contentType + "\r\nContent-Length: " + std::to_string(declared) +
                    "\r\nConnection: close\r\n\r\n" + reply.body;
            c.closeAfterWrite = true;
            return true;
        }
    }
    return true;
}

void ScriptedHttpServer::Run() {
    std::list<Connection> connections;
    for (;;) {
        std::vector<pollfd> fds;
        // The order is fixed: the pipe at 0, the listener at 1, and the connections from 2 in list
        // order.
        fds.push_back({wakeFds[0], POLLIN, 0});
        fds.push_back({listenFd, POLLIN, 0});
        for (const Connection& c : connections)
            fds.push_back({c.fd, static_cast<short>(c.out.empty() ? POLLIN : POLLOUT), 0});
        // There is no timeout, so each connection asks for write events only while it has output;
        // an idle socket is nearly always writable and would make the loop spin.
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) {
            char signals[64];
            const ssize_t n = read(wakeFds[0], signals, sizeof(signals));
            // One read may collect several bytes, and a stop among them wins over any number of
            // close requests.
            if (n <= 0 || std::find(signals, signals + n, 's') != signals + n) break;
            for (auto it = connections.begin(); it != connections.end();) {
                if (it->silent) {
                    close(it->fd);
                    it = connections.erase(it);
                } else {
                    ++it;
                }
            }
            // Erasing connections has put the list out of step with `fds`, so the loop polls
            // afresh before it looks at their events.
            continue;
        }
        if (fds[1].revents & POLLIN) {
            const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                Connection connection;
                connection.fd = fd;
                connections.push_back(std::move(connection));
            }
        }
        size_t index = 2;
        for (auto it = connections.begin(); it != connections.end(); ++index) {
            Connection& c = *it;
            // A connection accepted just now has no entry yet: with two older ones `fds` holds 4
            // entries, and the new one at index 4 gets no events until the next poll. `index` also
            // advances past erased connections, which keeps the rest aligned.
            const short events = index < fds.size() ? fds[index].revents : 0;
            bool keep = true;
            if (events & POLLOUT) {
                const ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
                // A send may take only part of the reply; the rest stays queued for the next
                // round.
                if (n > 0) c.out.erase(0, static_cast<size_t>(n));
                if (n < 0 || (c.out.empty() && c.closeAfterWrite)) {
                    keep = false;
                    // A reply counts as written only when its last byte was handed to the system,
                    // not when the send failed.
                    if (c.out.empty()) {
                        std::lock_guard<std::mutex> lock(mutex);
                        ++repliesWritten;
                    }
                }
            } else if (events & (POLLIN | POLLHUP | POLLERR)) {
                keep = Serve(c);
            }
            if (keep) {
                ++it;
            } else {
                shutdown(c.fd, SHUT_RDWR);
                close(c.fd);
                it = connections.erase(it);
                changed.notify_all();
            }
        }
    }
    for (Connection& c : connections) close(c.fd);
}

}  // namespace sky::test
