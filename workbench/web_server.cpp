#include "workbench/web_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <map>
#include <random>
#include <stdexcept>

namespace workbench {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Compares without stopping at the first difference, so the time taken tells nothing of the token.
bool same_secret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned diff = 0;
    for (size_t i = 0; i < a.size(); i++) diff |= unsigned(uint8_t(a[i]) ^ uint8_t(b[i]));
    return diff == 0;
}

constexpr size_t MAX_MESSAGE = 64 * 1024;

}  // namespace

class WsSession;

struct WebServer::Impl : std::enable_shared_from_this<WebServer::Impl> {
    Impl(net::io_context& io, std::string t) : io(io), acceptor(io), token(std::move(t)) {}
    net::io_context& io;
    tcp::acceptor acceptor;
    std::string token, address;
    unsigned short port = 0;
    std::map<std::string, Reply> files;
    std::map<Client, std::weak_ptr<WsSession>> sessions;
    Client next_client = 1;
    uint64_t sent = 0;
    WebServer* owner = nullptr;
    bool closed = false;
    void accept();
};

class WsSession : public std::enable_shared_from_this<WsSession> {
public:
    WsSession(tcp::socket s, std::shared_ptr<WebServer::Impl> srv) : ws_(std::move(s)), srv_(std::move(srv)) {}

    void run(http::request<http::string_body> req) {
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws_.read_message_max(MAX_MESSAGE);
        ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) { self->accepted(ec); });
    }
    void send(std::shared_ptr<const std::string> data, bool binary) {
        if (!open_) return;
        out_.push_back({std::move(data), binary});
        if (out_.size() == 1) write_next();
    }

private:
    void accepted(beast::error_code ec) {
        if (ec || srv_->closed) return;
        id_ = srv_->next_client++;
        srv_->sessions[id_] = weak_from_this();
        open_ = true;
        if (srv_->owner && srv_->owner->on_open) srv_->owner->on_open(id_);
        read_next();
    }
    void read_next() {
        ws_.async_read(buf_, [self = shared_from_this()](beast::error_code ec, size_t) { self->got(ec); });
    }
    void got(beast::error_code ec) {
        if (ec) {
            closed();
            return;
        }
        std::string text = beast::buffers_to_string(buf_.data());
        buf_.consume(buf_.size());
        if (ws_.got_text() && srv_->owner && srv_->owner->on_text) srv_->owner->on_text(id_, text);
        read_next();
    }
    void write_next() {
        ws_.binary(out_.front().binary);
        ws_.async_write(net::buffer(*out_.front().data), [self = shared_from_this()](beast::error_code ec, size_t n) {
            if (ec) return self->closed();
            self->srv_->sent += n;
            self->out_.pop_front();
            if (!self->out_.empty()) self->write_next();
        });
    }
    void closed() {
        if (!open_) return;
        open_ = false;
        out_.clear();
        srv_->sessions.erase(id_);
        if (srv_->owner && srv_->owner->on_close) srv_->owner->on_close(id_);
    }
    struct Out {
        std::shared_ptr<const std::string> data;
        bool binary;
    };
    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buf_;
    std::deque<Out> out_;
    std::shared_ptr<WebServer::Impl> srv_;
    WebServer::Client id_ = 0;
    bool open_ = false;
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket s, std::shared_ptr<WebServer::Impl> srv) : stream_(std::move(s)), srv_(std::move(srv)) {}
    void run() { read_next(); }

private:
    void read_next() {
        parser_.emplace();
        parser_->body_limit(MAX_MESSAGE);
        stream_.expires_after(std::chrono::seconds(30));
        http::async_read(stream_, buf_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, size_t) { self->got(ec); });
    }
    void got(beast::error_code ec) {
        if (ec) {
            beast::error_code ignored;
            stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            return;
        }
        auto req = parser_->release();
        std::string target(req.target());
        std::string path = target.substr(0, target.find('?'));
        std::string prefix = "/" + srv_->token + "/";
        if (path.size() < prefix.size() || !same_secret(path.substr(0, prefix.size()), prefix))
            return answer(req, http::status::forbidden, "text/plain",
                          "refused: open the address that vcard serve printed, with its token\n");
        std::string name = path.substr(prefix.size());
        if (websocket::is_upgrade(req)) {
            if (name != "ws") return answer(req, http::status::not_found, "text/plain", "not found\n");
            // Only a page of this server may open the socket: its Origin is where the request went.
            std::string origin(req[http::field::origin]), host(req[http::field::host]);
            if (host.empty() || origin != "http://" + host)
                return answer(req, http::status::forbidden, "text/plain", "refused: the request comes from another site\n");
            stream_.expires_never();
            std::make_shared<WsSession>(stream_.release_socket(), srv_)->run(std::move(req));
            return;
        }
        if (req.method() != http::verb::get && req.method() != http::verb::head)
            return answer(req, http::status::method_not_allowed, "text/plain", "only GET\n");
        if (auto f = srv_->files.find(name); f != srv_->files.end())
            return answer(req, http::status::ok, f->second.type, f->second.body);
        if (srv_->owner && srv_->owner->on_get)
            if (auto r = srv_->owner->on_get(name)) return answer(req, http::status::ok, r->type, r->body);
        answer(req, http::status::not_found, "text/plain", "not found\n");
    }
    void answer(const http::request<http::string_body>& req, http::status st, const std::string& type,
                const std::string& body) {
        auto res = std::make_shared<http::response<http::string_body>>(st, req.version());
        res->set(http::field::server, "vcard serve");
        res->set(http::field::content_type, type);
        res->set(http::field::cache_control, "no-store");
        res->set("X-Content-Type-Options", "nosniff");
        res->set("Referrer-Policy", "no-referrer");  // the token stays on the page
        res->keep_alive(req.keep_alive());
        if (req.method() != http::verb::head) res->body() = body;
        res->prepare_payload();
        http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, size_t) {
            if (ec || res->need_eof()) {
                beast::error_code ignored;
                self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                return;
            }
            self->read_next();
        });
    }
    beast::tcp_stream stream_;
    beast::flat_buffer buf_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<WebServer::Impl> srv_;
};

void WebServer::Impl::accept() {
    acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket s) {
        if (self->closed) return;
        if (!ec) std::make_shared<HttpSession>(std::move(s), self)->run();
        self->accept();
    });
}

WebServer::WebServer(net::io_context& io, const std::string& address, unsigned short port, std::string token)
    : impl_(std::make_shared<Impl>(io, std::move(token))) {
    impl_->owner = this;
    beast::error_code ec;
    auto addr = net::ip::make_address(address, ec);
    if (ec) throw std::runtime_error("cannot listen on " + address + ": not an IP address");
    tcp::endpoint at(addr, port);
    impl_->acceptor.open(at.protocol(), ec);
    if (!ec) impl_->acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) impl_->acceptor.bind(at, ec);
    if (!ec) impl_->acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message());
    impl_->address = address;
    impl_->port = impl_->acceptor.local_endpoint().port();
    impl_->accept();
}

WebServer::~WebServer() {
    impl_->owner = nullptr;
    impl_->closed = true;
    beast::error_code ec;
    impl_->acceptor.close(ec);
}

std::string WebServer::url() const {
    std::string host = impl_->address.find(':') != std::string::npos ? "[" + impl_->address + "]" : impl_->address;
    return "http://" + host + ":" + std::to_string(impl_->port) + "/" + impl_->token + "/";
}
unsigned short WebServer::port() const { return impl_->port; }
const std::string& WebServer::token() const { return impl_->token; }
void WebServer::add_file(const std::string& name, Reply r) { impl_->files[name] = std::move(r); }

void WebServer::send(Client c, std::string data, bool binary) {
    auto it = impl_->sessions.find(c);
    if (it == impl_->sessions.end()) return;
    if (auto s = it->second.lock()) s->send(std::make_shared<const std::string>(std::move(data)), binary);
}

void WebServer::broadcast(std::string data, bool binary) {
    auto shared = std::make_shared<const std::string>(std::move(data));
    std::vector<std::shared_ptr<WsSession>> all;
    for (auto& [id, w] : impl_->sessions)
        if (auto s = w.lock()) all.push_back(s);
    for (auto& s : all) s->send(shared, binary);
}

size_t WebServer::clients() const { return impl_->sessions.size(); }
uint64_t WebServer::bytes_sent() const { return impl_->sent; }

std::string WebServer::new_token() {
    std::random_device rd("/dev/urandom");
    std::string t;
    static const char* hex = "0123456789abcdef";
    for (int i = 0; i < 4; i++) {
        uint32_t v = rd();
        for (int j = 0; j < 4; j++) t += hex[(v >> (8 * j + 4)) & 15], t += hex[(v >> (8 * j)) & 15];
    }
    return t;
}

}  // namespace workbench
