// A small local web server for the workbench: files at one secret address,
// and a WebSocket beside them. Every request must name the server's token as
// the first part of its path (http://127.0.0.1:PORT/TOKEN/...); others are
// refused. A WebSocket request must also come from a page of this server
// (its Origin is the address it was sent to). Runs on the io_context it is
// given, in that context's thread.
#pragma once

#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace workbench {

// What a GET gives: the content type and the body.
struct Reply {
    std::string type, body;
};

class WebServer {
public:
    using Client = uint64_t;
    // Listens on address:port (port 0: any free port). Throws std::runtime_error naming the fault.
    WebServer(boost::asio::io_context& io, const std::string& address, unsigned short port, std::string token);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // The address to give a person: http://ADDRESS:PORT/TOKEN/
    std::string url() const;
    unsigned short port() const;
    const std::string& token() const;

    // A file at /TOKEN/NAME ("" for the page at /TOKEN/).
    void add_file(const std::string& name, Reply r);
    // Names no file has: a reply, or nothing for "not found".
    std::function<std::optional<Reply>(const std::string& name)> on_get;
    // The WebSocket at /TOKEN/ws.
    std::function<void(Client)> on_open;
    std::function<void(Client, const std::string& text)> on_text;
    std::function<void(Client)> on_close;
    void send(Client c, std::string data, bool binary);
    void broadcast(std::string data, bool binary);
    size_t clients() const;
    // Bytes handed to the WebSocket clients so far.
    uint64_t bytes_sent() const;

    // 128 random bits as hex, for a token.
    static std::string new_token();

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace workbench
