#!/usr/bin/env python3
"""Helpers of scripts/make-fuzz-seeds.sh.

  fuzz_seeds.py relay LISTEN_SOCKET CAMERA_SOCKET RECORD_DIR
      Serves LISTEN_SOCKET like a simulated camera: every connection is passed on to the real
      camera at CAMERA_SOCKET and its bytes are recorded unchanged, per connection, in
      RECORD_DIR/NNN.host (host to camera) and RECORD_DIR/NNN.camera (camera to host).
      Runs until SIGTERM.

  fuzz_seeds.py split RECORD_DIR SEEDS_DIR
      Turns the recorded connections into seed inputs:
        SEEDS_DIR/fuzz_simlink_frames/   each connection's byte streams (host and camera side),
                                         camera streams cut after whole frames at 64 KiB;
        SEEDS_DIR/fuzz_brisa_dispatcher/ the command packets the host sent, at most 64 per seed.

The framing read here is the simulated link's (docs/simlink.md): a 16-byte little-endian header
(magic "KSL1", u16 type, u16 tag, u32 payload length, u32 argument) and the payload.
"""
import os
import selectors
import signal
import socket
import struct
import sys
import threading

HEADER = struct.Struct("<IHHII")
MAGIC = 0x314C534B
COMMAND_PACKETS = 1
PACKET_SIZE = 512
MAX_PACKETS_PER_SEED = 64
MAX_CAMERA_STREAM = 64 * 1024


def relay_connection(host, camera_path, record_base):
    camera = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        camera.connect(camera_path)
    except OSError:
        host.close()
        camera.close()
        return
    recorded = {host: bytearray(), camera: bytearray()}
    peer = {host: camera, camera: host}
    open_ends = {host, camera}
    selector = selectors.DefaultSelector()
    for end in open_ends:
        selector.register(end, selectors.EVENT_READ)
    while open_ends:
        for key, _ in selector.select():
            end = key.fileobj
            try:
                chunk = end.recv(1 << 20)
            except OSError:
                chunk = b""
            if chunk:
                recorded[end] += chunk
                try:
                    peer[end].sendall(chunk)
                except OSError:
                    pass
                continue
            selector.unregister(end)
            open_ends.discard(end)
            try:
                peer[end].shutdown(socket.SHUT_WR)
            except OSError:
                pass
    host.close()
    camera.close()
    if recorded[host] or recorded[camera]:
        with open(record_base + ".host", "wb") as f:
            f.write(recorded[host])
        with open(record_base + ".camera", "wb") as f:
            f.write(recorded[camera])


def relay(listen_path, camera_path, record_dir):
    os.makedirs(record_dir, exist_ok=True)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(listen_path)
    os.chmod(listen_path, 0o600)
    server.listen(8)
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    count = 0
    while True:
        host, _ = server.accept()
        base = os.path.join(record_dir, f"{count:03d}")
        count += 1
        threading.Thread(target=relay_connection, args=(host, camera_path, base)).start()


def frames(stream):
    """(type, payload, end offset) of every whole frame at the start of a recorded stream."""
    offset = 0
    while offset + HEADER.size <= len(stream):
        magic, kind, _tag, length, _argument = HEADER.unpack_from(stream, offset)
        end = offset + HEADER.size + length
        if magic != MAGIC or end > len(stream):
            return
        yield kind, stream[offset + HEADER.size:end], end
        offset = end


def split(record_dir, seeds_dir):
    link_dir = os.path.join(seeds_dir, "fuzz_simlink_frames")
    dispatcher_dir = os.path.join(seeds_dir, "fuzz_brisa_dispatcher")
    os.makedirs(link_dir, exist_ok=True)
    os.makedirs(dispatcher_dir, exist_ok=True)
    sessions = sorted({name.split(".")[0] for name in os.listdir(record_dir)})
    for session in sessions:
        label = session
        label_file = os.path.join(record_dir, session + ".label")
        if os.path.exists(label_file):
            with open(label_file) as f:
                label = f.read().strip()
        with open(os.path.join(record_dir, session + ".host"), "rb") as f:
            host = f.read()
        with open(os.path.join(record_dir, session + ".camera"), "rb") as f:
            camera = f.read()
        if not host:
            continue  # a look whether the camera is there: nothing worth keeping
        with open(os.path.join(link_dir, label + "-host"), "wb") as f:
            f.write(host)
        cut = 0
        for _kind, _payload, end in frames(camera):
            if end > MAX_CAMERA_STREAM and cut > 0:
                break
            cut = end
        if cut:
            with open(os.path.join(link_dir, label + "-camera"), "wb") as f:
                f.write(camera[:cut])
        packets = [payload[i:i + PACKET_SIZE]
                   for kind, payload, _end in frames(host) if kind == COMMAND_PACKETS
                   for i in range(0, len(payload), PACKET_SIZE)]
        for n, first in enumerate(range(0, len(packets), MAX_PACKETS_PER_SEED)):
            with open(os.path.join(dispatcher_dir, f"{label}-{n}"), "wb") as f:
                f.write(b"".join(packets[first:first + MAX_PACKETS_PER_SEED]))


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "relay":
        relay(*sys.argv[2:])
    elif len(sys.argv) == 4 and sys.argv[1] == "split":
        split(*sys.argv[2:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
