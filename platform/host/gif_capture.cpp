/*
 * Samples the LCD at steps of virtual time and turns the samples into GIF frames, after reading
 * the limits and choosing the recorder from the setting's ending. A sample passes from picture()
 * to add(), which holds it as pending until a different one shows how long it lasted; only then
 * does write() encode it, as a difference from canvas_. finish() therefore has to write the last
 * pending picture itself before the temporary file is renamed to its final name. A null gif_ means
 * the file is closed, whether by finish() or by fail().
 */
#include "platform/host/gif_capture.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/card/card_firmware.h"
#include "platform/host/png_capture.h"
#include "platform/host/temp_files.h"
#include "platform/machine/machine.h"

namespace platform {

namespace {

// The colour table: the six shades at full light, then the off shade under
// a dimmed backlight in tenths (entries 6..15 for 0 % to 90 %).
constexpr int DIMMED = 6, COLOURS = 16;

// Only the off shade depends on the backlight, so only it has dimmed entries: at 45 % it becomes
// entry 6 + 4 = 10. At 100 or more it keeps its own number.
uint8_t entry(const LcdFrame& f, uint8_t s) {
    if (s != shade::OFF || f.backlight >= 100) return s;
    return uint8_t(DIMMED + f.backlight / 10);
}

// Rounds to the nearest hundredth of a second, the unit of GIF delays: 14 ms gives 1, 15 ms gives
// 2.
uint64_t centis(uint64_t ns) { return (ns + 5'000'000) / 10'000'000; }

}  // namespace

CaptureLimits CaptureLimits::from_environment() {
    CaptureLimits l;
    auto number = [](const char* name, double lo, double hi) -> double {
        const char* v = getenv(name);
        if (!v || !*v) return -1;
        char* end = nullptr;
        double d = strtod(v, &end);
        // Trailing text is refused, and the range test is written negated so that NaN fails it
        // too.
        if (*end || !(d >= lo && d <= hi))
            throw std::invalid_argument(std::string(name) + " is a number from " + std::to_string(int(lo)) + " to " +
                                        std::to_string(int(hi)) + ", not " + v);
        return d;
    };
    // An unset or empty variable comes back as -1, so the default stays; a VORN_CAPTURE_MAX of 0
    // likewise leaves max_ns at 0, no limit. 50 frames a second gives 20,000,000 ns.
    if (double fps = number("VORN_CAPTURE_FPS", 1, 50); fps > 0) l.frame_ns = uint64_t(1e9 / fps);
    if (double max = number("VORN_CAPTURE_MAX", 0, 1e6); max > 0) l.max_ns = uint64_t(max * 1e9);
    return l;
}

std::unique_ptr<Capture> make_capture(Machine& m, const std::string& setting, const CaptureLimits& limits) {
    auto ends = [&](const char* tail) {
        size_t n = strlen(tail);
        // A bare ".gif" is no file name: something must stand before the ending.
        if (setting.size() <= n) return false;
        for (size_t i = 0; i < n; i++)
            if (tolower((unsigned char)setting[setting.size() - n + i]) != tail[i]) return false;
        return true;
    };
    if (ends(".gif")) return std::make_unique<GifCapture>(m, setting, limits);
    if (ends(".png")) return std::make_unique<PngCapture>(m, setting, PngCapture::Kind::LAST, limits);
    if (setting.back() == '/') return std::make_unique<PngCapture>(m, setting, PngCapture::Kind::SEQUENCE, limits);
    throw std::invalid_argument("VORN_CAPTURE is a .gif file, a .png file (the last picture) or a folder DIR/ "
                                "(a PNG sequence), not " + setting);
}

GifCapture::GifCapture(Machine& m, std::string path, const CaptureLimits& limits)
    : m_(m), limits_(limits), path_(std::move(path)) {
    CardFirmware* fw = m_.device<CardFirmware>();
    if (!fw) throw std::runtime_error("VORN_CAPTURE: a PC has no LCD to record");
    // At least one pixel each way, so a picture is never empty and an empty canvas_ can mean that
    // no frame has been written.
    w_ = std::max<int>(1, fw->lcd().width()), h_ = std::max<int>(1, fw->lcd().height());
    int err = 0;
    int fd = create_temp_file(AT_FDCWD, path_, &tmp_);
    gif_ = fd >= 0 ? EGifOpenFileHandle(fd, &err) : nullptr;  // the file descriptor is the library's now
    if (fd >= 0 && !gif_) ::close(fd);
    if (!gif_) throw std::runtime_error("VORN_CAPTURE: cannot write " + tmp_ + ": " + (fd < 0 ? strerror(errno) : GifErrorString(err)));
    EGifSetGifVersion(gif_, true);
    GifColorType colours[COLOURS];
    LcdFrame dim;
    for (int i = 0; i < COLOURS; i++) {
        // Entries 0 to 5 are taken at full light; entry 10, say, is the off shade at (10 - 6) * 10
        // = 40 %. This must stay the inverse of entry().
        dim.backlight = uint16_t(i < DIMMED ? 100 : (i - DIMMED) * 10);
        Rgb c = dim.colour(i < DIMMED ? uint8_t(i) : shade::OFF);
        colours[i] = {c.r, c.g, c.b};
    }
    ColorMapObject* map = GifMakeMapObject(COLOURS, colours);
    // The screen descriptor has to precede every extension and frame. giflib keeps its own copy of
    // the map, so ours is freed whether or not this worked.
    bool ok = map && EGifPutScreenDesc(gif_, w_ * SCALE, h_ * SCALE, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    // Played over and over (the application extension every browser knows).
    static const uint8_t LOOP[3] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif_, 3, LOOP) == GIF_OK &&
         EGifPutExtensionTrailer(gif_) == GIF_OK;
    // The destructor does not run for an object whose constructor throws, so the file is closed
    // and removed here.
    if (!ok) {
        EGifCloseFile(gif_, &err);
        unlink(tmp_.c_str());
        throw std::runtime_error("VORN_CAPTURE: cannot write " + tmp_);
    }
    uint64_t now = m_.clock().now_ns();
    start_ns_ = now;
    add(picture(now, blink_shown_at(now)), now);
    // The next multiple of frame_ns strictly after now: with 20 ms frames, both 40 ms and 45 ms
    // lead to 60 ms.
    wake_ns = (now / limits_.frame_ns + 1) * limits_.frame_ns;
}

GifCapture::~GifCapture() {
    // Still open here means finish() never completed the recording, so the partial file goes and
    // whatever stands at path_ is left as it was.
    if (gif_) {
        int err = 0;
        EGifCloseFile(gif_, &err);
        unlink(tmp_.c_str());
    }
}

std::vector<uint8_t> GifCapture::picture(uint64_t now_ns, bool blink) const {
    CardFirmware* fw = m_.device<CardFirmware>();
    LcdFrame f = LcdFrame::of(fw->lcd(), &fw->console(), now_ns);
    std::vector<uint8_t> pic(size_t(w_) * h_);
    for (int y = 0; y < h_; y++)
        for (int x = 0; x < w_; x++) pic[size_t(y) * w_ + x] = entry(f, f.shade_at(x, y, blink));
    return pic;
}

void GifCapture::advance(uint64_t now_ns) {
    // Moved on before the finished_ test, so that the wake time does not stay in the past once
    // recording has ended.
    wake_ns = (now_ns / limits_.frame_ns + 1) * limits_.frame_ns;
    if (finished_) return;
    if (limits_.max_ns && now_ns >= start_ns_ + limits_.max_ns) {
        fprintf(stderr, "\nVORN_CAPTURE: %s ends at its length limit (VORN_CAPTURE_MAX)\n", path_.c_str());
        return finish();
    }
    add(picture(now_ns, blink_shown_at(now_ns)), now_ns);
}

// A new picture at t: the one before it is written, shown until t. A picture
// that would not last a hundredth of a second gives way to the next.
void GifCapture::add(std::vector<uint8_t> pic, uint64_t t) {
    // An unchanged picture keeps its start time and simply lasts longer.
    if (have_pending_ && pic == pending_) return;
    if (have_pending_ && centis(t) > centis(pending_t_)) {
        // Lengths are differences of rounded times, so rounding errors do not add up: changes at
        // 0, 33.3, 66.7 and 100 ms give 3, 4 and 3 hundredths, 10 in all. When both times round
        // alike, the new picture replaces the pending one but inherits its start.
        write(pending_, centis(t) - centis(pending_t_));
        pending_t_ = t;
    } else if (!have_pending_) {
        pending_t_ = t;
    }
    pending_ = std::move(pic);
    have_pending_ = true;
}

void GifCapture::write(const std::vector<uint8_t>& pic, uint64_t cs) {
    if (!gif_) return;
    // Only the rectangle that changed since the last frame; the rest stays.
    int x1 = 0, y1 = 0, x2 = w_ - 1, y2 = h_ - 1;
    if (!canvas_.empty()) {
        // The box starts inside out, so the first differing pixel sets all four sides, and x2
        // still at -1 means nothing differed.
        x1 = w_, y1 = h_, x2 = -1, y2 = -1;
        for (int y = 0; y < h_; y++)
            for (int x = 0; x < w_; x++)
                if (pic[size_t(y) * w_ + x] != canvas_[size_t(y) * w_ + x])
                    x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
        if (x2 < 0) x1 = y1 = x2 = y2 = 0;  // the same picture shown longer: one pixel
    }
    // Leaving the old frame in place is what lets a partial rectangle suffice. The delay field has
    // 16 bits, hence the cap at 65535 hundredths.
    GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, int(std::min<uint64_t>(cs, 65535)), NO_TRANSPARENT_COLOR};
    GifByteType ext[4];
    size_t n = EGifGCBToExtension(&gcb, ext);
    int rw = (x2 - x1 + 1) * SCALE;
    bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, int(n), ext) == GIF_OK &&
              EGifPutImageDesc(gif_, x1 * SCALE, y1 * SCALE, rw, (y2 - y1 + 1) * SCALE, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(static_cast<size_t>(rw));
    // Each LCD row is widened once and put SCALE times: a single changed pixel at (5, 2) becomes a
    // 3 x 3 image at (15, 6).
    for (int y = y1; ok && y <= y2; y++) {
        for (int x = x1; x <= x2; x++)
            std::fill_n(line.begin() + (x - x1) * SCALE, SCALE, pic[size_t(y) * w_ + x]);
        for (int j = 0; ok && j < SCALE; j++) ok = EGifPutLine(gif_, line.data(), rw) == GIF_OK;
    }
    if (!ok) return fail("cannot write");
    // Updated only after the whole frame went out, since the next rectangle is measured against
    // what the file shows.
    canvas_ = pic;
    frames_++;
}

void GifCapture::fail(const char* what) {
    fprintf(stderr, "VORN_CAPTURE: %s %s; the recording stops\n", what, tmp_.c_str());
    int err = 0;
    EGifCloseFile(gif_, &err);
    // With gif_ null, later calls to write() return at once, and neither finish() nor the
    // destructor closes the file again.
    gif_ = nullptr;
    unlink(tmp_.c_str());
}

void GifCapture::finish() {
    if (finished_) return;
    // Set first, so that the call at the length limit and the one at the end of the run write only
    // one ending.
    finished_ = true;
    uint64_t now = m_.clock().now_ns();
    auto shown = picture(now, true);
    add(shown, now);
    uint64_t end = std::max(now, pending_t_) + LAST_FRAME_NS;
    if (shown != picture(now, false)) {  // it blinks: one more blink before the end picture
        // These times lie ahead of the clock and exist only in the file: hidden after one half
        // period, shown after two, and the end after three, in place of the one-second hold.
        add(picture(now, false), now + BLINK_HALF_NS);
        add(shown, now + 2 * BLINK_HALF_NS);
        end = now + 3 * BLINK_HALF_NS;
    }
    // No successor will come to push the pending picture out, so it is written directly, for at
    // least one hundredth.
    write(pending_, std::max<uint64_t>(1, centis(end) - centis(pending_t_)));
    if (!gif_) return;
    int err = 0;
    int closed = EGifCloseFile(gif_, &err);
    gif_ = nullptr;
    // Closing writes the GIF's trailer, so the rename comes after it and path_ only ever receives
    // a completed file.
    if (closed != GIF_OK || rename(tmp_.c_str(), path_.c_str()) != 0) {
        unlink(tmp_.c_str());
        fprintf(stderr, "VORN_CAPTURE: cannot write %s\n", path_.c_str());
    }
}

}  // namespace platform
