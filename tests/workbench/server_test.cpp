// The workbench's web server and bench, spoken to as a browser would: HTTP
// and WebSocket requests over TCP (Boost.Beast's client side).
#include <gtest/gtest.h>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <thread>

#include "kit_test.h"
#include "workbench/bench.h"
#include "workbench/page.h"
#include "workbench/web_server.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using workbench::WebServer;

namespace {

// A server on a free port of 127.0.0.1, run in a thread of its own.
struct Served {
    // Port 0 lets the system choose a free port, which web.port() then tells. The page files and
    // the callback are set before the thread starts, so they are not changed while requests are
    // being served. The callback answers in the server's thread, with false for a text message.
    Served() : web(io, "127.0.0.1", 0, WebServer::new_token()) {
        workbench::add_page_files(web);
        web.on_text = [this](WebServer::Client c, const std::string& t) { web.send(c, "heard " + t, false); };
        thread = std::thread([this] { io.run(); });
    }
    // The thread must be out of io.run() before web and io are destroyed, and destroying a
    // std::thread that is still joinable would end the test program.
    ~Served() {
        io.stop();
        thread.join();
    }
    // Declared first because work and web are built on it; members are destroyed in reverse order,
    // so it also outlives them.
    net::io_context io;
    // Keeps io.run() from returning at a moment when the server has nothing pending.
    net::executor_work_guard<net::io_context::executor_type> work{io.get_executor()};
    WebServer web;
    std::thread thread;
    std::string host() const { return "127.0.0.1:" + std::to_string(web.port()); }
};

// Sends one HTTP/1.1 GET on a connection of its own and waits for the whole answer. A status such
// as 403 comes back as a normal response, while a failure to connect or read throws.
http::response<http::string_body> get(const Served& s, const std::string& target) {
    net::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), s.web.port()));
    http::request<http::empty_body> req(http::verb::get, target, 11);
    req.set(http::field::host, s.host());
    http::write(stream, req);
    beast::flat_buffer buf;
    http::response<http::string_body> res;
    http::read(stream, buf, res);
    return res;
}

// A WebSocket handshake with the Origin given; the error, if it was refused.
beast::error_code open_socket(const Served& s, const std::string& target, const std::string& origin,
                              websocket::stream<tcp::socket>& ws) {
    // A failed TCP connect throws here, so the error code returned below speaks of the handshake
    // alone.
    ws.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), s.web.port()));
    // Beast's client sends no Origin by itself, so an empty string here means a request without
    // that header. The decorator has to be in place before the handshake, which is when it is
    // applied.
    ws.set_option(websocket::stream_base::decorator([origin](websocket::request_type& r) {
        if (!origin.empty()) r.set(http::field::origin, origin);
    }));
    beast::error_code ec;
    ws.handshake(s.host(), target, ec);
    return ec;
}

TEST(WebServer, EveryRequestNeedsTheToken) {
    Served s;
    std::string t = s.web.token();
    // The last digit is replaced by one that is sure to differ: a final 0 becomes 1, anything else
    // becomes 0.
    std::string near = t.substr(0, 31) + (t.back() == '0' ? '1' : '0');  // the token but its last digit
    EXPECT_EQ(t.size(), 32u);
    EXPECT_NE(t, WebServer::new_token());
    EXPECT_EQ(s.web.url(), "http://127.0.0.1:" + std::to_string(s.web.port()) + "/" + t + "/");
    // The token must be the first part of the path and be followed by a slash; a query after it
    // makes no difference. An unknown name gives 404 just when the token is right, and without it
    // the answer is 403 whether or not the file exists.
    struct Case {
        std::string target;
        unsigned status;
    } cases[] = {
        {"/", 403}, {"/app.js", 403}, {"/" + t, 403}, {"/" + near + "/", 403},
        {"/x/" + t + "/", 403}, {"/" + t + "/", 200}, {"/" + t + "/?from=a", 200}, {"/" + t + "/app.js", 200},
        {"/" + t + "/app.css", 200}, {"/" + t + "/nothing", 404},
    };
    for (auto& c : cases) {
        auto res = get(s, c.target);
        EXPECT_EQ(res.result_int(), c.status) << c.target;
        if (c.status == 403) EXPECT_EQ(res.body().find("<html"), std::string::npos) << "nothing of the page";
    }
    auto page = get(s, "/" + t + "/");
    EXPECT_NE(page.body().find("<title>Vorn workbench</title>"), std::string::npos);
    EXPECT_EQ(page[http::field::content_type], "text/html; charset=utf-8");
    EXPECT_EQ(page["Referrer-Policy"], "no-referrer");
}

TEST(WebServer, TheSocketTakesOnlyItsOwnPages) {
    Served s;
    std::string ws_path = "/" + s.web.token() + "/ws";
    // The Origin must equal the server's own address in full. The fourth case starts with the
    // right origin, so comparing the beginning alone would wrongly let it in. The last two have
    // the right Origin but a wrong or absent token, which shows that both are needed.
    struct Case {
        std::string target, origin;
        bool opens;
    } cases[] = {
        {ws_path, "http://" + s.host(), true},
        {ws_path, "", false},
        {ws_path, "http://evil.example", false},
        {ws_path, "http://" + s.host() + ".evil.example", false},
        {"/" + std::string(32, 'a') + "/ws", "http://" + s.host(), false},
        {"/ws", "http://" + s.host(), false},
    };
    for (auto& c : cases) {
        net::io_context io;
        websocket::stream<tcp::socket> ws(io);
        auto ec = open_socket(s, c.target, c.origin, ws);
        EXPECT_EQ(!ec, c.opens) << c.target << " from " << c.origin << ": " << ec.message();
        // A refused handshake leaves no WebSocket to talk over, so the exchange below is for the
        // accepted case.
        if (ec) continue;
        ws.write(net::buffer(std::string("hello")));
        beast::flat_buffer buf;
        ws.read(buf);
        // Waiting for this answer also makes sure that the server knows the client before the
        // broadcast is posted.
        EXPECT_EQ(beast::buffers_to_string(buf.data()), "heard hello");
        // A broadcast reaches it too.
        net::post(s.io, [&] { s.web.broadcast("to all", true); });
        // A read appends to the buffer, so without this the next text would be "heard helloto
        // all".
        buf.consume(buf.size());
        ws.read(buf);
        EXPECT_TRUE(ws.got_binary());
        EXPECT_EQ(beast::buffers_to_string(buf.data()), "to all");
    }
}

TEST(WebServer, AnAddressItCannotTakeIsSaid) {
    net::io_context io;
    // The address is parsed in the constructor, so the error comes although io is never run.
    EXPECT_THROW(WebServer(io, "not-an-address", 0, "t"), std::runtime_error);
    // Holds its port for the rest of the test, so that the second server finds it taken.
    WebServer first(io, "127.0.0.1", 0, "t");
    try {
        WebServer second(io, "127.0.0.1", first.port(), "t");
        ADD_FAILURE() << "two servers on one port";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot listen on 127.0.0.1:" + std::to_string(first.port())),
                  std::string::npos)
            << e.what();
    }
}

TEST(Bench, TheLcdMessageCarriesTheRowsAsked) {
    platform::LcdFrame f;
    f.width = 4, f.height = 3;
    // Three rows of four pixels. The middle row has values above 0x7F and zeros, which would show
    // up a sign extension or a copy that stops at a zero byte.
    f.pixels = {0, 1, 2, 3, 0x81, 0x82, 0, 0, 3, 3, 3, 3};
    f.inverted = true;
    f.backlight = 100;
    f.cursor_x = 1, f.cursor_y = 2, f.cursor_w = 2;
    f.time_ns = 2'500'000'000;
    // For card 5, rows from 1, two of them: 2 rows of 4 pixels make the 8 bytes after the header.
    std::string m = workbench::lcd_message(5, f, 1, 2);
    ASSERT_EQ(m.size(), workbench::LCD_HEADER + 8);
    // Reads a little-endian 16-bit field. The casts to uint8_t matter where char is signed: a byte
    // such as 0x81 would otherwise widen to a negative number and spoil the upper bits.
    auto u16 = [&](size_t at) { return unsigned(uint8_t(m[at])) | unsigned(uint8_t(m[at + 1])) << 8; };
    EXPECT_EQ(m[0], 1);
    EXPECT_EQ(m[1], 5);
    EXPECT_EQ(u16(2), 4u);
    EXPECT_EQ(u16(4), 3u);
    EXPECT_EQ(u16(6), 1u);
    EXPECT_EQ(u16(8), 2u);
    EXPECT_EQ(m[10], 1);
    // The palette starts at byte 12 with three bytes a shade, red first and blue last.
    for (int s = 0; s < platform::shade::COUNT; s++) {
        EXPECT_EQ(uint8_t(m[12 + 3 * s]), platform::LCD_PALETTE[s].r);
        EXPECT_EQ(uint8_t(m[14 + 3 * s]), platform::LCD_PALETTE[s].b);
    }
    EXPECT_EQ(u16(30), 1u);
    EXPECT_EQ(u16(32), 2u);
    EXPECT_EQ(u16(34), 2u);
    // The time is sent in milliseconds as 32 bits, low half first: 2'500'000'000 ns becomes 2500.
    EXPECT_EQ(u16(36) | u16(38) << 16, 2500u);
    // The length 8 is needed because the text contains zeros; without it the string would end
    // after \x82.
    EXPECT_EQ(m.substr(40), std::string("\x81\x82\0\0\3\3\3\3", 8));
    // A dimmed backlight darkens the panel's off shade only.
    f.backlight = 0;
    // Asking for no rows is allowed, and the header still carries the palette. Byte 12 is the red
    // of shade 0, cut to a third at backlight 0; byte 15 is the red of shade 1, which stays as it
    // was.
    m = workbench::lcd_message(0, f, 0, 0);
    EXPECT_EQ(uint8_t(m[12]), platform::LCD_PALETTE[0].r / 3);
    EXPECT_EQ(uint8_t(m[15]), platform::LCD_PALETTE[1].r);
}

TEST(Bench, RequestsItCannotDoAreSaid) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir}).code, 0);
    std::string plain = dir + "/../notes.txt";
    kit_test::write_file(plain, "not a program\n");
    net::io_context io;
    WebServer web(io, "127.0.0.1", 0, "t");
    // A request is a card number, a command and its arguments, separated by tabs. With one card
    // folder given, 0 is that card and 1 is the PC. io is not run in this test, so each answer or
    // exception comes straight from the call to request().
    workbench::Bench bench(io, web, {{dir}, kit_test::bin_dir(), {"gfxdemo"}});
    struct Case {
        std::string request, said;
    } cases[] = {
        {"9\tstop", "no card 9"},
        {"x\tstop", "no card x"},
        {"0", "CARD<tab>COMMAND expected"},
        {"0\tfly", "the page asked for fly, which this server does not know"},
        {"0\trun\tnosuch", "no kit program nosuch (a program of your own is named by its path)"},
        {"0\trun\t" + plain, "no program at " + plain},
        {"0\trun\t", "run what?"},
        {"0\tinput\tadc.1=ramp", "adc.1: ramp takes FROM TO TIME [repeat], as in 'ramp 0 65535 2s'"},
        {"0\tinput\tvolts", "expected adc.N=SCRIPT or temp=SCRIPT, not volts"},
        {"0\tkeys\t{nokey}", ""},
        {"0\tpace\tfast", "VORN_PACE is real, virtual or a factor of the card's speed (4, 0.25), not fast"},
        {"0\tpause", "no program is running on the card at " + dir},
        {"0\tinput\tadc.1=5", "no program is running on the card at " + dir},
        {"1\treset", "no program is running on the PC"},
        {"0\trecord-end", "not recording"},
        {"1\trecord", "a PC has no LCD to record"},
    };
    for (auto& c : cases) {
        try {
            bench.request(c.request);
            // Reached when nothing was thrown. It records a failure without leaving the loop, so
            // the remaining cases are still tried.
            ADD_FAILURE() << c.request << " was done";
        } catch (const std::exception& e) {
            // An empty text means that the request must be refused but its wording is left open,
            // as for {nokey}.
            if (!c.said.empty()) EXPECT_EQ(e.what(), c.said) << c.request;
        }
    }
    // These two need no running program, so they succeed at rest and return their answer as text.
    EXPECT_EQ(bench.request("0\tpace\t4"), "pace 4 for the next run");
    EXPECT_EQ(bench.request("0\treset"), "the card was reset");  // at rest, as vcard reset does
}

}  // namespace

namespace {

// A line ticked on a panel is a pty for as long as it is ticked, named in the panel's folder,
// so a program started elsewhere joins the pane with VORN_SCU=web (or VORN_COMn=web).
TEST(Bench, ATickedLineIsAPtyNamedInThePanelsFolder) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir, "--model", "QB20"}).code, 0);
    net::io_context io;
    WebServer web(io, "127.0.0.1", 0, "t");
    workbench::Bench bench(io, web, {{dir}, kit_test::bin_dir(), {"gfxdemo"}});
    // rfind with position 0 tests the beginning alone, leaving the rest of the answer open.
    EXPECT_EQ(bench.request("0\tlines\tSCU").rfind("on the page: SCU", 0), 0u);
    std::string named = kit_test::read_file(dir + "/web.scu");
    ASSERT_FALSE(named.empty());
    // The first line of the file is the path of the pty, without its newline.
    std::string path = named.substr(0, named.find('\n'));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    // A pty's end is a character device, so a plain file with that name would fail here.
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << path;
    EXPECT_EQ(bench.request("0\tlines\tSCU"), bench.request("0\tlines\tSCU"));  // ticked again: the same pty
    EXPECT_EQ(kit_test::read_file(dir + "/web.scu"), named);
    // The list in the request is the whole new choice, so an empty one unticks SCU and its name
    // file is removed.
    EXPECT_EQ(bench.request("0\tlines"), "no line on the page");
    EXPECT_NE(stat((dir + "/web.scu").c_str(), &st), 0) << "unticked, the name goes";
}

// VORN_SCU=web: the line end is the device the panel's folder names, and nothing else.
TEST(WebLines, AProgramJoinsThePaneTheFolderNames) {
    // Two ptys joined back to back: pullfile opens end a as its COM1, and xferhost reaches end b
    // through the name in the card's folder.
    kit_test::PtyPair pty;
    ASSERT_TRUE(pty.ready()) << "socat made no pty pair";
    std::string card = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", card, "--model", "3T50"}).code, 0);
    std::string drive = kit_test::temp_dir("cdrive"), got = kit_test::temp_dir("got");
    kit_test::write_file(drive + "/A.TXT", "across the pane's line\n");
    char real[PATH_MAX];
    // Resolves links, so that the folder holds the name of the device itself.
    ASSERT_NE(realpath(pty.b.c_str(), real), nullptr);
    kit_test::write_file(card + "/web.scu", std::string(real) + "\n");
    // Started first and left running in the background, so that it can answer when pullfile calls.
    kit_test::Background host("xferhost", {"115200"},
                              {{"VORN_CARD", card}, {"VORN_DRIVE_C", drive}, {"VORN_SCU", "web"}, {"VORN_BUDGET", "60"}});
    // The program takes a DOS path, so the host folder is put behind C: and its slashes are turned
    // round.
    std::string local = "C:" + got + "/a.txt";
    for (auto& c : local)
        if (c == '/') c = '\\';
    auto r = kit_test::run_exe("pullfile", {"A.TXT", local, "3F8", "115200", "Q"}, {{"VORN_COM1", "tty:" + pty.a}, {"VORN_BUDGET", "30"}});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(kit_test::read_file(got + "/a.txt"), "across the pane's line\n");
    EXPECT_EQ(host.wait(10), 2);

    // No pane named, or a name that is no device: refused before the run, naming the variable.
    for (std::string named : {std::string(), std::string("/etc/passwd\n"), std::string("../card.state\n")}) {
        // A new card for each name, so that a web.scu from an earlier round cannot affect the
        // result.
        std::string other = kit_test::temp_dir("card") + "/c";
        ASSERT_EQ(kit_test::run_exe("vcard", {"make", other, "--model", "3T50"}).code, 0);
        // For the empty string no file is written, which makes the case of a folder with no pane.
        // The other two name things that are not terminal devices.
        if (!named.empty()) kit_test::write_file(other + "/web.scu", named);
        auto bad = kit_test::run_exe("xferhost", {"115200"}, {{"VORN_CARD", other}, {"VORN_SCU", "web"}});
        EXPECT_EQ(bad.code, 122) << named;
        EXPECT_NE(bad.err.find("VORN_SCU=web: no workbench page holds a SCU pane for " + other), std::string::npos)
            << bad.err;
    }
    // A PC program runs without a card folder, so the message says "for this run" where the one
    // above names the folder.
    auto pc = kit_test::run_exe("tinyterm", {"COM1", "9600", "x"}, {{"VORN_COM1", "web"}});
    EXPECT_EQ(pc.code, 122);
    EXPECT_NE(pc.err.find("VORN_COM1=web: no workbench page holds a COM1 pane for this run"), std::string::npos) << pc.err;
}

// The three cases are a missing value, a value with no colon, and a port above 65535. Bad
// arguments exit with 1 and the exact text is compared.
TEST(VcardServe, BadArgumentsAreSaid) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;
    } cases[] = {
        {{"serve", "--listen"}, 1, "vcard: --listen takes ADDRESS:PORT\n"},
        {{"serve", "--listen", "8080"}, 1,
         "vcard: --listen takes ADDRESS:PORT (127.0.0.1:8080; port 0 for any), not 8080\n"},
        {{"serve", "--listen", "127.0.0.1:99999"}, 1,
         "vcard: --listen takes ADDRESS:PORT (127.0.0.1:8080; port 0 for any), not 127.0.0.1:99999\n"},
    };
    for (auto& c : cases) {
        auto r = kit_test::run_exe("vcard", c.args);
        EXPECT_EQ(r.code, c.code) << c.args.back();
        EXPECT_EQ(r.err, c.err) << c.args.back();
    }
    // The folder was not made. With a good address the command gets as far as the folder and exits
    // with 122, naming it.
    std::string dir = kit_test::temp_dir("serve") + "/none";
    auto r = kit_test::run_exe("vcard", {"serve", "--listen", "127.0.0.1:0", dir});
    EXPECT_EQ(r.code, 122);
    EXPECT_NE(r.err.find(dir), std::string::npos) << r.err;
    // The same missing folder with a host name exits with 1 instead, so the address is checked
    // before the folder.
    auto host = kit_test::run_exe("vcard", {"serve", "--listen", "localhost:0", dir});
    EXPECT_EQ(host.code, 1);
    EXPECT_EQ(host.err, "vcard: --listen takes an IP address (127.0.0.1, ::1), not localhost\n");
}

}  // namespace
