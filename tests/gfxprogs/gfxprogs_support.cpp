/*
 * Runs a graphics program for a limited stretch of virtual time and copies the LCD at its key
 * calls. LcdAtKeys and LcdAtPass put their own handler on int 16h, which copies the screen first
 * and then calls the handler found there. They must be built before the run and outlive it, since
 * the handler keeps a pointer to them.
 */
#include "gfxprogs_support.h"

namespace gfxprogs_test {

platform::RunResult run_for(kit_test::TestMachine& m, platform::ProgramMain main, const std::string& keys,
                            double seconds) {
    // The budget is an absolute clock value, so the span is added to the current time.
    m->clock().set_budget_ns(m->clock().now_ns() + uint64_t(seconds * 1e9));
    auto r = m.run(main, {}, keys);
    m->clock().set_budget_ns(std::nullopt);
    return r;
}

LcdAtKeys::LcdAtKeys(kit_test::TestMachine& tm) {
    platform::Machine* m = tm.m.get();
    platform::FarPtr orig = m->vector(0x16), hook{0x0803, 0};
    m->define_code(hook, [this, m, orig](platform::Regs& r) {
        if (r.ah() == 0x00) shots.push_back(*m->device<platform::Lcd>());
        m->call_code(orig, r);
    });
    m->set_vector(0x16, hook);
}

LcdAtPass::LcdAtPass(kit_test::TestMachine& tm, int passes) {
    platform::Machine* m = tm.m.get();
    platform::FarPtr orig = m->vector(0x16), hook{0x0802, 0};
    m->define_code(hook, [this, m, orig, passes](platform::Regs& r) {
        // Equality takes the picture once; later polls leave it until a key read stores it.
        if (r.ah() == 0x01 && ++polls_ == passes) shot_ = *m->device<platform::Lcd>();
        if (r.ah() == 0x00) {
            if (shot_) screens.push_back(*shot_);
            shot_.reset(), polls_ = 0;
        }
        m->call_code(orig, r);
    });
    m->set_vector(0x16, hook);
}

std::vector<int> rect_at(const lcdgfx_test::FwCall& c, int at) {
    return {c.word(at), c.word(at + 2), c.word(at + 4), c.word(at + 6)};
}

std::string last_line(kit_test::TestMachine& m) {
    const std::string& t = lcdgfx_test::firmware(m).console().transcript();
    size_t at = t.find_last_of("\r\n");
    return at == std::string::npos ? t : t.substr(at + 1);
}

}  // namespace gfxprogs_test
