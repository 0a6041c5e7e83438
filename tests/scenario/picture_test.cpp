// LCD pictures: rendered as lcd.png draws them, read back, compared pixel by LCD pixel.
#include <gtest/gtest.h>

#include "kit_test.h"
#include "platform/card/lcd.h"
#include "platform/host/card_dir.h"
#include "platform/host/lcd_png.h"
#include "scenario/picture.h"

namespace {

using namespace scenario;

// Gives a frame of a 16 by 8 LCD with the listed pixels set in PLANE0. The tests below rely on
// that size in their coordinates and in the 16 * 8 count.
platform::LcdFrame frame_with(std::initializer_list<std::pair<int, int>> set) {
    platform::Lcd lcd(16, 8);
    for (auto [x, y] : set) lcd.put(x, y, platform::Lcd::PLANE0);
    return platform::LcdFrame::of(lcd, nullptr, 0);
}

// Draws the same LCD along two paths, render with write_png and platform::lcd_png, and reads both
// files back before comparing. The default Region{} stands for the whole LCD, hence the width of
// 16 * PNG_SCALE.
TEST(Pictures, TheWholeLcdIsWhatLcdPngWrites) {
    platform::Lcd lcd(16, 8);
    lcd.put(3, 4, platform::Lcd::PLANE1);
    std::string dir = kit_test::temp_dir("pic");
    write_png(dir + "/a.png", render(platform::LcdFrame::of(lcd, nullptr, 0), Region{}));
    auto mine = read_png(dir + "/a.png");
    platform::write_file_atomic(dir + "/b.png", platform::lcd_png(lcd));
    auto theirs = read_png(dir + "/b.png");
    EXPECT_EQ(mine.w, 16 * platform::PNG_SCALE);
    EXPECT_EQ(compare(mine, theirs).pixels, 0);
}

// Pixel (1,1) is set in both frames and must not count; (5,2) and (9,7) are set in b alone, which
// gives 2, with (5,2) as the first.
TEST(Pictures, CountsDifferingLcdPixelsAndFindsTheFirst) {
    Image a = render(frame_with({{1, 1}}), Region{});
    Image b = render(frame_with({{1, 1}, {5, 2}, {9, 7}}), Region{});
    Difference d = compare(b, a);
    EXPECT_TRUE(d.same_size);
    EXPECT_EQ(d.pixels, 2);
    EXPECT_EQ(d.first_x, 5);
    EXPECT_EQ(d.first_y, 2);
    Image diff = diff_picture(b, a);
    // Picks the middle of the 3 by 3 block that stands for LCD pixel (5,2): row 2*3+1 = 7, column
    // 5*3+1 = 16, three bytes to a pixel. The literal 3 in the coordinates has to agree with
    // PNG_SCALE.
    const uint8_t* marked = &diff.rgb[(size_t(2 * 3 + 1) * diff.w + 5 * 3 + 1) * 3];
    EXPECT_EQ(marked[0], 255);
    EXPECT_EQ(marked[1], 0);
    EXPECT_EQ(marked[2], 255);
    const uint8_t* same = &diff.rgb[(size_t(0) * diff.w + 0) * 3];
    EXPECT_FALSE(same[0] == 255 && same[1] == 0);
}

// The region covers x 8 to 11 and y 2 to 5. Pixel (9,3) lies inside and makes a difference of 1;
// (0,0) lies outside and makes none.
TEST(Pictures, ARegionIsCutFromTheLcd) {
    Image part = render(frame_with({{9, 3}}), Region{8, 2, 4, 4});
    EXPECT_EQ(part.w, 4 * platform::PNG_SCALE);
    EXPECT_EQ(part.h, 4 * platform::PNG_SCALE);
    EXPECT_EQ(compare(part, render(frame_with({}), Region{8, 2, 4, 4})).pixels, 1);
    EXPECT_EQ(compare(part, render(frame_with({{9, 3}, {0, 0}}), Region{8, 2, 4, 4})).pixels, 0);
}

// A 4 by 4 picture against the whole LCD counts 128 pixels, the size of the larger one, so a wrong
// size can't pass as a small difference.
TEST(Pictures, ADifferentSizeIsEveryPixel) {
    Difference d = compare(render(frame_with({}), Region{0, 0, 4, 4}), render(frame_with({}), Region{}));
    EXPECT_FALSE(d.same_size);
    EXPECT_EQ(d.pixels, 16 * 8);
}

TEST(Pictures, AFileThatIsNoPictureIsRefused) {
    std::string dir = kit_test::temp_dir("pic");
    kit_test::write_file(dir + "/x.png", "not a picture");
    EXPECT_THROW(read_png(dir + "/x.png"), std::runtime_error);
    EXPECT_THROW(read_png(dir + "/missing.png"), std::runtime_error);
}

}  // namespace
