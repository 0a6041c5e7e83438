// Fuzz target for the packet receiver: the input arrives on a PC's COM1 as one
// burst of bytes and is gathered and classified as the clients do. A packet
// is only ever taken whole: its byte count agrees with its length and its
// checksum holds; anything past the record is dropped and the packet refused.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/boards/board.h"
#include "platform/lines/scripted_peer.h"
#include "platform/machine/machine.h"
#include "platform/machine/uart8250.h"
#include "platform/run.h"
#include "serial/serial_port.h"
#include "serial/xfer.h"

namespace {

std::string broken;
size_t in_size = 0;

int receive_one(const platform::Args&) {
    uart_open(0x3F8);
    uart_set_rate(0x3F8, 115200);
    // pullfile's link with short waits: the bytes come 5 polls apart, so the gap still ends the burst
    xfer_link link = xfer_link::plain_uart_client(0x3F8);
    link.first_limit = 1000;
    link.gap_limit = 100;
    xfer_engine e(link, [](const char*) {});
    uint8_t kind = e.receive_packet();
    const xfer_packet& p = e.receive_record();
    const receive_stats& st = e.last_receive();
    if (st.bytes != in_size) broken = "bytes lost or invented";
    if (st.overflow != (in_size > XFER_RECORD)) broken = "overflow misreported";
    if (in_size == 0 && kind != PK_TIMEOUT) broken = "silence not a time-out";
    if (kind > PK_TIMEOUT) {
        if (st.overflow || st.bytes != uint32_t(XFER_HEADER + p.length()) || p.length() > XFER_MAX_DATA)
            broken = "a packet taken that is not whole";
        if (packet_checksum(p) != p.checksum()) broken = "a packet taken with a bad checksum";
        if (kind != p.kind()) broken = "the kind is not the record's";
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1200) size = 1200;  // a little past the record is enough
    // One PC for all inputs: each run finds the receiver as the last one left it, as a real one would.
    static auto m_board = platform::make_machine(platform::Profile::of_model("PC"));
    static platform::Machine& m = *m_board;
    auto peer = std::make_shared<platform::ScriptedPeer>();
    uint64_t t = m.clock().now_ns() + 100000;
    // closer together than a line could carry them: the receiver keeps up, and the run stays short
    for (size_t i = 0; i < size; i++) peer->send_at(t += 5000, data[i]);
    platform::com_uart(m, 1)->connect(peer);
    broken.clear();
    in_size = size;
    m.clock().set_budget_ns(m.clock().now_ns() + 2'000'000'000);
    platform::run_program(m, receive_one, {});
    if (!broken.empty()) {
        fprintf(stderr, "packet receiver: %s\n", broken.c_str());
        abort();
    }
    return 0;
}
