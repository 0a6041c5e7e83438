// The live channel of a card folder: a running program publishes its LCD and
// takes new input scripts and keys; vcard watch, input and keys use it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "kit_test.h"
#include "platform/card/analog_inputs.h"
#include "platform/card/card_firmware.h"
#include "platform/host/live_channel.h"

using namespace platform;

namespace {

// Checks the live channel from both of its ends: the machine that publishes its LCD and takes
// lines, and the vcard commands that watch it or send to it. Some tests keep the machine in the
// test process and move virtual time by hand; another starts addemo in the background and must see
// its socket before sending anything. A frame can be read only between the making of a publisher
// and its close.
bool exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// Looks every 10 ms, so 10 seconds are 1000 looks. A timeout gives false and no failure of its
// own, so callers assert on the result.
bool wait_for(const std::string& path, int seconds) {
    for (int i = 0; i < seconds * 100; i++) {
        if (exists(path)) return true;
        usleep(10000);
    }
    return false;
}

TEST(LiveChannel, LinesChangeARunningMachine) {
    kit_test::TestMachine m("QB10");
    apply_live_line(*m, "adc.4=step 1 10ms 2");
    apply_live_line(*m, "temp=0.5V");
    apply_live_line(*m, "keys={alt-f3}");
    auto& in = *m->device<AnalogInputs>();
    uint64_t now = m->clock().now_ns();
    EXPECT_EQ(in.reading(4, now), 1);
    EXPECT_EQ(in.reading(4, now + 10'000'000), 2);  // its time counts from when it came
    // Volts scale to 65535 at 3.75 V: 0.5 / 3.75 * 65535 = 8738.
    EXPECT_EQ(in.temperature(now), 8738);
    m->idle();
    ASSERT_TRUE(m->keyboard().available());
    // The BIOS form of Alt-F3: scan code 6Ah in the high byte, no character in the low one.
    EXPECT_EQ(m->keyboard().take(), 0x6A00);
    for (const char* bad : {"adc.12=1", "adc.1=ramp", "pressure=1", "keys={nokey}", "nothing"})
        EXPECT_THROW(apply_live_line(*m, bad), std::invalid_argument) << bad;
}

TEST(LiveChannel, InputsAndKeysReachARunningProgram) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir, "--set", "adc=11,22,33"}).code, 0);
    auto none = kit_test::run_exe("vcard", {"input", dir, "adc.1=500"});
    EXPECT_EQ(none.code, 122);
    EXPECT_EQ(none.err, "vcard: no program is running on the card at " + dir + "\n");

    kit_test::Background run("addemo", {}, {{"VORN_CARD", dir}, {"VORN_PACE", "real"}, {"VORN_BUDGET", "30"}});
    ASSERT_TRUE(wait_for(dir + "/live.sock", 10));
    struct stat st;
    ASSERT_EQ(::stat((dir + "/live.sock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "only the owner may send to the card";
    auto bad = kit_test::run_exe("vcard", {"input", dir, "adc.1=ramp 0 x 1s"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.err, "vcard: adc.1: 'x' is not a reading (0 to 65535, or volts such as 1.2V)\n");
    EXPECT_EQ(kit_test::run_exe("vcard", {"input", dir, "adc.1=54321"}).code, 0);
    auto watched = kit_test::run_exe("vcard", {"watch", dir, "--once"});
    EXPECT_EQ(watched.code, 0);
    EXPECT_NE(watched.out.find(dir + ": a program is running"), std::string::npos) << watched.out;
    auto png = kit_test::run_exe("vcard", {"png", dir, dir + "/now.png"});  // the lock is the program's
    EXPECT_EQ(png.code, 0) << png.err;
    EXPECT_GT(kit_test::read_file(dir + "/now.png").size(), 100u);
    // Gives addemo time to list the new reading before Ctrl-C ends it; without the wait the search
    // for 54321 could find nothing.
    usleep(300000);
    EXPECT_EQ(kit_test::run_exe("vcard", {"keys", dir, "{ctrl-c}"}).code, 0);
    // 130 is 128 + 2, the shell's code for an end by SIGINT.
    EXPECT_EQ(run.wait(20), 130);  // ended by the Ctrl-C sent to it
    std::string out = kit_test::read_file(run.out);
    size_t old_at = out.find(" 1: 22"), new_at = out.find(" 1: 54321");
    ASSERT_NE(old_at, std::string::npos) << out.substr(0, 400);
    ASSERT_NE(new_at, std::string::npos);
    EXPECT_LT(old_at, new_at);
    EXPECT_EQ(out.find(" 1: 22", new_at), std::string::npos) << "the old reading is gone for good";
    EXPECT_FALSE(exists(dir + "/live.sock"));
    EXPECT_FALSE(exists(dir + "/live.lcd"));
    // The new input lasted for the run only: the card keeps its profile.
    EXPECT_NE(kit_test::run_exe("vcard", {"show", dir}).out.find("11,22,33"), std::string::npos);
}

TEST(LiveChannel, TheLastPublishedFrameIsReadWithoutTheLock) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir}).code, 0);
    EXPECT_FALSE(read_live_frame(dir));
    {
        kit_test::TestMachine m("QB10");
        LivePublisher pub(*m, dir);
        // No publish() has been called yet: making the publisher already puts out a first frame.
        auto f = read_live_frame(dir);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->width, 128);
        // Pixels lie row by row, so with a width of 128 index 130 is row 1, column 2, the dot that
        // put(2, 1) sets below.
        EXPECT_EQ(f->pixels[130], 0);
        m->device<CardFirmware>()->lcd().put(2, 1, Lcd::PLANE1 | Lcd::BLINK);
        m->clock().advance(5'000'000);
        pub.publish(m->clock().now_ns());
        f = read_live_frame(dir);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->pixels[130], Lcd::PLANE1 | Lcd::BLINK);
        EXPECT_EQ(f->time_ns, 5'000'000u);
        // Two Braille characters, each 2 dots wide and 4 high. U+2800 is blank and covers columns
        // 0 and 1; U+2802 has only its left dot in the second row, which is column 2, row 1.
        EXPECT_EQ(kit_test::run_exe("vcard", {"watch", dir, "--once"}).out.substr(0, 6), "\xe2\xa0\x80\xe2\xa0\x82");
        pub.close();
    }
    EXPECT_FALSE(read_live_frame(dir));
    EXPECT_FALSE(LcdFrame::parse({1, 2, 3}));
}

// An unchanged picture is told again now and then, so a watcher names how far the run has got.
TEST(LiveChannel, AnUnchangedPictureIsRetoldWithItsTime) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir}).code, 0);
    kit_test::TestMachine m("QB10");
    LivePublisher pub(*m, dir);
    m->clock().advance(2'000'000'000);
    pub.publish(m->clock().now_ns());
    EXPECT_EQ(read_live_frame(dir)->time_ns, 0u) << "not at every publish";
    // The wait is in real time. The virtual clock stands still between the two publishes, so only
    // the host's time can make the second one write the same picture again.
    usleep(1'100'000);
    pub.publish(m->clock().now_ns());
    EXPECT_EQ(read_live_frame(dir)->time_ns, 2'000'000'000u);
    auto once = kit_test::run_exe("vcard", {"watch", dir, "--once"});
    EXPECT_NE(once.out.find("its LCD as at 2.0 s of virtual time"), std::string::npos) << once.out;
    pub.close();
}

}  // namespace
