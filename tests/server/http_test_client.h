// A small HTTP/1.1 client for the server tests over plain sockets, so a
// test can send exactly the bytes it means (malformed, truncated, slow) and
// read the reply with Beast's parser. Every wait is bounded (a safety net
// of seconds); none is a pause.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace sky::test {

using Json = nlohmann::ordered_json;

struct HttpReply {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    bool keepAlive = true;
    // The body as JSON; discarded when it is not JSON.
    Json JsonBody() const;
    std::string Header(const std::string& name) const;
};

class HttpConnection {
public:
    explicit HttpConnection(std::uint16_t port);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    bool Connected() const { return fd >= 0; }
    // Writes every byte; false when the connection is gone.
    bool Send(const std::string& bytes);
    // No more bytes from us (the server sees the end of the stream).
    void ShutdownSend();
    // The next reply; nothing when the connection closed first, the wait
    // ran out, or what came is not a well-formed HTTP reply (see Malformed).
    // `toHead`: the reply to a HEAD request, whose header describes a body
    // that does not follow.
    std::optional<HttpReply> Read(std::chrono::seconds bound = std::chrono::seconds(30), bool toHead = false);
    // Whether the server closed the connection, with no further reply,
    // within the bound.
    bool ClosedByServer(std::chrono::seconds bound = std::chrono::seconds(30));
    // The last Read got bytes that are not an HTTP reply.
    bool Malformed() const { return malformed; }

private:
    // Waits for bytes and appends them; 0 at the end of the stream, -1 on
    // an error or when the bound passed.
    int Receive(std::chrono::steady_clock::time_point deadline);
    int fd = -1;
    std::string pending;
    bool malformed = false;
};

// The bytes of a request with a Content-Length for its body (none when
// the body is empty and the method is GET).
std::string RequestBytes(const std::string& method, const std::string& target, const std::string& body = "",
                         const std::string& token = "", const std::string& extraHeaders = "");

// One request on a new connection.
std::optional<HttpReply> Fetch(std::uint16_t port, const std::string& method, const std::string& target,
                               const std::string& body = "", const std::string& token = "");

}  // namespace sky::test

namespace sky::test {

// An account made through the server, logged in.
struct HttpAccount {
    std::string name;
    std::string password = "12345";
    std::string id;  // decimal text
    std::string token;
};

// Creates a fresh account (a unique name) with `profileData`; an account
// with an empty token when the server refused.
HttpAccount CreateHttpAccount(std::uint16_t port, const Json& profileData = Json::object());

}  // namespace sky::test
