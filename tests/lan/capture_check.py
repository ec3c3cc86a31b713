#!/usr/bin/env python3
"""Looks for texts and file contents in a pcap of the test LAN (Ethernet, IPv4).

The program's datagrams are scrambled with fixed keys, so a classic line or file name would not
show in the raw bytes: every UDP datagram is also unscrambled the way a copy reads it (the
envelope, then a public line's body and a classic private line), and each TCP direction is
reassembled, so a file's bytes never straddle two segments. A text or window counts as seen when
it stands in any of these views or in the raw capture.

  capture_check.py PCAP [--present TEXT]... [--absent TEXT]...
                        [--present-file FILE]... [--absent-file FILE]...

A file is checked as 64-byte windows every 512 bytes (and its last 64): an absent file may show
none of them, a present one all of them. Exit status 0 when every check holds.
"""
import argparse
import struct
import sys

ENVELOPE_KEY = b"Murmurax"
BODY_KEY = b"70461"
WINDOW = 64
STEP = 512


def scramble(text, key):
    """The keyed XOR of the protocol: laid on the text from its last byte backwards."""
    extended = str(len(key)).encode() + key + str(len(text)).encode()
    m, n = len(extended), len(text)
    return bytes(text[i] ^ extended[(n - 1 - i) % m] for i in range(n))


def frames(path):
    with open(path, "rb") as f:
        data = f.read()
    magic = data[:4]
    order = {b"\xd4\xc3\xb2\xa1": "<", b"\x4d\x3c\xb2\xa1": "<",
             b"\xa1\xb2\xc3\xd4": ">", b"\xa1\xb2\x3c\x4d": ">"}.get(magic)
    if order is None:
        sys.exit("not a pcap file: " + path)
    if struct.unpack(order + "I", data[20:24])[0] != 1:
        sys.exit("the capture is not Ethernet")
    at = 24
    while at + 16 <= len(data):
        length = struct.unpack(order + "I", data[at + 8:at + 12])[0]
        yield data[at + 16:at + 16 + length]
        at += 16 + length


def ip_datagrams(path):
    """(protocol, source, destination, payload) per IPv4 datagram, fragments joined."""
    fragments = {}
    for frame in frames(path):
        if frame[12:14] != b"\x08\x00":
            continue
        ip = frame[14:]
        header = (ip[0] & 15) * 4
        total, ident, flags = struct.unpack("!HHH", ip[2:8])
        proto, src, dst = ip[9], ip[12:16], ip[16:20]
        body = ip[header:total]
        more, offset = flags & 0x2000, (flags & 0x1FFF) * 8
        if not more and not offset:
            yield proto, src, dst, body
            continue
        parts = fragments.setdefault((src, dst, proto, ident), {})
        parts[offset] = (body, more)
        joined, end = b"", 0
        for start in sorted(parts):
            if start != end:
                break
            joined += parts[start][0]
            end = start + len(parts[start][0])
            if not parts[start][1]:
                del fragments[(src, dst, proto, ident)]
                yield proto, src, dst, joined
                break


def views(path):
    """The raw capture, each reassembled TCP direction, each UDP datagram as a copy reads it."""
    with open(path, "rb") as f:
        out = [f.read()]
    streams = {}
    udp = 0
    for proto, src, dst, body in ip_datagrams(path):
        if proto == 17:
            payload = body[8:]
            plain = scramble(payload, ENVELOPE_KEY)
            out += [payload, plain]
            fields = plain.split(b"\0", 7)
            if len(fields) == 8:
                udp += 1
                serial, nick, rest = fields[1], fields[6], fields[7]
                out += [scramble(rest, BODY_KEY), scramble(scramble(rest, serial), nick)]
        elif proto == 6:
            sport, dport, seq = struct.unpack("!HHI", body[:8])
            offset = (body[12] >> 4) * 4
            flow = streams.setdefault((src, sport, dst, dport), {"base": None, "parts": {}})
            if body[13] & 0x02:  # SYN: the data starts one after its sequence number
                flow["base"] = (seq + 1) & 0xFFFFFFFF
            if len(body) > offset:
                flow["parts"][seq] = body[offset:]
    for flow in streams.values():
        if not flow["parts"]:
            continue
        base = flow["base"] if flow["base"] is not None else min(flow["parts"])
        stream = bytearray()
        for seq, data in flow["parts"].items():
            at = (seq - base) & 0xFFFFFFFF
            if len(stream) < at + len(data):
                stream.extend(bytes(at + len(data) - len(stream)))
            stream[at:at + len(data)] = data
        out.append(bytes(stream))
    tcp = sum(1 for flow in streams.values() if flow["parts"])
    return out, udp, tcp


def windows(path):
    with open(path, "rb") as f:
        data = f.read()
    starts = list(range(0, max(len(data) - WINDOW, 0) + 1, STEP))
    if len(data) > WINDOW:
        starts.append(len(data) - WINDOW)
    return [(s, data[s:s + WINDOW]) for s in starts]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("pcap")
    for option in ("present", "absent", "present_file", "absent_file"):
        parser.add_argument("--" + option.replace("_", "-"), action="append", default=[])
    args = parser.parse_args()
    haystacks, udp, tcp = views(args.pcap)
    print(f"capture: {udp} program datagrams, {tcp} TCP directions with data")

    def seen(needle):
        return any(needle in h for h in haystacks)

    ok = True
    for text in args.present:
        if not seen(text.encode()):
            print(f"not in the capture, though it travelled readable: {text}")
            ok = False
    for text in args.absent:
        if seen(text.encode()):
            print(f"readable in the capture: {text}")
            ok = False
    for path in args.present_file:
        parts = windows(path)
        found = sum(1 for _, w in parts if seen(w))
        if found != len(parts):
            print(f"{path}: only {found} of {len(parts)} windows in the capture")
            ok = False
    for path in args.absent_file:
        parts = windows(path)
        leaked = [at for at, w in parts if seen(w)]
        if leaked:
            print(f"{path}: {len(leaked)} of {len(parts)} windows readable in the capture, "
                  f"the first at byte {leaked[0]}")
            ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
