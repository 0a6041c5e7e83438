#!/usr/bin/env python3
"""A client of the file transfer protocol of its own, fetching a file from xferhost across a socat
pty pair, that times each packet as it comes.

It is written from the protocol's description, not from the kit's code: packets of a 7-byte header
(checksum, kind, length, param; little-endian) and their data, the checksum the sum of length, kind,
param, the data bytes and 0xDEAD. It reads a packet by its length field, not by the gap that ends
it, so it answers as soon as the last byte is there, as a quick peer on a wire would.

For every packet it checks:
- its first byte comes no later than the line and the protocol allow after the packet that asked
  for it (the asking packet's characters at the card's 11 bits a character, the 6 ms gap that ends
  it, xferhost's 5 ms pause), plus two character times (at least 2 ms), plus an allowance for the
  host's own scheduling;
- its last byte comes no earlier than the packet's own line time after its first (in the host
  device's characters, 8N1), less that bound: the line end gives bytes when a wire would, so an
  answer to a packet finds the card where the wire would have.
The median lateness must be within the bound itself. The file must arrive whole.

Exit code 0 when all holds, 1 with the figures when not, 2 when the set-up fails.
"""
import argparse
import os
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import tty

HOST_ALLOWANCE_S = 0.003  # the host's scheduling of this script and of xferhost, beyond the bound


def packet(kind, param, data=b""):
    checksum = (len(data) + kind + param + sum(data) + 0xDEAD) & 0xFFFF
    return struct.pack("<HBHH", checksum, kind, len(data), param) + data


class Line:
    def __init__(self, path):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        self.buf = bytearray()

    def write(self, data):
        os.write(self.fd, data)

    def take(self, n, limit_s):
        """n bytes within limit_s, or None; with the times the first and the last of them came."""
        end = time.monotonic() + limit_s
        first = time.monotonic() if self.buf else None
        while len(self.buf) < n:
            ready, _, _ = select.select([self.fd], [], [], max(0.0, end - time.monotonic()))
            if not ready:
                return None, None, None
            got = os.read(self.fd, 4096)
            if first is None:
                first = time.monotonic()
            self.buf += got
        out = bytes(self.buf[:n])
        del self.buf[:n]
        return out, first, time.monotonic()


def fetch(bin_dir, rate, size, work):
    drive = os.path.join(work, "drive")
    os.makedirs(drive)
    content = bytes((i * 7 + i // 256) & 0xFF for i in range(size))
    with open(os.path.join(drive, "F"), "wb") as f:
        f.write(content)
    card = os.path.join(work, "card")
    subprocess.run([os.path.join(bin_dir, "vcard"), "make", card, "--model", "3T50"], check=True,
                   stdout=subprocess.DEVNULL)
    a, b = os.path.join(work, "a"), os.path.join(work, "b")
    socat = subprocess.Popen(["socat", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b],
                             stderr=subprocess.DEVNULL)
    host = None
    try:
        deadline = time.monotonic() + 10
        while not (os.path.exists(a) and os.path.exists(b)):
            if time.monotonic() > deadline:
                raise RuntimeError("socat made no pty pair")
            time.sleep(0.01)
        env = dict(os.environ, VORN_CARD=card, VORN_DRIVE_C=drive, VORN_SCU="tty:" + b)
        host = subprocess.Popen([os.path.join(bin_dir, "xferhost"), str(rate)], env=env, stdin=subprocess.DEVNULL,
                                stdout=open(os.path.join(work, "host.log"), "wb"), stderr=subprocess.STDOUT)
        line = Line(a)
        char_s = 11.0 / rate
        bound_s = max(0.002, 2 * char_s)
        name = b"F"
        ask = packet(2, 0, bytes([len(name)]) + name + bytes(128 - len(name)) + bytes(4))
        rows, got, block, answered = [], b"", 0, False
        start = time.monotonic()
        while True:
            sent = time.monotonic()
            line.write(ask)
            head, first, _ = line.take(7, 1.0)
            if head is None:
                # Until xferhost serves, the request is repeated, as a client does on silence.
                if not answered and time.monotonic() - start < 30:
                    continue
                raise RuntimeError("no answer to a packet of kind %d" % ask[2])
            kind, n = head[2], head[3] | head[4] << 8
            data, _, last = line.take(n, 5 + 2 * n * char_s)
            if data is None:
                raise RuntimeError("a packet of kind %d stopped short" % kind)
            if head[:2] != packet(kind, head[5] | head[6] << 8, data)[:2]:
                raise RuntimeError("a packet of kind %d came damaged" % kind)
            if answered:  # the first answer may be to an earlier repeat of the request
                owed = len(ask) * char_s + 0.006 + 0.005
                # On the line (the host device, 8N1: 10 bits a character) the last byte is whole
                # 6 + n characters after the first.
                rows.append((kind, n, first - sent - owed, last - first, (6 + n) * 10.0 / rate))
            answered = True
            if kind == 9:
                got += data
            if kind == 5:
                break
            block = 1 if kind == 3 else block + 1 if kind == 9 else block
            ask = packet(10, block)
        line.write(packet(7, 0))
        host.wait(10)
        return rows, got == content, bound_s
    finally:
        if host and host.poll() is None:
            host.kill()
            host.wait()
        socat.terminate()
        socat.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--rate", type=int, required=True)
    ap.add_argument("--size", type=int, default=3000)
    args = ap.parse_args()
    if not shutil.which("socat"):
        print("socat is not installed")
        return 2
    work = tempfile.mkdtemp(prefix="vorn_peer_")
    try:
        rows, whole, bound_s = fetch(args.bin, args.rate, args.size, work)
    except (RuntimeError, subprocess.SubprocessError, OSError) as e:
        print("fetch failed: %s" % e)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    faults = []
    if not whole:
        faults.append("the file did not arrive whole")
    if len(rows) < 2:
        faults.append("only %d packets timed" % len(rows))
    for kind, n, late, spread, line_time in rows:
        print("kind %d, %4d data bytes: first byte %6.2f ms late, last byte %8.2f ms after it (on a wire %8.2f ms)" %
              (kind, n, late * 1000, spread * 1000, line_time * 1000))
        if late > bound_s + HOST_ALLOWANCE_S:
            faults.append("a packet of kind %d came %.2f ms late" % (kind, late * 1000))
        if spread < line_time - bound_s:
            faults.append("a packet of kind %d came whole %.2f ms before a wire would have given it" %
                          (kind, (line_time - spread) * 1000))
    if rows and statistics.median(r[2] for r in rows) > bound_s:
        faults.append("the median packet came %.2f ms late" % (statistics.median(r[2] for r in rows) * 1000))
    print("bound: %.2f ms" % (bound_s * 1000))
    for f in faults:
        print("FAULT: " + f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
