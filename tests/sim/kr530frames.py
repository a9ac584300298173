#!/usr/bin/python3
"""Reads the older board's frames as an outside program would.

kr530frames.py SIMULATOR [--frames N]   starts the simulator with --model kr530
                                        beneath a fresh folder, then checks
kr530frames.py --sysroot DIR [--frames N]   uses a simulator already running

Asks "get vfoa:freq" on the control socket, then reads N frames from
dev/ttyS1 and checks each one's size, header and word-wise CRC-32. Exit
status 0 when all pass.
"""
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

FRAME = 4136
HEADER = b"\xaa\x55\x55\xaa"


def crc32_words(data):
    crc = 0xFFFFFFFF
    for (word,) in struct.iter_unpack("<I", data):
        crc ^= word
        for _ in range(32):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else (crc << 1)
            crc &= 0xFFFFFFFF
    return crc


def ask(root, line):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(10)
        s.connect(os.path.join(root, "sim.ctl"))
        s.sendall(line.encode() + b"\n")
        answer = b""
        while not answer.endswith(b"\n"):
            chunk = s.recv(4096)
            if not chunk:
                break
            answer += chunk
    return answer.decode().strip()


def read_frames(root, count, deadline_s=60):
    fd = os.open(os.path.join(root, "dev/ttyS1"), os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
    buf = b""
    good = 0
    end = time.monotonic() + deadline_s
    try:
        while good < count and time.monotonic() < end:
            try:
                buf += os.read(fd, 65536)
            except BlockingIOError:
                time.sleep(0.005)
                continue
            while True:
                at = buf.find(HEADER)
                if at < 0 or len(buf) - at < FRAME:
                    break
                frame = buf[at:at + FRAME]
                buf = buf[at + FRAME:]
                (crc,) = struct.unpack_from("<I", frame, FRAME - 4)
                if crc32_words(frame[:FRAME - 4]) != crc:
                    print("bad CRC", file=sys.stderr)
                    return False
                good += 1
    finally:
        os.close(fd)
    return good >= count


def main(argv):
    frames = 25
    if "--frames" in argv:
        i = argv.index("--frames")
        frames = int(argv[i + 1])
        del argv[i:i + 2]
    proc = None
    if len(argv) == 3 and argv[1] == "--sysroot":
        root = argv[2]
    elif len(argv) == 2:
        root = tempfile.mkdtemp(prefix="kr530frames-")
        proc = subprocess.Popen([argv[1], "--sysroot", root, "--model", "kr530"],
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        if proc.stdout.readline().strip() != b"ready":
            print("the simulator did not get ready", file=sys.stderr)
            return 1
    else:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        answer = ask(root, "get vfoa:freq")
        if not answer.startswith("OK "):
            print("control socket: " + answer, file=sys.stderr)
            return 1
        # The first bytes may be the end of a frame sent before we opened.
        if not read_frames(root, frames + 1):
            print("fewer than %d good frames" % frames, file=sys.stderr)
            return 1
        print("%d frames good; vfoa:freq %s" % (frames, answer[3:]))
        return 0
    finally:
        if proc:
            proc.terminate()
            proc.wait(10)
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
