/*
 * Library code runs here as the main program of a virtual machine, while hooks on two interrupt
 * vectors note the firmware calls it makes. A hook copies the parameter block, passes the call to
 * the old handler, copies the block again and hands the pair to the after callback. The hooks
 * point at their recorder, so it has to outlive the runs on its machine.
 */
#include "lcdgfx_support.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/card/card_firmware.h"
#include "platform/host/lcd_png.h"

namespace lcdgfx_test {

namespace {
constexpr uint64_t BUDGET_NS = 20'000'000'000ull;
}  // namespace

platform::RunResult run(kit_test::TestMachine& m, std::function<void()> body, const std::string& keys) {
    // The limit counts from the clock's present time, so a second run on the same machine gets its
    // full 20 virtual seconds too.
    m->clock().set_budget_ns(m->clock().now_ns() + BUDGET_NS);
    auto r = m.run(body, keys);
    m->clock().set_budget_ns(std::nullopt);
    return r;
}

std::string FwCall::code() const {
    char b[8];
    snprintf(b, sizeof b, "%02X:%02X", group, fn);
    return b;
}

FwRecorder::FwRecorder(kit_test::TestMachine& tm) {
    platform::Machine* m = tm.m.get();
    uint16_t seg = 0x0800;
    for (uint8_t vec : {uint8_t(0x10), uint8_t(0x1A)}) {
        // The old vector is fetched before the hook replaces it; read afterwards, it would lead
        // the hook back into itself.
        platform::FarPtr orig = m->vector(vec);
        platform::FarPtr hook{seg, 0};
        m->define_code(hook, [this, m, orig](platform::Regs& r) {
            uint8_t grp = r.ah();
            bool ours = grp == 0x81 || grp == 0x87;
            // Segment CX and offset BX give the block. Like the group from AH, it is worked out
            // before the old handler runs, so registers changed on return cannot move the second
            // read.
            platform::FarPtr blk{r.cx, r.bx};
            auto block = [&] {
                std::vector<uint8_t> v(32);
                for (uint32_t k = 0; k < v.size(); k++) v[k] = m->memory().read((blk + k).linear());
                return v;
            };
            FwCall c;
            if (ours) c.group = grp, c.in = block(), c.fn = c.in[0];
            m->call_code(orig, r);
            if (ours) {
                c.out = block();
                calls.push_back(std::move(c));
                if (after) after(calls.back());
            }
        });
        m->set_vector(vec, hook);
        seg = uint16_t(seg + 1);
    }
}

std::vector<std::string> FwRecorder::codes() const {
    std::vector<std::string> v;
    for (auto& c : calls) v.push_back(c.code());
    return v;
}

std::vector<FwCall> FwRecorder::of(uint8_t group, uint8_t fn) const {
    std::vector<FwCall> v;
    for (auto& c : calls)
        if (c.group == group && c.fn == fn) v.push_back(c);
    return v;
}

std::vector<FwCall> calls_of(kit_test::TestMachine& m, const std::function<void()>& body,
                             const std::function<void()>& setup) {
    FwRecorder rec(m);
    auto r = run(m, [&] {
        GfxInit();
        if (setup) setup();
        rec.clear();
        body();
    });
    EXPECT_EQ(r.exit_code, 0) << r.out << r.stopped;
    return rec.calls;
}

void expect_golden(const platform::Lcd& lcd, const std::string& name) {
    kit_test::expect_golden_png(platform::lcd_png(lcd), GOLDEN_DIR, name);
}

platform::Lcd& lcd(kit_test::TestMachine& m) { return *m->device<platform::Lcd>(); }
platform::CardFirmware& firmware(kit_test::TestMachine& m) { return *m->device<platform::CardFirmware>(); }

std::vector<uint8_t> pixels(kit_test::TestMachine& m) { return lcd(m).pixels(); }

}  // namespace lcdgfx_test
