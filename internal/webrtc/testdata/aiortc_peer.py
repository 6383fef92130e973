"""An independent peer for the interoperation tests (run with Debian's /usr/bin/python3).

Usage: aiortc_peer.py offer|answer
Descriptions travel as one JSON line each: the peer writes its own on standard output and
reads the other side's from standard input. Every binary message that arrives is sent back on
its channel; when a channel opens, the peer first sends b"aiortc:" + the channel's label.
The peer ends when standard input closes.
"""
import asyncio
import json
import sys

import aioice.ice
from aiortc import RTCConfiguration, RTCPeerConnection, RTCSessionDescription

# Tests stay on loopback; aioice would otherwise gather on every other interface only.
aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"]


def log(*args):
    print("aiortc:", *args, file=sys.stderr, flush=True)


def serve(channel):
    @channel.on("message")
    def on_message(message):
        if isinstance(message, bytes):
            channel.send(message)

    def greet():
        channel.send(b"aiortc:" + channel.label.encode())

    if channel.readyState == "open":
        greet()
    else:
        channel.on("open", greet)


async def read_line(loop):
    return await loop.run_in_executor(None, sys.stdin.readline)


def write_description(desc):
    sys.stdout.write(json.dumps({"type": desc.type, "sdp": desc.sdp}) + "\n")
    sys.stdout.flush()


async def main(role):
    loop = asyncio.get_running_loop()
    # No servers at all: nothing leaves this machine.
    pc = RTCPeerConnection(RTCConfiguration(iceServers=[]))

    @pc.on("connectionstatechange")
    def on_state():
        log("state", pc.connectionState)

    @pc.on("datachannel")
    def on_channel(channel):
        serve(channel)

    if role == "offer":
        serve(pc.createDataChannel("spolehlivy"))
        serve(pc.createDataChannel("neusporadany", ordered=False, maxRetransmits=0))
        await pc.setLocalDescription(await pc.createOffer())
        write_description(pc.localDescription)
        answer = json.loads(await read_line(loop))
        await pc.setRemoteDescription(RTCSessionDescription(answer["sdp"], answer["type"]))
    else:
        offer = json.loads(await read_line(loop))
        await pc.setRemoteDescription(RTCSessionDescription(offer["sdp"], offer["type"]))
        await pc.setLocalDescription(await pc.createAnswer())
        write_description(pc.localDescription)

    while await read_line(loop):
        pass
    await pc.close()


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1]))
