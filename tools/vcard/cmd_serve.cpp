// vcard serve [--listen ADDR:PORT] [DIR...]: the workbench page for the cards
// at DIR... (the default card when none is named), until Ctrl-C.
#include "cmd_serve.h"

#include <signal.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/signal_set.hpp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/host/card_dir.h"
#include "platform/host/host_main.h"
#include "program_help.h"
#include "workbench/bench.h"
#include "workbench/page.h"
#include "workbench/web_server.h"

namespace {

// readlink writes no terminating zero, so the string is built from the returned length.
// /opt/kit/bin/vcard gives /opt/kit/bin, and a failed read falls back to the current folder.
std::string own_folder() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string p(buf, size_t(n));
    return p.substr(0, p.rfind('/'));
}

}  // namespace

// Reads the options, fills in a default card, then builds the server and the bench on one
// io_context and blocks in io.run() until a signal stops it. Bad arguments throw before any of
// these objects exists.
int vcard_serve(const std::vector<std::string>& a) {
    std::string address = "127.0.0.1";
    unsigned port = 0;
    workbench::BenchOptions o;
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i] == "--listen") {
            if (i + 1 >= a.size()) throw std::invalid_argument("--listen takes ADDRESS:PORT");
            std::string at = a[++i];
            auto colon = at.rfind(':');
            char* end = nullptr;
            // The last colon separates the port, so the colons of an IPv6 address stay in the
            // address. Without a colon the port becomes 70000, which lies above 65535 and is
            // refused like any other port out of range.
            unsigned long p = colon == std::string::npos ? 70000 : strtoul(at.c_str() + colon + 1, &end, 10);
            if (colon == std::string::npos || colon == 0 || !end || *end || p > 65535 || colon + 1 == at.size())
                throw std::invalid_argument("--listen takes ADDRESS:PORT (127.0.0.1:8080; port 0 for any), not " + at);
            address = at.substr(0, colon);
            // "[::1]:8080" leaves "[::1]" as the address, and the brackets must go because
            // make_address takes the bare "::1".
            if (address.size() > 2 && address.front() == '[' && address.back() == ']') address = address.substr(1, address.size() - 2);
            port = unsigned(p);
        } else {
            o.cards.push_back(a[i]);
        }
    }
    boost::system::error_code bad;
    // The parsed address is dropped: the call only checks the text, so that a host name such as
    // localhost is refused with a clear message.
    boost::asio::ip::make_address(address, bad);
    if (bad) throw std::invalid_argument("--listen takes an IP address (127.0.0.1, ::1), not " + address);
    if (o.cards.empty()) {
        const char* card = getenv("VORN_CARD");
        const char* home = getenv("HOME");
        // A VORN_CARD that is set but empty counts as not set. The default is then .vorn/card
        // under HOME, or under the current folder without HOME.
        o.cards.push_back(card && *card ? card : std::string(home ? home : ".") + "/.vorn/card");
    }
    o.program_dir = own_folder();
    for (size_t i = 0; i < PROGRAM_HELP_COUNT; i++) o.programs.push_back(PROGRAM_HELP[i].name);

    // The context is declared before the server, the bench and the signal set that use it, so it
    // is destroyed after them.
    boost::asio::io_context io;
    workbench::WebServer web(io, address, static_cast<unsigned short>(port), workbench::WebServer::new_token());
    workbench::add_page_files(web);
    workbench::Bench bench(io, web, o);
    boost::asio::signal_set stop(io, SIGINT, SIGTERM);
    stop.async_wait([&](const boost::system::error_code&, int) { io.stop(); });
    // A browser that closes its connection during a write would otherwise end the whole process by
    // SIGPIPE. Ignored, it becomes an ordinary write error.
    signal(SIGPIPE, SIG_IGN);
    printf("vcard serve: the workbench is at %s\n", web.url().c_str());
    if (std::string pc = bench.pc_folder(); !pc.empty())
        printf("vcard serve: a PC program started elsewhere joins the PC panel's lines with VORN_LIVE=%s "
               "VORN_COM1=web\n", pc.c_str());
    // io.run() blocks until the end, so without the flush the address would stay in the buffer
    // when stdout is a pipe or a file.
    fflush(stdout);
    io.run();
    return 0;
}
