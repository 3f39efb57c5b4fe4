#!/usr/bin/env python3
"""The reference a user would write instead of the tool: send each request of
a list with pyserial and read its 23-byte reply. Prints the seconds taken.

Usage: reference_exchanges.py DEVICE BAUD REQUESTS_FILE [--with-open]
(one request in hex a line). DEVICE may be any name pyserial opens, its
network clients included (rfc2217://HOST:PORT, socket://HOST:PORT); with
--with-open the time includes opening the port.
"""
import sys
import time

import serial

FRAME = 23


def main():
    device, baud, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with_open = "--with-open" in sys.argv[4:]
    with open(path) as f:
        requests = [bytes.fromhex(line.strip()) for line in f if line.strip()]
    start = time.perf_counter()
    port = serial.serial_for_url(device, baud, timeout=2)
    if not with_open:
        start = time.perf_counter()
    for request in requests:
        port.reset_input_buffer()
        port.write(request)
        reply = port.read(FRAME)
        if len(reply) != FRAME:
            sys.exit("no whole reply to " + request.hex())
    print(time.perf_counter() - start)
    port.close()


if __name__ == "__main__":
    main()
