// What lasts between runs: the state file, card folders, profiles.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kit_test.h"
#include "platform/card/card_firmware.h"
#include "platform/host/card_dir.h"
#include "platform/common/state.h"

using namespace platform;

namespace {

TEST(StateFile, RoundTripsAndRefusesDamage) {
    State s;
    s.set("a.b", "hello = world");
    s.set_int("n", -7);
    s.set_blob("blob", {0, '\n', 0xFF, 'e', 'n', 'd'});
    auto bytes = s.serialise();
    State t = State::parse(bytes);
    EXPECT_EQ(t.get("a.b"), "hello = world");
    EXPECT_EQ(t.get_int("n", 0), -7);
    EXPECT_EQ(*t.blob("blob"), (std::vector<uint8_t>{0, '\n', 0xFF, 'e', 'n', 'd'}));
    // any flipped byte, and any cut, is refused with a reason
    for (size_t i = 0; i < bytes.size(); i += 3) {
        auto bad = bytes;
        bad[i] ^= 0x01;
        EXPECT_THROW(State::parse(bad), std::exception) << "flip at " << i;
    }
    for (size_t n = 0; n < bytes.size(); n += 5) {
        auto cut = std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n));
        EXPECT_THROW(State::parse(cut), std::exception) << "cut at " << n;
    }
}

TEST(Profiles, EveryModelHasItsDefaultsAndSettingsAreChecked) {
    for (auto& model : Profile::card_models()) {
        Profile p = Profile::of_model(model);
        EXPECT_EQ(p.signature, "VORN" + model);
        EXPECT_EQ(p.cpu == Cpu::V40, model != "QB10") << model;
        EXPECT_EQ(p.group_setup, model == "QB10") << model;
    }
    Profile p = Profile::of_model("QB20");
    p.set("bios.revision", "0.2c");
    p.set("lcd.width", "240");
    p.set("group.graphics", "off");
    p.set("adc", "1,2,3");
    State s;
    p.save(s);
    Profile q = Profile::load(s);
    EXPECT_EQ(q.bios_minor, 2);
    EXPECT_EQ(q.bios_letter, 2);
    EXPECT_EQ(q.lcd_width, 240);
    EXPECT_FALSE(q.group_graphics);
    EXPECT_EQ(q.adc, (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_THROW(p.set("lcd.width", "wide"), std::invalid_argument);
    EXPECT_THROW(p.set("group.display", "maybe"), std::invalid_argument);
    EXPECT_THROW(p.set("no.such", "1"), std::invalid_argument);
    EXPECT_THROW(Profile::of_model("QB99"), std::invalid_argument);
}

TEST(CardFolder, KeepsFirmwareSettingsAndTheLcd) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    CardDir::make(dir, Profile::of_model("QB20"));
    {
        CardDir card(dir);
        auto m = card.load();
        m->device<platform::CardFirmware>()->route = 2;
        m->device<platform::CardFirmware>()->lcd().contrast = 77;
        m->device<platform::Lcd>()->put(3, 4, Lcd::PLANE1 | Lcd::BLINK);
        card.save(*m);
    }
    CardDir card(dir);
    auto m = card.load();
    EXPECT_EQ(m->profile().model, "QB20");
    EXPECT_EQ(m->device<platform::CardFirmware>()->route, 2);
    EXPECT_EQ(m->device<platform::CardFirmware>()->lcd().contrast, 77);
    EXPECT_EQ(m->device<platform::Lcd>()->at(3, 4), Lcd::PLANE1 | Lcd::BLINK);
    EXPECT_EQ(m->device<platform::Lcd>()->width(), 320);
}

TEST(CardFolder, OneProgramAtATime) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    CardDir::make(dir, Profile::of_model("QB10"));
    CardDir first(dir);
    try {
        CardDir second(dir);
        FAIL() << "a second user got the card";
    } catch (const CardError& e) {
        EXPECT_NE(std::string(e.what()).find("card busy"), std::string::npos);
    }
    // and the executables say so with their exit code
    auto r = kit_test::run_exe("vroute", {"1"}, {{"VORN_CARD", dir}});
    EXPECT_EQ(r.code, 122);
    EXPECT_NE(r.err.find("card busy"), std::string::npos);
}

TEST(CardFolder, MissingOrDamagedCardsGiveClearErrors) {
    std::string base = kit_test::temp_dir("card");
    auto r = kit_test::run_exe("vroute", {"1"}, {{"VORN_CARD", base + "/none"}});
    EXPECT_EQ(r.code, 122);
    EXPECT_NE(r.err.find("no card at"), std::string::npos) << r.err;

    std::string dir = base + "/c";
    CardDir::make(dir, Profile::of_model("QB10"));
    auto bytes = kit_test::read_file(dir + "/card.state");
    for (auto damage : {std::string("cut"), std::string("flip"), std::string("junk")}) {
        std::string b = bytes;
        if (damage == "cut") b.resize(b.size() / 2);
        if (damage == "flip") b[b.size() / 3] ^= 1;
        if (damage == "junk") b = "not a card\n";
        kit_test::write_file(dir + "/card.state", b);
        auto res = kit_test::run_exe("vroute", {"2"}, {{"VORN_CARD", dir}});
        EXPECT_EQ(res.code, 122) << damage;
        EXPECT_NE(res.err.find("damaged"), std::string::npos) << damage << ": " << res.err;
    }
}

TEST(CardFolder, AProgramKilledInTheMiddleLeavesACardThatLoads) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir}).code, 0);
    for (int round = 0; round < 5; round++) {
        pid_t pid = fork();
        if (pid == 0) {
            // vroute 2 in a loop, so the kill lands at any point of a run or a save
            setenv("VORN_CARD", dir.c_str(), 1);
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 0), dup2(devnull, 1), dup2(devnull, 2);
            for (;;) {
                pid_t c = fork();
                if (c == 0) {
                    std::string exe = kit_test::bin_dir() + "/vroute";
                    execl(exe.c_str(), exe.c_str(), "2", (char*)nullptr);
                    _exit(127);
                }
                int st;
                waitpid(c, &st, 0);
            }
        }
        usleep(20000 + round * 7000);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        // the grandchild may still run; let it finish or be killed too
        usleep(50000);
        auto r = kit_test::run_exe("vcard", {"show", dir});
        EXPECT_EQ(r.code, 0) << r.err;
    }
}

// A run that takes the card's lock clears away the temporary files that killed
// runs left (their processes have ended); one of a process that still runs stays.
TEST(CardFolder, TemporaryFilesOfEndedRunsAreClearedByTheNextRun) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir}).code, 0);
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    const std::string d = std::to_string(dead);
    for (auto name : {"card.state.new." + d, "lcd.png.new." + d, "lcd.txt.new." + d, std::string("lcd.txt.new.1")})
        kit_test::write_file(dir + "/" + name, "left behind");
    ASSERT_EQ(kit_test::run_exe("vroute", {"2"}, {{"VORN_CARD", dir}}).code, 0);
    struct stat st;
    for (auto name : {"card.state.new." + d, "lcd.png.new." + d, "lcd.txt.new." + d})
        EXPECT_NE(stat((dir + "/" + name).c_str(), &st), 0) << name;
    EXPECT_EQ(kit_test::read_file(dir + "/lcd.txt.new.1"), "left behind");  // pid 1 lives
}

// Links planted under the very names the next run's temporary files take (its
// process number is known to whoever starts it) are never written through:
// each temporary file is made new, the file outside keeps its bytes, and what
// is renamed into place is the new file, so the card stays whole.
TEST(CardFolder, TemporaryFilesAreMadeNewNotOpenedThroughAPlantedLink) {
    std::string base = kit_test::temp_dir("card"), dir = base + "/c", outside = base + "/outside";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir}).code, 0);
    kit_test::write_file(outside, "not the card's");
    const std::vector<std::string> names = {dir + "/card.state", dir + "/lcd.png", dir + "/live.lcd", base + "/run.gif"};
    std::string chipdisk = kit_test::program_path("chipdisk");
    pid_t child = fork();
    if (child == 0) {
        // The names of this process's files: planted, then the program takes the process over.
        std::string me = ".new." + std::to_string(getpid());
        for (auto& n : names)
            if (symlink(outside.c_str(), (n + me).c_str()) != 0) _exit(99);
        if (symlink((base + "/nowhere").c_str(), (dir + "/lcd.txt" + me).c_str()) != 0) _exit(99);  // dangling
        kit_test::exec_program(chipdisk, {"/c0", "/n1", "/d0", "/f"}, {{"VORN_CARD", dir}, {"VORN_CAPTURE", base + "/run.gif"}});
    }
    int st = 0;
    ASSERT_EQ(waitpid(child, &st, 0), child);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(kit_test::read_file(outside), "not the card's");
    struct stat sb;
    EXPECT_NE(lstat((base + "/nowhere").c_str(), &sb), 0);
    for (auto* n : {"card.state", "lcd.png", "lcd.txt"}) {
        ASSERT_EQ(lstat((dir + "/" + n).c_str(), &sb), 0) << n;
        EXPECT_TRUE(S_ISREG(sb.st_mode)) << n;
    }
    // Each planted name was taken (and the live picture removed at the end of the run).
    for (auto& n : names)
        EXPECT_NE(lstat((n + ".new." + std::to_string(child)).c_str(), &sb), 0) << n;
    EXPECT_NE(lstat((dir + "/lcd.txt.new." + std::to_string(child)).c_str(), &sb), 0);
    ASSERT_EQ(lstat((base + "/run.gif").c_str(), &sb), 0);
    EXPECT_TRUE(S_ISREG(sb.st_mode));
    EXPECT_EQ(kit_test::read_file(base + "/run.gif").substr(0, 3), "GIF");
    auto show = kit_test::run_exe("vcard", {"show", dir});
    EXPECT_EQ(show.code, 0) << show.err;
    EXPECT_NE(show.out.find("unit 0"), std::string::npos) << show.out;
}

// After each rename into the card folder the folder itself is synced, as strace sees it.
TEST(CardFolder, TheFolderIsSyncedAfterEachRename) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir}).code, 0);
    std::string log = kit_test::temp_dir("strace") + "/log";
    auto r = kit_test::run_exe("/usr/bin/strace", {"-f", "-y", "-e", "trace=rename,renameat,renameat2,fsync", "-o", log,
                                                   kit_test::bin_dir() + "/vcard", "reset", dir});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string trace = kit_test::read_file(log);
    int renames = 0;
    for (size_t at = trace.find("rename"); at != std::string::npos; at = trace.find("rename", at + 1)) {
        renames++;
        size_t sync = trace.find("fsync(", at);
        ASSERT_NE(sync, std::string::npos) << trace;
        size_t end = trace.find('\n', sync);
        EXPECT_NE(trace.substr(sync, end - sync).find("<" + dir + ">"), std::string::npos)
            << "no sync of the folder after\n" << trace.substr(at, end - at);
    }
    EXPECT_EQ(renames, 5);  // the state, the picture, the transcript, the screen text and its attributes
}

// show, png and transcript only read the card: they neither wait for nor take
// the lock of a program that uses it, and they work where nothing can be written.
TEST(CardTool, LooksAtACardInUseAndOnReadOnlyMedia) {
    std::string base = kit_test::temp_dir("ro"), dir = base + "/c", out = base + "/out";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir, "--model", "QB20"}).code, 0);
    ASSERT_EQ(kit_test::run_exe("vroute", {"2"}, {{"VORN_CARD", dir}}).code, 0);
    mkdir(out.c_str(), 0777);
    chmod(out.c_str(), 0777);
    auto looks = [&](const std::string& how) {
        std::vector<std::string> pre;
        if (how == "read-only" && geteuid() == 0)  // root writes anywhere: look as nobody
            pre = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                   kit_test::bin_dir() + "/vcard"};
        for (auto args : std::vector<std::vector<std::string>>{{"show", dir}, {"png", dir, out + "/" + how + ".png"},
                                                                {"transcript", dir}}) {
            std::vector<std::string> line = pre;
            line.insert(line.end(), args.begin(), args.end());
            auto r = pre.empty() ? kit_test::run_exe("vcard", line) : kit_test::run_exe(pre[0], {line.begin() + 1, line.end()});
            EXPECT_EQ(r.code, 0) << how << " " << args[0] << ": " << r.err;
            if (args[0] == "show") {
                EXPECT_NE(r.out.find("VORNQB20"), std::string::npos) << r.out;
            }
        }
        EXPECT_EQ(kit_test::read_file(out + "/" + how + ".png").substr(1, 3), "PNG");
    };
    {
        CardDir in_use(dir);  // a program runs on the card
        looks("in-use");
    }
    // parents open to all, the card folder and its files to be read only
    for (std::string p = base; p.size() > 1; p = p.substr(0, p.rfind('/'))) {
        struct stat st;
        if (stat(p.c_str(), &st) == 0 && p.rfind("/tmp", 0) == 0) chmod(p.c_str(), st.st_mode | 0755);
    }
    chmod(dir.c_str(), 0555);
    looks("read-only");
    chmod(dir.c_str(), 0755);
}

TEST(CardTool, MakesWithOverridesShowsAndResets) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    auto r = kit_test::run_exe("vcard", {"make", dir, "--model", "3T51", "--set", "bios.revision=0.2b", "--set",
                                         "lcd.height=64"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto show = kit_test::run_exe("vcard", {"show", dir});
    EXPECT_NE(show.out.find("signature \"VORN3T51\", revision 0.2b"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("lcd.height         64"), std::string::npos);
    EXPECT_EQ(kit_test::run_exe("vcard", {"make", dir}).code, 122);  // there is a card already
    EXPECT_EQ(kit_test::run_exe("vcard", {"make", dir + "x", "--set", "lcd.width=huge"}).code, 1);
    ASSERT_EQ(kit_test::run_exe("vroute", {"2"}, {{"VORN_CARD", dir}}).code, 0);
    ASSERT_EQ(kit_test::run_exe("vcard", {"reset", dir}).code, 0);
    show = kit_test::run_exe("vcard", {"show", dir});
    EXPECT_NE(show.out.find("route              0 (video display)"), std::string::npos) << show.out;
    auto png = kit_test::run_exe("vcard", {"png", dir, dir + "/x.png"});
    EXPECT_EQ(png.code, 0);
    EXPECT_EQ(kit_test::read_file(dir + "/x.png").substr(1, 3), "PNG");
}

TEST(CardTool, AnswersHelpAndVersionOnStandardOutput) {
    for (const char* ask : {"--help", "-h"}) {
        auto r = kit_test::run_exe("vcard", {ask});
        EXPECT_EQ(r.code, 0) << ask;
        EXPECT_NE(r.out.find("vcard flash DIR [FILE]"), std::string::npos) << ask;
        EXPECT_EQ(r.err, "") << ask;
    }
    auto v = kit_test::run_exe("vcard", {"--version"});
    EXPECT_EQ(v.code, 0);
    EXPECT_EQ(v.out.rfind("vcard (Vorn card kit) ", 0), 0u) << v.out;
    auto bare = kit_test::run_exe("vcard", {});
    EXPECT_EQ(bare.code, 1);
    EXPECT_NE(bare.err.find("vcard make DIR"), std::string::npos);
}

TEST(CardTool, MakesTheFoldersOnTheWay) {
    std::string dir = kit_test::temp_dir("card") + "/cards/more/qb20";
    auto r = kit_test::run_exe("vcard", {"make", dir, "--model", "QB20"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(CardDir::exists(dir));
}

// The identification bytes live in the BIOS the flash holds: vcard set refuses them and says how,
// vcard flash writes a whole BIOS back (a file's, or the one the card was made with).
TEST(CardTool, LeavesTheRomsKeysToTheFlashAndWritesItBack) {
    std::string base = kit_test::temp_dir("card"), dir = base + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir}).code, 0);
    for (const char* kv : {"signature=VORNXX99", "bios.revision=2.1d"}) {
        auto r = kit_test::run_exe("vcard", {"set", dir, kv});
        EXPECT_EQ(r.code, 1) << kv;
        EXPECT_NE(r.err.find("vcard bios DIR FILE"), std::string::npos) << r.err;
    }
    EXPECT_NE(kit_test::run_exe("vcard", {"show", dir}).out.find("signature \"VORNQB10\", revision 1.2a"),
              std::string::npos);

    std::string erased(0x10000, '\xFF');
    kit_test::write_file(base + "/ERASED.BIN", erased);
    ASSERT_EQ(kit_test::run_exe("vcard", {"flash", dir, base + "/ERASED.BIN"}).code, 0);
    auto show = kit_test::run_exe("vcard", {"show", dir});
    EXPECT_NE(show.out.find("signature bytes FF FF FF FF FF FF FF FF,"), std::string::npos) << show.out;
    EXPECT_EQ(kit_test::run_exe("romlevel", {}, {{"VORN_CARD", dir}}).out, "\nROMLEVEL only works on VORN BIOS's\n");

    kit_test::write_file(base + "/SHORT.BIN", "VORN");
    auto shortr = kit_test::run_exe("vcard", {"flash", dir, base + "/SHORT.BIN"});
    EXPECT_EQ(shortr.code, 1);
    EXPECT_NE(shortr.err.find("holds 4 bytes"), std::string::npos) << shortr.err;

    ASSERT_EQ(kit_test::run_exe("vcard", {"flash", dir}).code, 0);
    EXPECT_EQ(kit_test::run_exe("romlevel", {}, {{"VORN_CARD", dir}}).out, "\nVORNQB10 BIOS Revision 1.2a\n");
}

TEST(CardTool, PngToStandardOutputAndAFailureNamesTheFileAsked) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir}).code, 0);
    ASSERT_EQ(kit_test::run_exe("vroute", {"2"}, {{"VORN_CARD", dir}}).code, 0);
    ASSERT_EQ(kit_test::run_exe("vroute", {"x"}, {{"VORN_CARD", dir}, {"VORN_QUIET", "1"}}).code, 1);
    auto r = kit_test::run_exe("vcard", {"png", dir, "-"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, kit_test::read_file(dir + "/lcd.png"));  // the picture itself, as the run wrote it
    std::string bad = dir + "/no/such/folder/x.png";
    auto f = kit_test::run_exe("vcard", {"png", dir, bad});
    EXPECT_EQ(f.code, 122);
    EXPECT_EQ(f.err, "vcard: cannot write " + bad + ": No such file or directory\n");
}

}  // namespace

// A new card's inputs show the programs at work; a card made before keeps its readings.
TEST(CardTool, ANewCardHasLivelyReadingsAndAnOldOneKeepsItsOwn) {
    std::string dir = kit_test::temp_dir("card");
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir + "/new"}).code, 0);
    auto show = kit_test::run_exe("vcard", {"show", dir + "/new"});
    EXPECT_NE(show.out.find("adc                8738,17476,26214,34952,43690,52428,13981,20972,29127,10573,0,21845"),
              std::string::npos) << show.out;
    EXPECT_NE(show.out.find("adc.3              sine 2V 1V 8s"), std::string::npos) << show.out;
    auto mon = kit_test::run_exe("admonitor", {}, {{"VORN_CARD", dir + "/new"}, {"VORN_KEYS", "{wait:10}x"}});
    EXPECT_NE(mon.out.find("Ch 0=0.500  Ch 1=1.000"), std::string::npos) << mon.out;
    EXPECT_NE(mon.out.find("V =  5.00"), std::string::npos) << mon.out;

    // Readings given in full leave no sine behind.
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir + "/given", "--set", "adc=1,2,3,4,5,6,7,8,9,10,11,12"}).code, 0);
    show = kit_test::run_exe("vcard", {"show", dir + "/given"});
    EXPECT_EQ(show.out.find("adc.3"), std::string::npos) << show.out;

    // A card made with the model's old defaults loads with them.
    {
        platform::CardDir::make(dir + "/old", platform::Profile::of_model("QB10"));
    }
    show = kit_test::run_exe("vcard", {"show", dir + "/old"});
    EXPECT_NE(show.out.find("adc                512,1023,256,768,100,900,0,640,"), std::string::npos) << show.out;
    EXPECT_EQ(show.out.find("adc.3"), std::string::npos) << show.out;
}
