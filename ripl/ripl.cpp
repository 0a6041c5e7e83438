/*
 * Sends a boot image to a client over a polled UART. After the search and the identification, the
 * header, the image and its check word go out one byte at a time, each compared with its echo
 * before the next is sent. The byte functions return -1 on a time-out; the exchange functions turn
 * that into a link_result and stop at the first failure, without a retry. Nothing is remembered
 * between calls, so the caller passes the port each time and calls set_baud itself when the rate
 * changes.
 */
#include "ripl/ripl.h"

#include "platform/dos.h"

using platform::FarPtr;

namespace {
// Three registers share offset 0: with LCR_DLAB clear a read gives RBR and a write goes to THR,
// and with it set the offset is the divisor's low byte.
constexpr uint16_t RBR = 0, THR = 0, DLL = 0, DLM = 1, LCR = 3, MCR = 4, LSR = 5;
constexpr uint8_t LSR_DR = 0x01, LSR_THRE = 0x20;
constexpr uint8_t LCR_8N1 = 0x03, LCR_DLAB = 0x80, LCR_BREAK = 0x40;
constexpr FarPtr TICKS{0x0040, 0x006C};

uint32_t ticks() { return platform::peekd(TICKS); }

// One byte on from p, carrying into the segment so the pointer stays normal.
FarPtr next_byte(FarPtr p) { return FarPtr::from_linear(p.linear() + 1); }
}  // namespace

uint16_t com_base(unsigned com) {
    static const uint16_t base[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
    return com >= 1 && com <= 4 ? base[com - 1] : 0;
}

uint8_t clamp_baud_code(uint8_t code) {
    // Codes 9 and 10 have the same divisor, 3, so this changes the code but not the rate.
    if (code == 10) return 9;
    if (code > 11) return 7;
    return code;
}

// The clamp keeps the index within the table's twelve entries for every possible code.
uint16_t baud_divisor(uint8_t code) {
    static const uint16_t divisor[12] = {96, 64, 58, 48, 32, 24, 16, 12, 6, 3, 3, 1};
    return divisor[clamp_baud_code(code)];
}

// Integer division drops the fraction: code 2 has divisor 58 and gives 1986.
uint32_t baud_rate(uint8_t code) { return 1843200UL / (16UL * baud_divisor(code)); }

uint16_t check_word_of(const uint8_t* p, uint32_t n) {
    uint16_t sum = 0;
    for (uint32_t i = 0; i < n; i++) sum = uint16_t(sum + p[i]);
    return uint16_t(-sum);
}

void ripl_header::bytes(uint8_t b[SIZE]) {
    b[0] = uint8_t(load_offset);
    b[1] = uint8_t(load_offset >> 8);
    b[2] = uint8_t(load_segment);
    b[3] = uint8_t(load_segment >> 8);
    for (int i = 0; i < 4; i++) b[4 + i] = uint8_t(byte_count >> (8 * i));
    // The clamped code goes on the line and into the check word, while the field keeps its value.
    b[8] = clamp_baud_code(baud_code);
    // With the default fields the bytes sum to C0 + 07 + 07 = CE, so the check word is FF32 and
    // goes out as 32 FF.
    check_word = check_word_of(b, 9);
    b[9] = uint8_t(check_word);
    b[10] = uint8_t(check_word >> 8);
}

// The first change may come at once, so n ticks last between n - 1 and n full tick periods.
// Interrupts must be on, or the count stands still and the loop never ends.
void wait_ticks(unsigned n) {
    while (n--) {
        uint32_t t = ticks();
        while (ticks() == t) {
        }
    }
}

bool com_port_present(uint16_t port) {
    platform::disable();
    uint8_t b = platform::inp(port + MCR);
    // Inverts the low four modem control bits and looks whether they read back. With b = 0B, 04 is
    // written and 04 ^ 0F gives 0B again; a port that always reads FF gives F0 against 0F and
    // fails.
    platform::outp(port + MCR, uint8_t((b & 0x0F) ^ 0x0F));
    uint8_t c = platform::inp(port + MCR);
    platform::outp(port + MCR, b);
    platform::enable();
    return uint8_t(c ^ 0x0F) == (b & 0x0F);
}

void set_baud(uint16_t port, uint8_t code) {
    uint16_t d = baud_divisor(code);
    // LCR_DLAB must be set before the divisor is written and cleared afterwards, or data bytes
    // would land in the divisor latch.
    platform::outp(port + LCR, LCR_DLAB | LCR_8N1);
    platform::outp(port + DLL, uint8_t(d));
    platform::outp(port + DLM, uint8_t(d >> 8));
    platform::outp(port + LCR, LCR_8N1);
    wait_ticks(2);
}

void send_break(uint16_t port) {
    platform::disable();
    uint8_t l = platform::inp(port + LCR);
    platform::outp(port + LCR, uint8_t((l & ~LCR_BREAK) | LCR_BREAK));
    // Interrupts come back on for the wait, which needs the timer interrupt to move the tick
    // count.
    platform::enable();
    wait_ticks(2);
    platform::disable();
    platform::outp(port + LCR, uint8_t(platform::inp(port + LCR) & ~LCR_BREAK));
    platform::enable();
}

int send_byte(uint16_t port, uint8_t b) {
    for (int n = 0; n < 3; n++) {
        uint32_t t = ticks();
        do {
            if (platform::inp(port + LSR) & LSR_THRE) {
                platform::outp(port + THR, b);
                return 0;
            }
        } while (ticks() == t);
    }
    return -1;
}

// With n = 0 it returns -1 without looking at the port.
int read_byte(uint16_t port, unsigned n) {
    while (n--) {
        uint32_t t = ticks();
        do {
            if (platform::inp(port + LSR) & LSR_DR) return platform::inp(port + RBR);
        } while (ticks() == t);
    }
    return -1;
}

int send_echoed(uint16_t port, uint8_t b, unsigned n) {
    if (send_byte(port, b) < 0) return LINK_TX_FAIL;
    int e = read_byte(port, n);
    if (e < 0) return LINK_NO_REPLY;
    return e == b ? LINK_OK : LINK_BAD_ECHO;
}

int read_echoing(uint16_t port, unsigned n, uint8_t& b) {
    int c = read_byte(port, n);
    if (c < 0) return LINK_NO_REPLY;
    if (send_byte(port, uint8_t(c)) < 0) return LINK_TX_FAIL;
    b = uint8_t(c);
    return LINK_OK;
}

int search_client(uint16_t port, const char* point) {
    send_break(port);
    if (send_byte(port, RIPL_ENQ) < 0) return LINK_TX_FAIL;
    for (const char* p = point; *p; p++)
        if (send_byte(port, uint8_t(*p)) < 0) return LINK_TX_FAIL;
    if (send_byte(port, RIPL_US) < 0) return LINK_TX_FAIL;
    // No byte of the search is echoed; the client answers once, after the closing US.
    int r = read_byte(port, 2);
    if (r < 0) return LINK_NO_REPLY;
    return r == RIPL_SYN ? LINK_OK : LINK_BAD_ECHO;
}

// Bytes past limit are still read and echoed, so the client can finish. With limit 3, ABCDE is
// kept as ABC. The closing US is echoed too but not stored.
int rcvsysid(uint16_t port, char* buffer, unsigned limit) {
    for (unsigned i = 0;; i++) {
        uint8_t c;
        int r = read_echoing(port, 6, c);
        if (r != LINK_OK) return r;
        if (c == RIPL_US) {
            buffer[i < limit ? i : limit] = 0;
            return LINK_OK;
        }
        if (i < limit) buffer[i] = char(c);
        else if (i == limit) buffer[i] = 0;
    }
}

int xmitriplheader(uint16_t port, ripl_header& h) {
    uint8_t b[ripl_header::SIZE];
    h.bytes(b);
    for (uint8_t x : b) {
        int r = send_echoed(port, x, 6);
        if (r != LINK_OK) return r;
    }
    return LINK_OK;
}

int xmitripldata(uint16_t port, FarPtr image, uint32_t count, uint16_t interval) {
    uint16_t sum = 0;
    uint16_t countdown = 0;
    FarPtr p = image;
    while (count > 0) {
        if (countdown == 0) {
            // The countdown starts at zero, so the first count appears before any byte is sent:
            // 300 bytes at interval 100 show 300, 200, 100 and then 0. An interval of 0 wraps the
            // countdown and prints every 65536 bytes.
            countdown = interval;
            dos::printf("\r       \r%lu", (unsigned long)count);
        }
        uint8_t b = platform::peekb(p);
        int r = send_echoed(port, b, 6);
        if (r != LINK_OK) return r;
        sum = uint16_t(sum + b);
        p = next_byte(p);
        count--;
        countdown--;
    }
    dos::printf("\r0      ");
    // Covers the image bytes alone, so their 16-bit sum plus this word is zero. The low byte goes
    // first.
    uint16_t check = uint16_t(-sum);
    int r = send_echoed(port, uint8_t(check), 6);
    if (r != LINK_OK) return r;
    return send_echoed(port, uint8_t(check >> 8), 6);
}
