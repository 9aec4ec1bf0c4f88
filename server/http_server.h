// The server's HTTP/1.1 front: Boost.Beast sessions on Boost.Asio, one I/O
// thread per BackendApi it is given (each with its own database
// connection), every request passed to that thread's RequestPath.
//
// What a connection may do, and what ends it:
//
//   state     waits for                      bound              then
//   header    a whole request header (8 KiB)  headerTimeout     body, or 413/431/400 and close
//   body      the rest of the body (16 KiB)   headerTimeout     busy
//   busy      the request path (synchronous)  -                 writing
//   writing   the reply to be sent            headerTimeout     idle (keep-alive) or close
//                                             + 1 s per 32 KiB
//   idle      the first byte of the next one  idleTimeout       header
//
// A timeout closes the connection: a slow client holds a connection for at
// most headerTimeout. Stop closes the idle ones and the ones that have sent
// nothing, lets the others finish their request (answered with "Connection:
// close"), and ends whatever is left after stopBound.
//
// Threading: Start and Stop from one thread (the program's); a connection
// lives on one I/O thread for its life, so its BackendApi is never shared.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/request_path.h"

namespace sky::server {

struct HttpServerSettings {
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;  // 0: the system picks a free one
    std::chrono::milliseconds headerTimeout{10000};
    std::chrono::milliseconds idleTimeout{30000};
    std::chrono::milliseconds stopBound{5000};
    std::size_t headerLimitBytes = 8 * 1024;
    std::size_t bodyLimitBytes = 16 * 1024;
    // The files served on the paths no route claims (shared by the
    // threads); null: none, those paths are 404.
    std::shared_ptr<WebFolder> web;
};

// The address cannot be listened on (the port is in use, the address is
// not this machine's, no permission).
class BindError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HttpServer {
public:
    // One I/O thread per api.
    HttpServer(HttpServerSettings settings, std::vector<std::unique_ptr<BackendApi>> apis,
               std::function<std::int64_t()> nowSec, AccessLog log);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens (throws BindError) and starts the threads.
    void Start();
    // The port listened on (the real one when 0 was asked).
    std::uint16_t Port() const;

    // Stops accepting and closes idle connections; `stopping` runs once
    // every thread has done so, with the number of requests still in
    // flight. Returns when every connection has ended (at most stopBound
    // later) and the threads have ended.
    void Stop(const std::function<void(int requestsInFlight)>& stopping = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace sky::server
