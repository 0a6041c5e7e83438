// RIPL (remote initial program load), the server's side: it finds the card's
// RIPL client on a serial line, takes its system identification, sends the
// header and the image, each byte echoed back and compared.
//
// Everything is polled on one 8250 UART at a base port; all time-outs count
// changes of the BIOS tick count at 0040:006C.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Results of every step above the byte level.
enum link_result : int {
    LINK_OK = 0,
    LINK_TX_FAIL = 1,   // the transmitter did not become ready within 3 ticks
    LINK_NO_REPLY = 2,  // no byte arrived within the wait
    LINK_BAD_ECHO = 3,  // the byte that came back differs (in the search: the reply was not SYN)
};

//@{
// The client's control characters: enquiry, synchronous idle and unit separator.
constexpr uint8_t RIPL_ENQ = 0x05, RIPL_SYN = 0x16, RIPL_US = 0x1F;
//@}

// The boot and the manufacturing load points a server names in its search.
constexpr const char* RIPL_POINT_BOOT = "Vorn RIPL boot.";
// The manufacturing load point.
constexpr const char* RIPL_POINT_MFG = "Vorn RIPL mfg.";

// The base port of COM port 1 to 4 (0 for any other number).
uint16_t com_base(unsigned com);

// Baud codes 0 to 11: code 10 is taken as 9 and codes above 11 as 7.
uint8_t clamp_baud_code(uint8_t code);
// The UART divisor of a baud code.
uint16_t baud_divisor(uint8_t code);
// The rate as printed: 1843200 / (16 x divisor).
uint32_t baud_rate(uint8_t code);

// The header: 11 bytes, little-endian.
struct ripl_header {
    uint16_t load_offset = 0;  // where the image goes: its offset
    uint16_t load_segment = 0x07C0;  // and its segment
    uint32_t byte_count = 0;  // the image's length in bytes
    uint8_t baud_code = 7;  // the rate the client changes to after the header
    uint16_t check_word = 0;  // two's complement of the sum of bytes 0 to 8

    // The header's size on the line.
    static constexpr int SIZE = 11;
    // Fills in check_word over bytes 0 to 8, then gives the bytes in wire order.
    void bytes(uint8_t out[SIZE]);
};
// Two's complement of the 16-bit sum of the bytes.
uint16_t check_word_of(const uint8_t* p, uint32_t n);

// Waits n changes of the BIOS tick count.
void wait_ticks(unsigned n);

// Port level, on the UART at `port`.
// Whether a UART answers at `port`.
bool com_port_present(uint16_t port);
// Sets the UART's rate to a baud code, 8 data bits, no parity, one stop bit; waits 2 ticks.
void set_baud(uint16_t port, uint8_t code);
// Holds the line in the break state for 2 ticks.
void send_break(uint16_t port);
int send_byte(uint16_t port, uint8_t b);    // 0, or -1 when the transmitter stays busy 3 ticks
int read_byte(uint16_t port, unsigned n);   // the byte, or -1 after n ticks
// Sends a byte and waits up to n ticks for its echo: a link_result.
int send_echoed(uint16_t port, uint8_t b, unsigned n);
// Reads a byte within n ticks and sends it back: a link_result.
int read_echoing(uint16_t port, unsigned n, uint8_t& b);

// Exchange level, in the order a server calls them.
// Finds the client: a break, ENQ, the load point and US, then SYN awaited (a link_result).
int search_client(uint16_t port, const char* point);
int rcvsysid(uint16_t port, char* buffer, unsigned limit);  // buffer holds limit + 1 bytes
// Sends the header, each byte echoed (a link_result).
int xmitriplheader(uint16_t port, ripl_header& h);
// The image is one block that may pass 64 KB; progress goes to standard
// output every `interval` bytes.
int xmitripldata(uint16_t port, platform::FarPtr image, uint32_t count, uint16_t interval);
