// Control of a running program: the run control's commands, the live channel
// that carries them (and answers a sender), vcard and the terminal's escape.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <thread>

#include "kit_test.h"
#include "on_terminal.h"
#include "platform/card/card_firmware.h"
#include "platform/host/live_channel.h"
#include "platform/host/live_run.h"
#include "platform/host/run_control.h"

using namespace platform;

namespace {

// Tries the control of a run at each distance from the machine: commands given straight to a
// RunControl, lines sent through the card's socket to a LivePublisher, vcard acting on a
// background program, and escape keys typed on a terminal. A stop ends a run with 143 and a reset
// with 0, whichever way it came. The tests that use other processes first wait for a socket or for
// some output, since a command sent too early would find no program.
bool exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

bool wait_for(const std::string& path, int seconds) {
    for (int i = 0; i < seconds * 100; i++) {
        if (exists(path)) return true;
        usleep(10000);
    }
    return false;
}

// Reads the whole file again at each look, because a background program is still adding to it.
bool wait_for_text(const std::string& file, const std::string& text, int seconds) {
    for (int i = 0; i < seconds * 100; i++) {
        if (kit_test::read_file(file).find(text) != std::string::npos) return true;
        usleep(10000);
    }
    return false;
}

TEST(RunControl, CommandsAndWhatTheyRefuse) {
    kit_test::TestMachine m("QB10");
    RunControl c(*m, "t");
    // Making a control also makes it the current one; no separate call registers it.
    EXPECT_EQ(RunControl::current(), &c);
    EXPECT_EQ(c.command("pause"), "paused");
    EXPECT_TRUE(c.paused());
    EXPECT_EQ(c.command("pause-go"), "going on");
    EXPECT_FALSE(c.paused());
    EXPECT_EQ(c.command("pace 4"), "pace 4");
    // A factor ties the clock to real time as well as setting the speed, and "virtual" below
    // unties it again.
    EXPECT_DOUBLE_EQ(m->clock().pace_factor(), 4.0);
    EXPECT_TRUE(m->clock().real_time());
    EXPECT_EQ(c.command("pace virtual"), "pace virtual");
    EXPECT_FALSE(m->clock().real_time());
    std::string png = kit_test::temp_dir("ctl") + "/a.png";
    EXPECT_EQ(c.command("png " + png), "saved the LCD as " + png);
    // The first byte of a PNG signature is 89h, so the letters are at positions 1 to 3.
    EXPECT_EQ(kit_test::read_file(png).substr(1, 3), "PNG");
    // In turn: no factor, an unknown factor, no file name, a folder that does not exist, a word
    // too many, and an unknown command.
    for (const char* bad : {"pace", "pace fast", "png", "png /no/such/folder/x.png", "stop now", "jump"})
        EXPECT_THROW(c.command(bad), std::invalid_argument) << bad;
    // The text screen: the characters, their attributes, the cursor.
    m->video().teletype('A');
    m->video().teletype('b');
    std::string screen = c.command("screen");
    // The 7 is "screen " with its space. Then come 2000 characters, 2000 attributes, and two bytes
    // for the cursor, 4009 in all.
    ASSERT_EQ(screen.size(), 7u + 2 * 80 * 25 + 2);
    EXPECT_EQ(screen.substr(0, 9), "screen Ab");
    // The attributes start after the 2000 characters; 07h is the usual light grey on black.
    EXPECT_EQ(screen[7 + 2000], char(0x07));
    EXPECT_EQ(screen[7 + 4000], 0);  // row
    EXPECT_EQ(screen[7 + 4001], 2);  // column
    EXPECT_TRUE(RunControl::is_command("png x"));
    EXPECT_FALSE(RunControl::is_command("adc.1=5"));
    c.run_ended();
    EXPECT_THROW(c.command("stop"), std::invalid_argument);  // nothing left to end

    kit_test::TestMachine pc("PC");
    RunControl pcc(*pc, "t");
    EXPECT_THROW(pcc.command("png " + png), std::invalid_argument);  // a PC has no LCD
}

// A stop or a reset ends the run as the host's signal and the card's restart do.
TEST(RunControl, StopAndResetEndTheRun) {
    kit_test::TestMachine m("QB10");
    // The machine takes ownership of the control, so the reference is good only as long as m
    // lives.
    auto& c = m->add_device(std::make_unique<RunControl>(*m, "t"));
    // The program never returns by itself, so run() can come back only because idle() broke it
    // off.
    auto spin = [&] {
        for (;;) m->idle();
    };
    // Given before the run starts: the request is kept and takes effect once the program idles.
    c.command("stop");
    auto r = m.run(spin);
    // 143 is 128 + 15, the shell's code for an end by SIGTERM.
    EXPECT_EQ(r.exit_code, 143);
    EXPECT_EQ(r.stopped, "stopped from the host");
    // The same machine runs again. The exit code of 0 also shows that the earlier stop was used up
    // and does not end this run.
    c.command("reset");
    r = m.run(spin);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.restarted);
}

// Paused, virtual time stands while the channel is still heard; a stop ends the pause.
TEST(RunControl, APauseHoldsVirtualTime) {
    kit_test::TestMachine m("QB10");
    auto& c = m->add_device(std::make_unique<RunControl>(*m, "t"));
    int looks = 0;
    uint64_t held_at = 0;
    // Called at each look during the pause. The first look notes the virtual time, later ones
    // compare with it, and the fifth asks for the stop. The count of exactly 5 checked at the end
    // shows that no look follows the stop.
    c.while_paused([&] {
        if (++looks == 1) held_at = m->clock().now_ns();
        EXPECT_EQ(m->clock().now_ns(), held_at);
        if (looks == 5) c.command("stop");
    });
    c.command("pause");
    auto r = m.run([&] {
        for (;;) m->idle();
    });
    EXPECT_EQ(r.exit_code, 143);
    EXPECT_EQ(looks, 5);
}

// A card's socket whose queue nobody reads: the sender waits a moment, then says so.
TEST(LiveChannel, AProgramNotReadingItsInputsIsToldApart) {
    std::string dir = kit_test::temp_dir("card");
    // The test plays the program's part with a bare socket. It does not block, so the reader's
    // loop further down ends when the queue is empty instead of hanging.
    int s = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::string path = dir + "/" + LIVE_SOCKET;
    // Strictly less, because strcpy also writes the closing zero into the fixed array.
    ASSERT_LT(path.size(), sizeof a.sun_path);
    strcpy(a.sun_path, path.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    std::string why;
    int sent = 0;
    while (send_live(dir, "adc.1=5", why, 0)) sent++;
    // How many datagrams fit before the queue is full depends on the system, so only a low bound
    // is checked. The wait of 0 in the loop makes the first one that does not fit fail at once.
    EXPECT_GE(sent, 5);
    EXPECT_EQ(why, "the program on the card at " + dir + " is not reading its inputs");
    // Read again a moment later: the sender that waited gets through.
    std::thread reader([s] {
        // The queue is still full when the send below begins, and stays so for 200 ms. That send
        // gives no wait of its own, so the default one must last longer than this.
        usleep(200000);
        char b[64];
        while (::recv(s, b, sizeof b, 0) > 0) {}
    });
    EXPECT_TRUE(send_live(dir, "adc.1=6", why)) << why;
    // The thread still uses the socket, so it has to finish before the close.
    reader.join();
    ::close(s);
    // The socket's file is still in the folder, but nothing is bound to it any more. The sender
    // must report that as no program, not as a full queue.
    EXPECT_FALSE(send_live(dir, "adc.1=7", why));
    EXPECT_EQ(why, "no program is running on the card at " + dir);
}

// A sender with an address hears what became of its line.
TEST(LiveChannel, ASenderIsAnswered) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir}).code, 0);
    kit_test::TestMachine m("QB10");
    RunControl c(*m, "t");
    LivePublisher pub(*m, dir);
    pub.set_control(&c);
    struct Case {
        std::string line, answer;
    } cases[] = {
        {"adc.99=1", "error: adc.99: the card has 12 A/D channels (adc.0 to adc.11)"},
        {"pause", "ok: paused"},
        {"go", "ok: going on"},
        {"fly", "error: expected KEY=VALUE, not fly"},
        {"png " + dir + "/now.png", "ok: saved the LCD as " + dir + "/now.png"},
    };
    // The order matters: "go" lifts the pause of the case before it. "fly" is no command and has
    // no '=', so it is refused as an input line.
    for (auto& k : cases) {
        std::string answer, why;
        std::thread asker([&] { EXPECT_TRUE(ask_live(dir, k.line, answer, why, 2000)) << why; });
        // ask_live waits for its answer, so it runs on a thread of its own while this loop stands
        // in for the running program. Fifty looks 10 ms apart take about half a second, well
        // within the asker's 2000 ms.
        for (int i = 0; i < 50; i++) {
            pub.take_inputs(m->clock().now_ns());
            usleep(10000);
        }
        asker.join();
        EXPECT_EQ(answer, k.answer) << k.line;
    }
    pub.close();
}

// From vcard: pause holds the program, go lets it on, reset ends even sioecho, stop ends a run.
TEST(LiveChannel, VcardControlsARunningProgram) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir, "--set", "adc=11,22,33"}).code, 0);
    {
        kit_test::Background run("addemo", {}, {{"VORN_CARD", dir}, {"VORN_PACE", "real"}, {"VORN_BUDGET", "60"}});
        ASSERT_TRUE(wait_for(dir + "/live.sock", 10));
        ASSERT_TRUE(wait_for_text(run.out, " 1: 22", 10));
        auto p = kit_test::run_exe("vcard", {"pause", dir});
        EXPECT_EQ(p.code, 0) << p.err;
        EXPECT_EQ(p.out, "card " + dir + ": paused\n");
        // Lets output already on its way reach the file, so that the size taken next is that of a
        // program at rest.
        usleep(200000);
        size_t held = kit_test::read_file(run.out).size();
        usleep(500000);
        EXPECT_EQ(kit_test::read_file(run.out).size(), held) << "nothing runs while paused";
        EXPECT_EQ(kit_test::run_exe("vcard", {"go", dir}).code, 0);
        // Time for new sweeps to be listed, or the size could still equal the held one.
        usleep(500000);
        EXPECT_GT(kit_test::read_file(run.out).size(), held);
        auto pace = kit_test::run_exe("vcard", {"pace", dir, "fast"});
        EXPECT_EQ(pace.code, 122);
        EXPECT_NE(pace.err.find("VORN_PACE is real, virtual or a factor"), std::string::npos) << pace.err;
        EXPECT_EQ(kit_test::run_exe("vcard", {"stop", dir}).code, 0);
        EXPECT_EQ(run.wait(20), 143);
        EXPECT_NE(kit_test::read_file(run.out).find("addemo: stopped from the host"), std::string::npos);
    }
    auto none = kit_test::run_exe("vcard", {"stop", dir});
    EXPECT_EQ(none.code, 122);
    EXPECT_EQ(none.err, "vcard: no program is running on the card at " + dir + "\n");

    std::string q = kit_test::temp_dir("card") + "/q";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", q, "--model", "QB20"}).code, 0);
    kit_test::Background echo("sioecho", {}, {{"VORN_CARD", q}, {"VORN_PACE", "real"}, {"VORN_BUDGET", "60"}});
    ASSERT_TRUE(wait_for(q + "/live.sock", 10));
    auto r = kit_test::run_exe("vcard", {"reset", q});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "card " + q + " reset: the program running on it was ended\n");
    EXPECT_EQ(echo.wait(20), 0);
    EXPECT_NE(kit_test::read_file(echo.out).find("sioecho: the card restarted"), std::string::npos);
    // With the program gone, a reset still succeeds and leaves out the part about a program,
    // whereas a stop in the same state is refused with 122.
    EXPECT_EQ(kit_test::run_exe("vcard", {"reset", q}).out, "card " + q + " reset\n");  // at rest, as before
}

// The escape's commands on a terminal.
TEST(HostEscapeCommands, HelpPausePictureAndReset) {
    std::string card = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", card, "--model", "QB20"}).code, 0);
    std::string here = kit_test::temp_dir("pics");
    char before[4096];
    ASSERT_TRUE(getcwd(before, sizeof before));
    // The child takes over the folder it is started in. The old one is restored right after the
    // start, because the folder belongs to the whole test process and later tests would inherit
    // it.
    ASSERT_EQ(chdir(here.c_str()), 0);  // the picture is saved in the run's folder
    kit_test::OnTerminal t("sioecho", {}, {{"VORN_CARD", card}, {"VORN_VIEW", "off"}});
    ASSERT_EQ(chdir(before), 0);
    ASSERT_TRUE(t.shows("The system must be reset to quit.")) << t.screen();
    EXPECT_EQ(t.err().find("sioecho: Ctrl-] q ends the run; Ctrl-] ? lists the rest\n"), 0u) << t.err();
    // 1Dh is Ctrl-]. The letter after it can stand in the same literal only because it is no hex
    // digit; one from a to f would be read as part of the escape.
    t.type("\x1d?");
    t.type("\x1ds");
    t.type("\x1dp");
    // The same key pauses and goes on, so the second press waits up to about a second for the
    // first to be reported. A timeout is not a failure here; the checks on the messages below
    // catch it.
    for (int i = 0; i < 100 && t.err().find("paused") == std::string::npos; i++) usleep(10000);
    t.type("\x1dp");
    for (int i = 0; i < 100 && t.err().find("going on") == std::string::npos; i++) usleep(10000);
    t.type("\x1dr");
    EXPECT_EQ(t.exit_code(), 0);
    std::string err = t.err();
    EXPECT_NE(err.find(std::string("sioecho: ") + ESCAPE_HELP), std::string::npos) << err;
    EXPECT_NE(err.find("sioecho: saved the LCD as sioecho-lcd-1.png"), std::string::npos) << err;
    EXPECT_NE(err.find("sioecho: paused (Ctrl-] p goes on)"), std::string::npos) << err;
    EXPECT_NE(err.find("sioecho: going on"), std::string::npos) << err;
    EXPECT_NE(err.find("sioecho: the card restarted"), std::string::npos) << err;
    EXPECT_EQ(kit_test::read_file(here + "/sioecho-lcd-1.png").substr(1, 3), "PNG");

    // VORN_QUIET drops the opening hint, but the escape itself still works: q ends the run with
    // the same 143 as a stop.
    kit_test::OnTerminal quiet("sioecho", {}, {{"VORN_CARD", card}, {"VORN_VIEW", "off"}, {"VORN_QUIET", "1"}});
    ASSERT_TRUE(quiet.shows("The system must be reset to quit.")) << quiet.screen();
    quiet.type("\x1dq");
    EXPECT_EQ(quiet.exit_code(), 143);
    EXPECT_EQ(quiet.err().find("Ctrl-] q ends the run"), std::string::npos) << quiet.err();
}

}  // namespace
