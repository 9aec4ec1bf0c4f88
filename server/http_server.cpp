#include "server/http_server.h"

#include <fmt/format.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <future>
#include <optional>
#include <thread>
#include <unordered_map>

namespace sky::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

class Session;

// One I/O thread with its database connection and its connections. Every
// member but `thread` is touched only on that thread once it runs.
struct Worker {
    Worker(const HttpServerSettings& settings, std::unique_ptr<BackendApi> api, std::function<std::int64_t()> nowSec,
           AccessLog log)
        : settings(settings), api(std::move(api)), path(*this->api, std::move(nowSec), std::move(log), settings.web) {}

    // Closes what waits for a request, ends the rest after stopBound; the
    // number of requests in flight.
    int BeginStop();
    void SessionEnded(Session* session);

    const HttpServerSettings& settings;
    std::unique_ptr<BackendApi> api;
    RequestPath path;
    std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
    bool stopping = false;
    bool ended = false;  // run() has returned: nothing may touch the context's objects
    asio::io_context context{1};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
    asio::steady_timer stopTimer{context};
    std::thread thread;
};

bool IsHttpError(const beast::error_code& ec) {
    return &ec.category() == &http::make_error_code(http::error::bad_method).category();
}

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(Worker& worker, tcp::socket socket, std::string address)
        : worker(worker), stream(std::move(socket)), address(std::move(address)) {}
    ~Session() { worker.SessionEnded(this); }

    void Start() {
        worker.sessions.emplace(this, weak_from_this());
        ReadHeader();
    }

    // A connection that waits for a request that has not begun: nothing is
    // lost by closing it.
    bool WaitsForRequest() const {
        return state == State::Idle || (state == State::Header && buffer.size() == 0 && !parser->got_some());
    }
    void Close() {
        if (state == State::Closed) return;
        state = State::Closed;
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream.close();
    }

private:
    enum class State { Header, Body, Busy, Writing, Idle, Lingering, Closed };

    // Idle keep-alive: the next request's first byte within idleTimeout;
    // from then on its header has headerTimeout.
    void AwaitNextRequest() {
        // A reply whose write ended after the stop began: no next request.
        if (worker.stopping) return Close();
        if (buffer.size() > 0) return ReadHeader();  // pipelined
        state = State::Idle;
        stream.expires_after(worker.settings.idleTimeout);
        stream.async_read_some(buffer.prepare(4096), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
            if (self->state != State::Idle) return;
            if (ec) return self->Close();
            self->buffer.commit(n);
            self->ReadHeader();
        });
    }

    // Parse: the header, bounded in size and in time.
    void ReadHeader() {
        state = State::Header;
        parser.emplace();
        parser->header_limit(static_cast<std::uint32_t>(worker.settings.headerLimitBytes));
        parser->body_limit(worker.settings.bodyLimitBytes);
        stream.expires_after(worker.settings.headerTimeout);
        http::async_read_header(stream, buffer, *parser,
                                [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                    if (self->state != State::Header) return;
                                    self->OnHeader(ec);
                                });
    }

    // Limits: a body larger than the limit is refused before it is read.
    void OnHeader(const beast::error_code& ec) {
        if (ec == http::error::header_limit) return Refuse(431, "The request header is too large");
        if (ec == http::error::body_limit) return Refuse(413, "The request body is too large");
        if (ec == http::error::end_of_stream || ec == http::error::partial_message) return Close();
        if (ec && IsHttpError(ec)) return Refuse(400, "Malformed HTTP request");
        if (ec) return Close();  // the header timeout (a slow client), a reset
        const auto length = parser->content_length();
        if (length && *length > worker.settings.bodyLimitBytes) return Refuse(413, "The request body is too large");
        if (parser->is_done()) return Answer();
        if (beast::iequals(parser->get()[http::field::expect], "100-continue")) {
            state = State::Body;
            continueReply = {http::status::continue_, parser->get().version()};
            http::async_write(stream, continueReply, [self = shared_from_this()](beast::error_code ec, std::size_t) {
                if (self->state != State::Body) return;
                if (ec) return self->Close();
                self->ReadBody();
            });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        state = State::Body;
        stream.expires_after(worker.settings.headerTimeout);
        http::async_read(stream, buffer, *parser, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (self->state != State::Body) return;
            if (ec == http::error::body_limit) return self->Refuse(413, "The request body is too large");
            if (ec && IsHttpError(ec) && ec != http::error::partial_message && ec != http::error::end_of_stream)
                return self->Refuse(400, "Malformed HTTP request");
            if (ec) return self->Close();
            self->Answer();
        });
    }

    // The rest of the stages run synchronously on this thread.
    void Answer() {
        state = State::Busy;
        const http::request<http::string_body>& request = parser->get();
        const RequestView view{request.method_string(),
                               request.target(),
                               request[http::field::authorization],
                               request.body(),
                               address,
                               request[http::field::accept_encoding],
                               request[http::field::if_none_match]};
        Reply reply = worker.path.Serve(view);
        // A reply to HEAD carries no body whatever it says (an error's JSON
        // included): a client reads the next reply right after its header.
        if (request.method() == http::verb::head) reply.headOnly = true;
        Write(std::move(reply), request.keep_alive() && !worker.stopping, false);
    }

    void Refuse(int status, const std::string& message) {
        const std::string_view method = parser && parser->is_header_done() ? parser->get().method_string() : "-";
        Write(worker.path.Refuse(address, method, status, message), false, true);
    }

    void Write(Reply reply, bool keepAlive, bool linger) {
        state = State::Writing;
        const unsigned version = parser && parser->is_header_done() ? parser->get().version() : 11;
        response = {static_cast<http::status>(reply.status), version};
        response.set(http::field::content_type, reply.contentType);
        bool cacheControlSet = false;
        for (const auto& [name, value] : reply.headers) {
            response.set(name, value);
            cacheControlSet = cacheControlSet || beast::iequals(name, "Cache-Control");
        }
        if (!cacheControlSet) response.set(http::field::cache_control, "no-store");
        if (reply.retryAfterSec > 0) response.set(http::field::retry_after, std::to_string(reply.retryAfterSec));
        if (!reply.allow.empty()) response.set(http::field::allow, reply.allow);
        // The bytes stay where they are (a cached file is shared, not
        // copied) until the write has ended.
        ownedBody = std::move(reply.body);
        sharedBody = std::move(reply.file);
        const std::string_view bytes = sharedBody ? std::string_view(*sharedBody) : std::string_view(ownedBody);
        response.body() = reply.headOnly ? http::span_body<const char>::value_type{}
                                         : http::span_body<const char>::value_type{bytes.data(), bytes.size()};
        response.keep_alive(keepAlive);
        response.prepare_payload();
        if (reply.headOnly) response.content_length(bytes.size());
        // A large file to a slow phone takes longer than a header may: the
        // bound grows with the size, so a reader still has to keep up.
        stream.expires_after(worker.settings.headerTimeout + std::chrono::seconds(bytes.size() / (32 * 1024)));
        http::async_write(stream, response,
                          [self = shared_from_this(), keepAlive, linger](beast::error_code ec, std::size_t) {
                              if (self->state != State::Writing) return;
                              // An uncached file's bytes are not held by an
                              // idle connection.
                              self->sharedBody.reset();
                              if (ec) return self->Close();
                              if (keepAlive) return self->AwaitNextRequest();
                              if (linger) return self->Linger();
                              self->Close();
                          });
    }

    // After a refusal the client may still be sending what we will not
    // read; closing with unread bytes would reset the connection and could
    // discard the reply before the client reads it. So: stop sending, read
    // and drop a bounded amount, then close.
    void Linger() {
        state = State::Lingering;
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream.expires_after(
            std::min<std::chrono::milliseconds>(worker.settings.headerTimeout, std::chrono::milliseconds(2000)));
        DropInput();
    }
    void DropInput() {
        buffer.clear();
        stream.async_read_some(buffer.prepare(4096), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
            if (self->state != State::Lingering) return;
            self->droppedBytes += n;
            if (ec || self->droppedBytes > 1024 * 1024) return self->Close();
            self->DropInput();
        });
    }

    Worker& worker;
    beast::tcp_stream stream;
    // Bounded: a header and a body at their limits fit, a flood of
    // pipelined bytes does not.
    beast::flat_buffer buffer{64 * 1024};
    std::string address;
    std::optional<http::request_parser<http::string_body>> parser;
    http::response<http::empty_body> continueReply;
    http::response<http::span_body<const char>> response;
    std::string ownedBody;
    std::shared_ptr<const std::string> sharedBody;
    State state = State::Header;
    std::size_t droppedBytes = 0;
};

int Worker::BeginStop() {
    stopping = true;
    std::vector<std::shared_ptr<Session>> live;
    for (auto& [raw, weak] : sessions)
        if (auto session = weak.lock()) live.push_back(std::move(session));
    int inFlight = 0;
    for (const auto& session : live) {
        if (session->WaitsForRequest()) session->Close();
        else ++inFlight;
    }
    guard.reset();
    stopTimer.expires_after(settings.stopBound);
    stopTimer.async_wait([this](beast::error_code ec) {
        if (ec) return;
        std::vector<std::shared_ptr<Session>> left;
        for (auto& [raw, weak] : sessions)
            if (auto session = weak.lock()) left.push_back(std::move(session));
        for (const auto& session : left) session->Close();
    });
    if (inFlight == 0 && live.empty()) stopTimer.cancel();
    return inFlight;
}

void Worker::SessionEnded(Session* session) {
    sessions.erase(session);
    if (!ended && stopping && sessions.empty()) stopTimer.cancel();
}

}  // namespace

struct HttpServer::Impl {
    HttpServerSettings settings;
    std::vector<std::unique_ptr<Worker>> workers;
    std::optional<tcp::acceptor> acceptor;  // on the first worker's context
    std::optional<asio::steady_timer> acceptRetry;
    AccessLog log;
    std::size_t nextWorker = 0;
    std::uint16_t port = 0;
    bool running = false;

    void Accept() {
        Worker& target = *workers[nextWorker];
        nextWorker = (nextWorker + 1) % workers.size();
        acceptor->async_accept(target.context, [this, &target](beast::error_code ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
            if (ec) {
                // Out of descriptors, most likely: let connections end before trying again.
                if (log) log(fmt::format("accept failed: {}", ec.message()));
                acceptRetry->expires_after(std::chrono::milliseconds(100));
                acceptRetry->async_wait([this](beast::error_code waited) {
                    if (!waited) Accept();
                });
                return;
            }
            asio::post(target.context, [&target, socket = std::move(socket)]() mutable {
                if (target.stopping) return;
                beast::error_code error;
                const tcp::endpoint peer = socket.remote_endpoint(error);
                if (error) return;
                socket.set_option(tcp::no_delay(true), error);
                std::make_shared<Session>(target, std::move(socket), peer.address().to_string())->Start();
            });
            Accept();
        });
    }
};

HttpServer::HttpServer(HttpServerSettings settings, std::vector<std::unique_ptr<BackendApi>> apis,
                       std::function<std::int64_t()> nowSec, AccessLog log)
    : impl(std::make_unique<Impl>()) {
    impl->settings = std::move(settings);
    impl->log = log;
    for (auto& api : apis)
        impl->workers.push_back(std::make_unique<Worker>(impl->settings, std::move(api), nowSec, log));
}

HttpServer::~HttpServer() {
    if (impl->running) Stop();
}

void HttpServer::Start() {
    if (impl->workers.empty()) throw BindError("no I/O thread to serve connections");
    beast::error_code ec;
    const asio::ip::address address = asio::ip::make_address(impl->settings.address, ec);
    if (ec) throw BindError(fmt::format("\"{}\" is not an IP address", impl->settings.address));
    const tcp::endpoint endpoint{address, impl->settings.port};
    Worker& first = *impl->workers.front();
    impl->acceptor.emplace(first.context);
    impl->acceptRetry.emplace(first.context);
    tcp::acceptor& acceptor = *impl->acceptor;
    const auto fail = [&](const char* what) {
        throw BindError(fmt::format("cannot listen on {}:{}: {} ({})", impl->settings.address, impl->settings.port,
                                    ec.message(), what));
    };
    if (acceptor.open(endpoint.protocol(), ec)) fail("open");
    if (acceptor.set_option(tcp::acceptor::reuse_address(true), ec)) fail("reuse address");
    if (acceptor.bind(endpoint, ec)) fail("bind");
    if (acceptor.listen(asio::socket_base::max_listen_connections, ec)) fail("listen");
    impl->port = acceptor.local_endpoint().port();
    impl->Accept();
    for (auto& worker : impl->workers) {
        worker->guard.emplace(asio::make_work_guard(worker->context));
        worker->thread = std::thread([w = worker.get(), log = impl->log] {
            for (;;) {
                try {
                    w->context.run();
                    break;
                } catch (const std::exception& e) {
                    // A handler let an exception out (the request path never
                    // does): this thread goes on serving the others.
                    if (log) log(fmt::format("I/O thread: {}", e.what()));
                }
            }
            w->ended = true;
        });
    }
    impl->running = true;
}

std::uint16_t HttpServer::Port() const { return impl->port; }

void HttpServer::Stop(const std::function<void(int requestsInFlight)>& stopping) {
    if (!impl->running) return;
    impl->running = false;
    std::vector<std::future<int>> begun;
    for (std::size_t i = 0; i < impl->workers.size(); ++i) {
        auto promise = std::make_shared<std::promise<int>>();
        begun.push_back(promise->get_future());
        Worker& worker = *impl->workers[i];
        asio::post(worker.context, [this, i, &worker, promise] {
            if (i == 0) {
                beast::error_code ignored;
                impl->acceptor->close(ignored);
                impl->acceptRetry->cancel();
            }
            promise->set_value(worker.BeginStop());
        });
    }
    int inFlight = 0;
    for (auto& future : begun) inFlight += future.get();
    if (stopping) stopping(inFlight);
    for (auto& worker : impl->workers)
        if (worker->thread.joinable()) worker->thread.join();
}

}  // namespace sky::server
