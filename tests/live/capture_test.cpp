// The animated capture: frames and delays from virtual time, decoded back
// with giflib, the last frame against lcd.png.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include "kit_test.h"

namespace {

struct Rgb3 {
    uint8_t r, g, b;
    bool operator==(const Rgb3&) const = default;
};

// Every frame of a GIF drawn onto the canvas as a viewer does, with its delay.
struct Movie {
    int w = 0, h = 0;
    std::vector<std::vector<Rgb3>> frames;
    std::vector<int> delays_cs;
};

Movie decode_gif(const std::string& path) {
    int err = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
    Movie m;
    if (!gif) {
        ADD_FAILURE() << "cannot open " << path << ": " << GifErrorString(err);
        return m;
    }
    EXPECT_EQ(DGifSlurp(gif), GIF_OK);
    m.w = gif->SWidth, m.h = gif->SHeight;
    std::vector<Rgb3> canvas(size_t(m.w) * m.h);
    for (int i = 0; i < gif->ImageCount; i++) {
        const SavedImage& im = gif->SavedImages[i];
        const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
        for (int y = 0; y < im.ImageDesc.Height; y++)
            for (int x = 0; x < im.ImageDesc.Width; x++) {
                GifColorType c = map->Colors[im.RasterBits[size_t(y) * im.ImageDesc.Width + x]];
                canvas[size_t(y + im.ImageDesc.Top) * m.w + x + im.ImageDesc.Left] = {c.Red, c.Green, c.Blue};
            }
        GraphicsControlBlock gcb{};
        EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK);
        EXPECT_EQ(gcb.DisposalMode, DISPOSE_DO_NOT);
        m.frames.push_back(canvas);
        m.delays_cs.push_back(gcb.DelayTime);
    }
    DGifCloseFile(gif, &err);
    return m;
}

std::vector<Rgb3> decode_png(const std::string& path, int& w, int& h) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    std::vector<Rgb3> px;
    if (!png_image_begin_read_from_file(&img, path.c_str())) {
        ADD_FAILURE() << "cannot read " << path;
        return px;
    }
    img.format = PNG_FORMAT_RGB;
    w = int(img.width), h = int(img.height);
    px.resize(size_t(w) * h);
    EXPECT_TRUE(png_image_finish_read(&img, nullptr, px.data(), 0, nullptr));
    return px;
}

struct Captured {
    std::string dir, gif;
    Movie movie;
};

Captured capture(const std::string& program, const std::string& model = "QB10") {
    Captured c;
    c.dir = kit_test::temp_dir("card") + "/c";
    c.gif = c.dir + "/run.gif";
    EXPECT_EQ(kit_test::run_exe("vcard", {"make", c.dir, "--model", model}).code, 0);
    auto r = kit_test::run_exe(program, {}, {{"VORN_CARD", c.dir}, {"VORN_CAPTURE", c.gif}});
    EXPECT_EQ(r.code, 0) << r.err;
    c.movie = decode_gif(c.gif);
    return c;
}

TEST(Capture, GfxdemoEndsOnItsPictureAndOneBlink) {
    Captured c = capture("gfxdemo");
    // The lines are drawn within the first hundredth of a second; then the end
    // picture, a blink that hides the blinking lines, and the picture again.
    ASSERT_EQ(c.movie.delays_cs, (std::vector<int>{50, 50, 50}));
    int w = 0, h = 0;
    auto png = decode_png(c.dir + "/lcd.png", w, h);
    ASSERT_EQ(w, c.movie.w);
    ASSERT_EQ(h, c.movie.h);
    EXPECT_EQ(c.movie.frames.back(), png) << "the last frame is what lcd.png shows";
    EXPECT_EQ(c.movie.frames[0], png);
    const Rgb3 red{0xD0, 0x20, 0x20}, off{0xC8, 0xD8, 0x98};
    size_t blinking = 0;
    for (size_t i = 0; i < png.size(); i++) {
        if (png[i] == red) {
            blinking++;
            EXPECT_EQ(c.movie.frames[1][i], off);
        } else {
            EXPECT_EQ(c.movie.frames[1][i], png[i]);
        }
    }
    EXPECT_GT(blinking, 100u);
}

TEST(Capture, LightdemoFramesFollowVirtualTime) {
    Captured c = capture("lightdemo");
    const auto& d = c.movie.delays_cs;
    ASSERT_GE(d.size(), 5u);
    EXPECT_EQ(d.back(), 100);  // the end picture stays a second before the loop
    int run = 0;
    std::vector<int> starts;
    for (size_t i = 0; i + 1 < d.size(); i++) {
        EXPECT_GE(d[i], 2) << "at most one frame per 20 ms";
        starts.push_back(run);
        run += d[i];
    }
    starts.push_back(run);
    // Four waits of 73 ticks (about 4.01 s each) and the lines between them.
    EXPECT_GE(run, 1600);
    EXPECT_LE(run, 1610);
    for (int wait = 1; wait <= 4; wait++) {
        int due = wait * 401;
        bool found = std::any_of(starts.begin(), starts.end(), [&](int s) { return std::abs(s - due) <= 3; });
        EXPECT_TRUE(found) << "a frame when wait " << wait << " ends";
    }
    // The dimmed backlight shows as a darker background in the first wait.
    const Rgb3 off{0xC8, 0xD8, 0x98};
    size_t during = 0;
    while (during + 1 < starts.size() && starts[during + 1] <= 200) during++;
    EXPECT_NE(c.movie.frames[during][0], off);
    EXPECT_EQ(c.movie.frames.back()[0], off);
}

TEST(Capture, AFileThatCannotBeWrittenStopsTheStart) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir}).code, 0);
    auto r = kit_test::run_exe("gfxdemo", {}, {{"VORN_CARD", dir}, {"VORN_CAPTURE", dir + "/no/such/run.gif"}});
    EXPECT_EQ(r.code, 122);
    EXPECT_NE(r.err.find("gfxdemo: VORN_CAPTURE: cannot write"), std::string::npos) << r.err;
}

// The name says the form: a .png is the end picture alone, a folder a PNG sequence; anything
// else is refused before the run (never a GIF under another name).
TEST(Capture, APngNameGetsTheLastPictureAndAFolderASequence) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir}).code, 0);
    auto r = kit_test::run_exe("gfxdemo", {}, {{"VORN_CARD", dir}, {"VORN_CAPTURE", dir + "/end.png"}});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(kit_test::read_file(dir + "/end.png"), kit_test::read_file(dir + "/lcd.png"));

    r = kit_test::run_exe("lightdemo", {}, {{"VORN_CARD", dir}, {"VORN_CAPTURE", dir + "/seq/"}, {"VORN_CAPTURE_FPS", "2"}});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string list = kit_test::read_file(dir + "/seq/frames.txt");
    std::vector<std::pair<std::string, int>> frames;
    for (size_t at = 0, end; (end = list.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = list.substr(at, end - at);
        frames.push_back({line.substr(0, line.find(' ')), std::stoi(line.substr(line.find(' ') + 1))});
    }
    ASSERT_GE(frames.size(), 4u) << list;
    for (size_t i = 0; i < frames.size(); i++) {
        char name[16];
        snprintf(name, sizeof name, "%06zu.png", i + 1);
        EXPECT_EQ(frames[i].first, name);
        if (i) EXPECT_GE(frames[i].second - frames[i - 1].second, 500) << "at most two frames a second";
        int w = 0, h = 0;
        EXPECT_FALSE(decode_png(dir + "/seq/" + name, w, h).empty());
    }
    // The last of the sequence is the end picture.
    EXPECT_EQ(kit_test::read_file(dir + "/seq/" + frames.back().first), kit_test::read_file(dir + "/lcd.png"));

    r = kit_test::run_exe("gfxdemo", {}, {{"VORN_CARD", dir}, {"VORN_CAPTURE", dir + "/run.mp4"}});
    EXPECT_EQ(r.code, 122);
    EXPECT_NE(r.err.find("VORN_CAPTURE is a .gif file, a .png file"), std::string::npos) << r.err;
    struct stat st;
    EXPECT_NE(stat((dir + "/run.mp4").c_str(), &st), 0);
    r = kit_test::run_exe("gfxdemo", {}, {{"VORN_CARD", dir}, {"VORN_CAPTURE", dir + "/r.gif"}, {"VORN_CAPTURE_FPS", "0"}});
    EXPECT_EQ(r.code, 122);
    EXPECT_NE(r.err.find("VORN_CAPTURE_FPS is a number from 1 to 50, not 0"), std::string::npos) << r.err;
}

TEST(Capture, TheLengthLimitEndsTheRecordingAndTheRunGoesOn) {
    std::string dir = kit_test::temp_dir("card") + "/c";
    ASSERT_EQ(kit_test::run_exe("vcard", {"make", dir}).code, 0);
    auto r = kit_test::run_exe("lightdemo", {}, {{"VORN_CARD", dir}, {"VORN_CAPTURE", dir + "/run.gif"}, {"VORN_CAPTURE_MAX", "2"}});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("run.gif ends at its length limit (VORN_CAPTURE_MAX)"), std::string::npos) << r.err;
    Movie m = decode_gif(dir + "/run.gif");
    // Two seconds of the sixteen, and the end picture held a second.
    int run = 0;
    for (int cs : m.delays_cs) run += cs;
    EXPECT_GE(run, 290);
    EXPECT_LE(run, 310);
}

}  // namespace
