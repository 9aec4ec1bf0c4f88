/*
 * Builds requests as raw text, sends them over a loopback socket and parses what comes back into
 * an HttpReply. Received bytes gather in a buffer that belongs to the connection; each read takes
 * one reply off its front and leaves the rest, so several requests can be sent at once and their
 * replies read in order. A failed connect leaves the descriptor at -1, which the later calls
 * report as failure. The one-request helper opens a connection for each call, and account creation
 * is built on it.
 */
#include "tests/server/http_test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/beast/http.hpp>
#include <cerrno>

namespace sky::test {

namespace http = boost::beast::http;

// The last argument turns exceptions off, so text that is not JSON gives a discarded value the
// caller can test for.
Json HttpReply::JsonBody() const { return Json::parse(body, nullptr, false); }

// Names are stored in lower case and `name` is not converted, so it must be given in lower case.
// An absent header and an empty one both give "".
std::string HttpReply::Header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
}

HttpConnection::HttpConnection(std::uint16_t port) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        fd = -1;
    }
}

HttpConnection::~HttpConnection() {
    if (fd >= 0) close(fd);
}

bool HttpConnection::Send(const std::string& bytes) {
    std::size_t sent = 0;
    // One send may take just part of the bytes, so the loop goes on from where the last one
    // stopped.
    while (fd >= 0 && sent < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE
        // and end the whole test program.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return fd >= 0;
}

void HttpConnection::ShutdownSend() {
    if (fd >= 0) shutdown(fd, SHUT_WR);
}

int HttpConnection::Receive(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // Worked out again on each pass, so a wait cut short by a signal does not start the full
        // bound anew.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (fd < 0 || left.count() <= 0) return -1;
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return -1;
        char buffer[16384];
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR) continue;
        // A reset counts as the end of the stream, like an orderly close: the server is gone
        // either way.
        if (n < 0) return errno == ECONNRESET ? 0 : -1;
        pending.append(buffer, static_cast<std::size_t>(n));
        return static_cast<int>(n);
    }
}

std::optional<HttpReply> HttpConnection::Read(std::chrono::seconds bound, bool toHead) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    malformed = false;
    http::response_parser<http::string_body> parser;
    // Lets one put go on from the header into the body; otherwise it would stop after the header.
    parser.eager(true);
    parser.body_limit(16 * 1024 * 1024);
    // For a HEAD reply the parser is done after the header, whatever Content-Length says.
    parser.skip(toHead);
    boost::beast::error_code ec;
    for (;;) {
        if (!pending.empty()) {
            const std::size_t used = parser.put(boost::asio::buffer(pending), ec);
            // Drops just what the parser used; what is left may be the start of the next reply.
            pending.erase(0, used);
            if (ec == http::error::need_more) {
                // need_more is no fault: the parser keeps its state and waits for further bytes.
                ec = {};
            } else if (ec) {
                malformed = true;
                return std::nullopt;
            }
            if (parser.is_done()) break;
            if (used > 0 && !pending.empty()) continue;
        }
        const int got = Receive(deadline);
        if (got < 0) return std::nullopt;
        if (got == 0) {
            // A close before the first byte of a reply is not malformed, just no reply.
            if (!parser.got_some()) return std::nullopt;
            // The end of the stream completes a body that has no stated length, but is an error
            // for one cut short of its Content-Length.
            parser.put_eof(ec);
            if (ec || !parser.is_done()) {
                malformed = true;
                return std::nullopt;
            }
            break;
        }
    }
    HttpReply reply;
    const auto& message = parser.get();
    reply.status = static_cast<int>(message.result_int());
    for (const auto& field : message) {
        std::string name(field.name_string());
        // A header that comes twice keeps its last value, since the map entry is overwritten.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        reply.headers[name] = std::string(field.value());
    }
    reply.body = message.body();
    reply.keepAlive = message.keep_alive();
    return reply;
}

bool HttpConnection::ClosedByServer(std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const std::size_t before = pending.size();
    for (;;) {
        const int got = Receive(deadline);
        // Bytes already waiting before the call are ignored; new ones mean the server sent
        // something more before it closed.
        if (got == 0) return pending.size() == before;
        if (got < 0) return false;
    }
}

std::string RequestBytes(const std::string& method, const std::string& target, const std::string& body,
                         const std::string& token, const std::string& extraHeaders) {
    std::string bytes = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.empty()) bytes += "Authorization: Bearer " + token + "\r\n";
    // A POST without a body still states a length of 0. Each line in `extraHeaders` must bring its
    // own line end, because the blank line that closes the header follows directly.
    if (!body.empty() || method != "GET")
        bytes += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    bytes += extraHeaders + "\r\n" + body;
    return bytes;
}

std::optional<HttpReply> Fetch(std::uint16_t port, const std::string& method, const std::string& target,
                               const std::string& body, const std::string& token) {
    HttpConnection connection(port);
    if (!connection.Send(RequestBytes(method, target, body, token))) return std::nullopt;
    return connection.Read();
}

}  // namespace sky::test

#include "tests/server/server_process.h"

namespace sky::test {

HttpAccount CreateHttpAccount(std::uint16_t port, const Json& profileData) {
    HttpAccount account;
    account.name = UniqueName("device-");
    const Json body{{"name", account.name}, {"password", account.password}, {"profileData", profileData}};
    const auto reply = Fetch(port, "POST", "/api/v1/accounts", body.dump());
    if (!reply || reply->status != 201) return account;
    const Json json = reply->JsonBody();
    // Also catches a body that is not JSON, since a discarded value is not an object.
    if (!json.is_object() || !json.contains("token") || !json.contains("account")) return account;
    account.token = json["token"].get<std::string>();
    account.id = json["account"]["accountId"].get<std::string>();
    return account;
}

}  // namespace sky::test
