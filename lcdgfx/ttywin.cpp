// Text windows, the text query box and the pop-up message box.
#include "lcdgfx/ttywin.h"

#include "lcdgfx/gfx_blocks.h"
#include "platform/dos.h"

using platform::FarPtr;
using gfx_block::get_font;
using gfx_block::put_font;
using gfx_block::put_rect;

// A round face with two eyes and a frowning mouth (the 0 bits), four bytes a row.
const uint8_t POP_ICON_BITS[POP_ICON_BYTES] = {
    0xFF, 0xE0, 0x0F, 0xFF, 0xFF, 0x00, 0x01, 0xFF, 0xFE, 0x00, 0x00, 0xFF, 0xF8, 0x07, 0xC0, 0x3F,
    0xF0, 0x3F, 0xF8, 0x1F, 0xE0, 0x7F, 0xFC, 0x0F, 0xE1, 0xFF, 0xFF, 0x0F, 0xC3, 0xFF, 0xFF, 0x87,
    0x83, 0x8F, 0xE3, 0x83, 0x87, 0x07, 0xC1, 0xC3, 0x8F, 0x07, 0xC1, 0xE3, 0x0F, 0x8F, 0xE3, 0xE1,
    0x0F, 0xFF, 0xFF, 0xE1, 0x1F, 0xFF, 0xFF, 0xF1, 0x1F, 0xFF, 0xFF, 0xF1, 0x1F, 0xFF, 0xFF, 0xF1,
    0x1F, 0xFF, 0xFF, 0xF1, 0x1F, 0xF0, 0x1F, 0xF1, 0x0F, 0xC0, 0x07, 0xE1, 0x0F, 0x80, 0x03, 0xE1,
    0x8F, 0x0F, 0xE1, 0xE3, 0x87, 0x1F, 0xF1, 0xC3, 0x83, 0x3F, 0xF9, 0x83, 0xC3, 0xFF, 0xFF, 0x87,
    0xE1, 0xFF, 0xFF, 0x0F, 0xE0, 0x7F, 0xFC, 0x0F, 0xF0, 0x3F, 0xF8, 0x1F, 0xF8, 0x07, 0xC0, 0x3F,
    0xFE, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x01, 0xFF, 0xFF, 0xE0, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
};

namespace {

uint8_t rec_byte(FarPtr w, uint16_t at) { return platform::peekb(w + at); }
void set_rec_byte(FarPtr w, uint16_t at, uint8_t v) { platform::pokeb(w + at, v); }

TTtyState peek_tty(FarPtr at) {
    TTtyState s;
    platform::read_mem(at, s.b.data(), TTtyState::BYTES);
    return s;
}

void poke_tty(FarPtr at, const TTtyState& s) { platform::write_mem(at, s.b.data(), TTtyState::BYTES); }

// Fills r with the background and draws the frame; the TTY window goes inside it.
void draw_frame(TRect r, uint8_t style, uint8_t frame) {
    // An unknown frame draws nothing and leaves the text window where it was.
    if (frame > 2) return;
    FillRect(r, BgPattern, MODE_NORMAL, PLANES_BOTH);
    uint8_t p = style == 1 ? PLANE_1 : PLANES_BOTH;
    TRect in;
    if (frame >= 1) DrawBox(r, FgLine, FgMode, p);
    if (frame == 2) {
        // With a style other than 0 a third line on plane 2 fills the gap between the outer and
        // inner ones.
        if (style != 0) {
            InflateRect(r, in, -1, -1);
            DrawBox(in, FgLine, FgMode, PLANE_2);
        }
        InflateRect(r, in, -2, -2);
        DrawBox(in, FgLine, FgMode, p);
    }
    // The text area starts just inside the innermost line: frame 2 has lines at insets 0 and 2,
    // and 1 when styled, and its text begins at 4.
    int16_t inset = frame == 0 ? 1 : frame == 1 ? 2 : 4;
    InflateRect(r, in, int16_t(-inset), int16_t(-inset));
    SetTtyWindowFit(in);
}

}  // namespace

FarPtr SaveUnder(TRect r, uint16_t& size) {
    // Measured in 32 bits so that an oversized rectangle is noticed before the size is cut to 16.
    // The block belongs to the caller, who restores and frees it.
    uint32_t need = ImageSize(r);
    if (need > 0xFFFF) HeapError();  // the card's heap gives no block past 64 KB
    size = uint16_t(need);
    FarPtr buf = GetMem(size);
    SaveImage(r, buf);
    return buf;
}

bool Initialised(FarPtr rec) {
    // Both words must match. The memory at rec is read in any case, so NewTtyWin tests for a null
    // pointer first.
    return platform::peekw(rec) == MAGIC_ALIVE1 && platform::peekw(rec + 2) == MAGIC_ALIVE2;
}

void MarkAlive(FarPtr rec) {
    platform::pokew(rec, MAGIC_ALIVE1);
    platform::pokew(rec + 2, MAGIC_ALIVE2);
}

void MarkDead(FarPtr rec) {
    platform::pokew(rec, MAGIC_DEAD1);
    platform::pokew(rec + 2, MAGIC_DEAD2);
}

TRect PeekRect(FarPtr at) {
    return {int16_t(platform::peekw(at)), int16_t(platform::peekw(at + 2)), int16_t(platform::peekw(at + 4)),
            int16_t(platform::peekw(at + 6))};
}

void PokeRect(FarPtr at, const TRect& r) {
    platform::pokew(at, uint16_t(r.x1)), platform::pokew(at + 2, uint16_t(r.y1));
    platform::pokew(at + 4, uint16_t(r.x2)), platform::pokew(at + 6, uint16_t(r.y2));
}

// The offset is stored first and the segment second, while FarPtr takes the segment first.
FarPtr PeekPtr(FarPtr at) { return {platform::peekw(at + 2), platform::peekw(at)}; }

void PokePtr(FarPtr at, FarPtr p) {
    platform::pokew(at, p.off);
    platform::pokew(at + 2, p.seg);
}

void TtyFullScreen() {
    TRect r;
    GetScreenRect(r);
    SetTtyWindow(r);
}

void SetTtyWindowFit(TRect r) {
    int16_t h = TtyState.b[TTtyState::FONT + 1];
    if (h == 0) return SetTtyWindow(r);  // no font yet: nothing to fit to
    // With a font 16 high and a span of 100, 6 lines fit and 4 pixels are left, 2 for each end. An
    // odd pixel goes to the bottom.
    int16_t span = int16_t(r.y2 - r.y1);
    int16_t lines = int16_t(span / h);
    int16_t rest = int16_t(span - lines * h);
    int16_t top = int16_t(rest / 2);
    SetTtyWindow({r.x1, int16_t(r.y1 + top), r.x2, int16_t(r.y2 - (rest - top))});
}

PTTYWin NewTtyWin(TRect r, uint8_t style, uint8_t frame) {
    using namespace ttywin;
    PTTYWin w = GetMem(BYTES);
    // The older window is linked only if it is alive and active. Its text state is saved into its
    // own record now, since draw_frame below replaces the current one; DisposeTtyWin brings it
    // back from there.
    if (!CurTtyWin.null() && Initialised(CurTtyWin) && rec_byte(CurTtyWin, ACTIVE) == 1) {
        set_rec_byte(w, HAS_PREV, 1);
        PokePtr(w + PREV, CurTtyWin);
        TTtyState now;
        GetTtyState(now);
        poke_tty(CurTtyWin + TTY, now);
    } else {
        set_rec_byte(w, HAS_PREV, 0);
    }
    PokeRect(w + AREA, r);
    uint16_t size;
    // Has to come before draw_frame, which paints over r.
    FarPtr buf = SaveUnder(r, size);
    platform::pokew(w + SAVE_SIZE, size);
    PokePtr(w + SAVE_BUF, buf);
    set_rec_byte(w, SAVED, 1);
    set_rec_byte(w, ZERO, 0);
    set_rec_byte(w, STYLE, style);
    draw_frame(r, style, frame);
    TTtyState tty;
    // Read after draw_frame, so that the record holds the text window inside the new frame.
    GetTtyState(tty);
    poke_tty(w + TTY, tty);
    set_rec_byte(w, ACTIVE, 1);
    CursorOn();
    MarkAlive(w);
    CurTtyWin = w;
    return w;
}

void DisposeTtyWin(PTTYWin w) {
    using namespace ttywin;
    if (!Initialised(w)) return NoInit("TTYWin:");
    // The markers go first, so a second call with the same pointer is refused as long as the
    // memory has not been reused.
    MarkDead(w);
    if (rec_byte(w, SAVED)) {
        FarPtr buf = PeekPtr(w + SAVE_BUF);
        RestoreImage(buf);
        FreeMem(buf);
    }
    bool has_prev = rec_byte(w, HAS_PREV) == 1;
    // Fetched before the record is freed, as CurTtyWin still needs it at the end.
    FarPtr prev = PeekPtr(w + PREV);
    if (rec_byte(w, ACTIVE)) {
        CursorOff();
        set_rec_byte(w, ACTIVE, 0);
        if (has_prev) {
            // Output continues in the previous window where it stopped, from the state stored when
            // this one was opened.
            SetTtyState(peek_tty(prev + TTY), false);
            CursorOn();
        }
    }
    // Set whether or not w was the current window, so windows must be disposed in the reverse
    // order of their creation.
    CurTtyWin = has_prev ? prev : FarPtr{};
    FreeMem(w);
}

void TtyQuery(int16_t x, int16_t y, uint16_t cols, uint16_t rows, std::string_view prompt, std::string& answer,
              uint8_t style) {
    int16_t cw = TtyState.b[TTtyState::FONT], ch = TtyState.b[TTtyState::FONT + 1];
    // The 8 pixels are the inset of 4 on both sides that frame 2 takes: 20 columns of 8 give a
    // width of 168, of which 160 remain for text.
    TRect r{x, y, int16_t(x + cols * cw + 8), int16_t(y + rows * ch + 8)};
    PTTYWin w = NewTtyWin(r, style, 2);
    dos::out(prompt);
    answer = dos::read_line(255);
    // The window is only up for the question; disposing it restores the screen and the earlier
    // text state.
    DisposeTtyWin(w);
}

const PictureRec& PopIcon() {
    static PictureRec icon;
    static uint32_t loaded_at;
    // Static data is filled again after each new load, by the same rule as the pointer bitmaps of
    // the meters.
    if (icon.PicPtr.null() || loaded_at != GfxLoads()) {
        FarPtr bits = platform::static_alloc(POP_ICON_BYTES);
        platform::write_mem(bits, POP_ICON_BITS, POP_ICON_BYTES);
        icon = {POP_ICON_SIZE, POP_ICON_SIZE, bits};
        loaded_at = GfxLoads();
    }
    return icon;
}

void PopUp(std::string_view line1, std::string_view line2) {
    const PictureRec& icon = PopIcon();
    const int16_t W = int16_t(icon.XDim), H = int16_t(icon.YDim);
    // The box is three icons wide and one high, centred on the screen: for a 32-pixel icon, 96 x
    // 32.
    int16_t x1 = int16_t(CenterX(ScreenRect) - 3 * W / 2), y1 = int16_t(CenterY(ScreenRect) - H / 2);
    TRect box{x1, y1, int16_t(x1 + 3 * W - 1), int16_t(y1 + H - 1)}, outer;
    InflateRect(box, outer, 4, 4);
    uint16_t size;
    FarPtr saved = SaveUnder(outer, size);
    // The larger rectangle is filled with the foreground and the box cleared on top of it, which
    // leaves a border 4 pixels thick.
    FillRect(outer, FgPattern, MODE_NORMAL, PLANES_BOTH);
    FillRect(box, BgPattern, MODE_NORMAL, PLANES_BOTH);
    PutImage(icon, x1, y1, MODE_NORMAL, PLANE_1);
    TRect text = box, upper, lower;
    // The text keeps clear of the icon at the left, one line in each half of the height.
    text.x1 = int16_t(text.x1 + 32);
    SplitDown(text, upper, lower, uint16_t(RectHeight(text)) >> 1);
    SelectGfxFont(0);
    TextCentered(upper, line1, FgMode, PLANES_BOTH);
    TextCentered(lower, line2, FgMode, PLANES_BOTH);
    WaitKey();
    ReadKey();
    // The saved block lives only for this call, so a pop-up leaves nothing on the heap.
    RestoreImage(saved);
    FreeMem(saved);
}

void NoInit(std::string_view type_name) { PopUp(type_name, "No-init"); }
