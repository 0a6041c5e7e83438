/*
 * Puts the driver file on a test card, starts and closes graphics inside a run, and reads the
 * picture back both through the layer and from the LCD.
 */
#include "bgi_support.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace bgi_test {

kit_test::TestMachine card(const std::string& folder) {
    kit_test::TestMachine m("QB20");
    std::string dir = folder.empty() ? m.drive : m.drive + "/" + folder;
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/VORNLCD.BGI", std::ios::binary) << DriverFileImage();
    return m;
}

// A test may have closed graphics itself, so the state is asked again here.
Graphics::~Graphics() {
    if (ok && GraphActive()) CloseGraph();
}

Graphics start() {
    int driver = InstallUserDriver("VORNLCD", nullptr), mode = 0;
    EXPECT_GE(driver, FirstUserDriver);
    InitGraph(driver, mode, "");
    int r = GraphResult();
    EXPECT_EQ(r, grOk) << GraphErrorMsg(r);
    // Built directly in the caller's variable, so no temporary's destructor closes graphics on
    // return.
    return Graphics{r == grOk};
}

std::vector<uint8_t> screen() {
    ViewPortType vp;
    GetViewSettings(vp);
    // GetPixel counts from the view port's corner, so the whole screen is selected for the scan
    // and the caller's view port is put back after it.
    SetViewPort(0, 0, GetMaxX(), GetMaxY(), true);
    std::vector<uint8_t> s;
    for (int y = 0; y <= GetMaxY(); y++)
        for (int x = 0; x <= GetMaxX(); x++) s.push_back(uint8_t(GetPixel(x, y)));
    SetViewPort(vp.x1, vp.y1, vp.x2, vp.y2, vp.Clip);
    return s;
}

std::vector<uint8_t> lcd_bits(kit_test::TestMachine& m) {
    std::vector<uint8_t> s;
    // A pixel counts as set only when both plane bits are; one plane alone gives 0.
    for (uint8_t p : m->device<platform::Lcd>()->pixels()) s.push_back((p & 3) == 3 ? 1 : 0);
    return s;
}


}  // namespace bgi_test
