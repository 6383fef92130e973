"""The machine's side of a session for the receiver's tests (run with Debian's /usr/bin/python3).

Usage: stroj.py --sluzba URL --relace NAME --klic KEY --ca FILE --h264 FILE [--adresa IP ...]

It offers through the signalling service's exchange ("/vymena/NAME/nabidka"), waits for the answer
("odpoved"), creates "obraz" and "zvuk" (unordered, no retransmissions) and then follows commands,
one JSON object a line on standard input:
  {"c": "odpovedi", "hex": [...]}            messages sent on "ovladani" whenever a hello "SR" comes
  {"c": "klic_na_zadost", "ano": true}       a key-frame request "KS" restarts the stream at its first frame
  {"c": "snimky", "pocet": N, "fps": F, "vynechat": [n, ...], "id": I}
                                             N frames of the H.264 stream behind the 17-byte header;
                                             the numbers listed are used up but not sent
  {"c": "posli", "kanal": L, "hex": H, "id": I}   raw bytes on a channel
  {"c": "opakuj", "kanal": L, "hex": H, "pocet": N, "cislovat": K, "id": I}
                                             the same raw message N times in a row (a flood); with K
                                             each copy has its number (u32, big-endian) at byte K
  {"c": "zavri", "kanal": L, "id": I}        closes a channel
  {"c": "kanaly", "label": L, "pocet": N, "zavrit": Z, "id": I}
                                             opens N more channels labelled L ("obraz" too),
                                             one after another; each waits until it is open or
                                             closed, with Z the machine then closes it itself, and
                                             the next starts once it is closed (at most 20 s each);
                                             reports {"u": "kanaly", "id": I, "pocet": closed};
                                             with "bez_resetu": true the machine never resets its
                                             side of them: the receiver's close counts, and their
                                             stream ids stay taken here
  {"c": "znovu", "label": L, "id": I}        announces a channel once more on the stream of the first
                                             channel "bez_resetu" left, then opens one more channel
                                             ("bez_resetu" too); once that one is open or closed,
                                             reports {"u": "kanaly", "id": I, "pocet": n}, n being
                                             1 if the receiver acknowledged the announcement, else 0
  {"c": "konec"}                             closes the connection and ends
Every pulse on "puls" goes back unchanged. Everything that happens is written to standard output,
one JSON object a line: {"u": "nabidka"}, {"u": "odpoved"}, {"u": "stav", "stav": S},
{"u": "kanal", "kanal": L, "stav": "open"|"close"}, {"u": "zprava", "kanal": L, "hex": H, "t": T},
{"u": "snimek", "poradi": n, "klic": K, "delka": D}, {"u": "kanaly", "id": I, "pocet": n},
{"u": "hotovo", "id": I}, {"u": "chyba", "text": X}.
The peer ends when standard input closes. What goes wrong on its side (ICE and DTLS states, consent,
aiortc's warnings, a failed task or command) is written to standard error, each line "stroj: …".
"""
import argparse
import asyncio
import json
import logging
import ssl
import struct
import sys
import time
import urllib.error
import urllib.request

import aioice.ice
from aiortc import RTCConfiguration, RTCPeerConnection, RTCSessionDescription
from aiortc import rtcdatachannel, rtcsctptransport

# Tests stay on loopback (or on the interfaces of a namespace they made themselves, --adresa);
# aioice would otherwise gather on every other interface of the machine.
ADRESY = ["127.0.0.1"]
aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: list(ADRESY)

HELLO = b"SR\x00\x03"

# aioice checks consent every 5 s with one try of 0.5 s and closes the connection after six misses
# in a row: on a loaded machine its own starved event loop misses the answers, and the test then
# failed for this peer's slowness. The receiver under test checks nothing of the sort, so this peer
# does not either; should it still give up, the log line below and the DTLS states name the side.
aioice.ice.CONSENT_FAILURES = 10**9


class _JenSouhlas(logging.Filter):
    def filter(self, zaznam):
        return "Consent" in zaznam.getMessage()


_souhlas = logging.StreamHandler(sys.stderr)
_souhlas.setFormatter(logging.Formatter("stroj: ICE: %(message)s"))
_souhlas.addFilter(_JenSouhlas())
logging.getLogger("aioice.ice").addHandler(_souhlas)
logging.getLogger("aioice.ice").setLevel(logging.INFO)
# aiortc logs what ends its transports as warnings, to a handler that drops them.
_varovani = logging.StreamHandler(sys.stderr)
_varovani.setLevel(logging.WARNING)
_varovani.setFormatter(logging.Formatter("stroj: %(name)s: %(message)s"))
logging.getLogger("aiortc").addHandler(_varovani)

# Three faults of aiortc that a receiver closing a channel the moment it opens brings out.
# 1. It takes any answer to its stream reset for done, also "in progress" (6: data before the reset
# has not all arrived yet; the sender is to ask again, RFC 6525). It then reuses the stream for the
# next channel, and the old channel's reset lands on the new one. Ask again instead.
_reset_puvodni = rtcsctptransport.RTCSctpTransport._receive_reconfig_param


async def _reset_podle_rfc(self, param):
    zadost = self._reconfig_request
    if (isinstance(param, rtcsctptransport.StreamResetResponseParam) and param.result == 6 and zadost
            and param.response_sequence == zadost.request_sequence):
        self._reconfig_request = None
        self._reconfig_queue = list(zadost.streams) + self._reconfig_queue
        asyncio.get_running_loop().call_later(0.05, lambda: asyncio.ensure_future(self._transmit_reconfig()))
        return
    await _reset_puvodni(self, param)


rtcsctptransport.RTCSctpTransport._receive_reconfig_param = _reset_podle_rfc

# 2. A channel whose reset came before the answer to its opening opens again on that answer, and
# closing it then queues its stream for a second reset, which ends aiortc's association. A channel
# on its way out stays there.
_stav_puvodni = rtcdatachannel.RTCDataChannel._setReadyState


def _stav_bez_navratu(self, stav):
    if stav == "open" and self.readyState in ("closing", "closed"):
        return
    _stav_puvodni(self, stav)


rtcdatachannel.RTCDataChannel._setReadyState = _stav_bez_navratu

# 3. It gives a stream to the next channel once the peer answered its own reset, while the peer's
# reset of its side of that stream may still be on the way. That reset then closes the new channel,
# and the acknowledgement of the new channel's opening, coming after, fails an assertion that ends
# the whole DTLS transport. A closed channel keeps its stream until the peer has reset its side too.
_uzavreny_puvodni = rtcsctptransport.RTCSctpTransport._data_channel_closed


def _uzavreny_po_obou(self, stream_id):
    kanal = self._data_channels.get(stream_id)
    if (kanal is not None and not getattr(kanal, "protistrana_resetovala", False)
            and self._association_state == self.State.ESTABLISHED):
        kanal.ceka_na_reset = True
        kanal._setReadyState("closed")
        return
    _uzavreny_puvodni(self, stream_id)


_reset_jednou = rtcsctptransport.RTCSctpTransport._receive_reconfig_param


async def _reset_protistrany(self, param):
    if isinstance(param, rtcsctptransport.StreamResetOutgoingParam):
        for proud in param.streams:
            kanal = self._data_channels.get(proud)
            if kanal is not None and getattr(kanal, "ceka_na_reset", False):
                del self._data_channels[proud]
            elif kanal is not None:
                kanal.protistrana_resetovala = True
    await _reset_jednou(self, param)


rtcsctptransport.RTCSctpTransport._data_channel_closed = _uzavreny_po_obou
rtcsctptransport.RTCSctpTransport._receive_reconfig_param = _reset_protistrany

# A hostile machine that never resets its side of a channel the receiver closed: the receiver's
# reset is answered as done, the channel is closed here, and its stream id stays taken.
_zavri_puvodni = rtcsctptransport.RTCSctpTransport._data_channel_close


def _zavri_bez_resetu(self, channel, transmit=True):
    if not getattr(channel, "bez_resetu", False):
        _zavri_puvodni(self, channel, transmit)
    elif channel.readyState not in ("closing", "closed"):
        channel._setReadyState("closed")


rtcsctptransport.RTCSctpTransport._data_channel_close = _zavri_bez_resetu
# The streams of channels left so, in order, and every stream whose opening the receiver acknowledged.
NERESETOVANE = []
POTVRZENE = set()
_prijem_puvodni = rtcsctptransport.RTCSctpTransport._data_channel_receive


async def _prijem(self, stream_id, pp_id, data):
    if pp_id == rtcsctptransport.WEBRTC_DCEP and data[:1] == bytes([rtcsctptransport.DATA_CHANNEL_ACK]):
        POTVRZENE.add(stream_id)
    await _prijem_puvodni(self, stream_id, pp_id, data)


rtcsctptransport.RTCSctpTransport._data_channel_receive = _prijem


def udalost(**pole):
    sys.stdout.write(json.dumps(pole) + "\n")
    sys.stdout.flush()


def log(*args):
    print("stroj:", *args, file=sys.stderr, flush=True)


def pristupove_jednotky(data):
    """Splits an Annex-B stream into access units at its access unit delimiters (NAL type 9)."""
    starty = []
    i = 0
    while True:
        j = data.find(b"\x00\x00\x01", i)
        if j < 0:
            break
        zacatek = j - 1 if j > 0 and data[j - 1] == 0 else j
        starty.append((zacatek, data[j + 3] & 0x1F))
        i = j + 3
    jednotky = []
    for k, (zacatek, druh) in enumerate(starty):
        if druh != 9:
            continue
        konec = len(data)
        for z, d in starty[k + 1:]:
            if d == 9:
                konec = z
                break
        au = data[zacatek:konec]
        klic = any(d == 5 for z, d in starty if zacatek <= z < konec)
        jednotky.append((au, klic))
    return jednotky


class Vymena:
    def __init__(self, sluzba, relace, klic, ca):
        self.zaklad = f"{sluzba.rstrip('/')}/vymena/{relace}/"
        self.klic = klic
        self.ssl = ssl.create_default_context(cafile=ca)

    def _pozadavek(self, metoda, klic, telo=None):
        z = urllib.request.Request(self.zaklad + klic, data=telo, method=metoda)
        z.add_header("X-Klic", self.klic)
        if telo is not None:
            z.add_header("Content-Type", "application/json")
        try:
            with urllib.request.urlopen(z, context=self.ssl, timeout=10) as o:
                return o.status, o.read()
        except urllib.error.HTTPError as e:
            return e.code, b""

    def smaz(self, klic):
        return self._pozadavek("DELETE", klic)

    def uloz(self, klic, popis):
        return self._pozadavek("PUT", klic, json.dumps({"type": popis.type, "sdp": popis.sdp}).encode())

    def cti(self, klic):
        return self._pozadavek("GET", klic)


class Stroj:
    def __init__(self, jednotky):
        self.jednotky = jednotky
        self.dalsi = 0  # the next access unit
        self.poradi = 0  # the next sequence number
        self.odpovedi = []
        self.klic_na_zadost = False
        self.kanaly = {}
        self.otevreno = {}

    def kanal(self, label):
        return self.kanaly.get(label)

    def sleduj(self, kanal):
        self.kanaly[kanal.label] = kanal
        self.otevreno.setdefault(kanal.label, asyncio.Event())

        @kanal.on("open")
        def on_open():
            self.otevreno[kanal.label].set()
            udalost(u="kanal", kanal=kanal.label, stav="open")

        @kanal.on("close")
        def on_close():
            udalost(u="kanal", kanal=kanal.label, stav="close")

        @kanal.on("message")
        def on_message(zprava):
            if isinstance(zprava, str):
                zprava = zprava.encode()
            udalost(u="zprava", kanal=kanal.label, hex=zprava.hex(), t=time.monotonic())
            if kanal.label == "puls":
                kanal.send(zprava)
            elif kanal.label == "ovladani":
                if zprava == HELLO:
                    for z in self.odpovedi:
                        kanal.send(z)
                elif zprava[:2] == b"KS" and len(zprava) == 6 and self.klic_na_zadost:
                    self.dalsi = 0

        if kanal.readyState == "open":
            on_open()

    async def snimky(self, pocet, fps, vynechat):
        await self.otevreno["obraz"].wait()
        kanal = self.kanaly["obraz"]
        for _ in range(pocet):
            au, klic = self.jednotky[self.dalsi]
            self.dalsi = (self.dalsi + 1) % len(self.jednotky)
            n = self.poradi
            self.poradi += 1
            if n not in vynechat:
                hlavicka = struct.pack(">IQBI", n, time.time_ns(), 1 if klic else 0, len(au))
                kanal.send(hlavicka + au)
                udalost(u="snimek", poradi=n, klic=klic, delka=len(au))
            await asyncio.sleep(1.0 / fps)


class NazevUtf8(str):
    """A label whose length aiortc announces in UTF-8 bytes (it takes len() of the label)."""

    def __len__(self):
        return len(self.encode("utf8"))


async def kanaly(pc, label, pocet, zavrit, id, bez_resetu=False):
    """Channels the receiver never asked for; reports how many ended closed."""
    udalost(u="kanaly", id=id, pocet=await otevri_kanaly(pc, label, pocet, zavrit, bez_resetu))


async def otevri_kanaly(pc, label, pocet, zavrit, bez_resetu):
    zavreno = 0
    for _ in range(pocet):
        kanal = pc.createDataChannel(NazevUtf8(label), ordered=False, maxRetransmits=0)
        kanal.bez_resetu = bez_resetu
        otevren = asyncio.Event()
        konec = asyncio.Event()
        kanal.on("open", otevren.set)
        kanal.on("close", konec.set)
        try:
            cekani = [asyncio.ensure_future(otevren.wait()), asyncio.ensure_future(konec.wait())]
            _, zbyva = await asyncio.wait(cekani, timeout=20, return_when=asyncio.FIRST_COMPLETED)
            for c in zbyva:
                c.cancel()
            if zavrit and kanal.readyState == "open":
                kanal.close()
            await asyncio.wait_for(konec.wait(), 20)
        except asyncio.TimeoutError:
            break
        if bez_resetu:
            NERESETOVANE.append(kanal.id)
        zavreno += 1
    return zavreno


async def znovu(pc, label, id):
    """An opening on a stream the receiver closed and this side never reset; reports whether the
    receiver acknowledged it, once a channel opened after it is through."""
    proud = NERESETOVANE[0]
    POTVRZENE.discard(proud)
    nazev = label.encode("utf8")
    otevreni = struct.pack("!BBHLHH", rtcsctptransport.DATA_CHANNEL_OPEN, 0, 0, 0, len(nazev), 0) + nazev
    await pc.sctp._send(proud, rtcsctptransport.WEBRTC_DCEP, otevreni)
    await otevri_kanaly(pc, label, 1, False, True)
    udalost(u="kanaly", id=id, pocet=1 if proud in POTVRZENE else 0)


async def cti_radek(loop):
    return await loop.run_in_executor(None, sys.stdin.readline)


async def main():
    a = argparse.ArgumentParser()
    a.add_argument("--sluzba", required=True)
    a.add_argument("--relace", required=True)
    a.add_argument("--klic", required=True)
    a.add_argument("--ca", required=True)
    a.add_argument("--h264", required=True)
    a.add_argument("--adresa", action="append")
    volby = a.parse_args()
    if volby.adresa:
        ADRESY[:] = volby.adresa

    with open(volby.h264, "rb") as f:
        stroj = Stroj(pristupove_jednotky(f.read()))
    if not stroj.jednotky:
        udalost(u="chyba", text="proud H.264 nemá žádný snímek")
        return
    loop = asyncio.get_running_loop()
    # What fails in aiortc's own tasks (a send on a closed transport, say) is named as this peer's.
    loop.set_exception_handler(lambda _, k: log("úloha selhala:", k.get("message"), repr(k.get("exception"))))
    vymena = Vymena(volby.sluzba, volby.relace, volby.klic, volby.ca)

    # No servers at all: nothing leaves this machine.
    pc = RTCPeerConnection(RTCConfiguration(iceServers=[]))

    @pc.on("connectionstatechange")
    def on_state():
        udalost(u="stav", stav=pc.connectionState)

    @pc.on("datachannel")
    def on_channel(kanal):
        stroj.sleduj(kanal)

    for label in ("obraz", "zvuk"):
        stroj.sleduj(pc.createDataChannel(label, ordered=False, maxRetransmits=0))

    await pc.setLocalDescription(await pc.createOffer())
    await loop.run_in_executor(None, vymena.smaz, "odpoved")
    stav, _ = await loop.run_in_executor(None, vymena.uloz, "nabidka", pc.localDescription)
    if stav >= 300:
        udalost(u="chyba", text=f"nabídka neuložena ({stav})")
    udalost(u="nabidka")

    async def cekej_na_odpoved():
        while True:
            stav, telo = await loop.run_in_executor(None, vymena.cti, "odpoved")
            if stav == 200:
                odpoved = json.loads(telo)
                await pc.setRemoteDescription(RTCSessionDescription(odpoved["sdp"], odpoved["type"]))
                dtls = pc.sctp.transport
                dtls.on("statechange", lambda: log("DTLS:", dtls.state))
                dtls.transport.on("statechange", lambda: log("ICE:", dtls.transport.state))
                udalost(u="odpoved")
                return
            await asyncio.sleep(0.1)

    ulohy = [asyncio.ensure_future(cekej_na_odpoved())]

    async def hotovo(id, prace):
        try:
            await prace
        except Exception as e:  # the test sees it as an event
            log("příkaz", id, "selhal:", repr(e))
            udalost(u="chyba", text=repr(e))
        udalost(u="hotovo", id=id)

    async def jen(akce):
        akce()

    while True:
        radek = await cti_radek(loop)
        if not radek:
            break
        p = json.loads(radek)
        c = p["c"]
        if c == "konec":
            break
        if c == "odpovedi":
            stroj.odpovedi = [bytes.fromhex(h) for h in p["hex"]]
        elif c == "klic_na_zadost":
            stroj.klic_na_zadost = bool(p["ano"])
        elif c == "snimky":
            prace = stroj.snimky(p["pocet"], p.get("fps", 30), set(p.get("vynechat", [])))
            ulohy.append(asyncio.ensure_future(hotovo(p.get("id"), prace)))
        elif c == "posli":
            kanal = stroj.kanal(p["kanal"])
            data = bytes.fromhex(p["hex"])
            ulohy.append(asyncio.ensure_future(hotovo(p.get("id"), jen(lambda: kanal.send(data)))))
        elif c == "opakuj":
            kanal = stroj.kanal(p["kanal"])
            data = bytes.fromhex(p["hex"])

            def zaplav(kanal=kanal, data=data, pocet=p["pocet"], k=p.get("cislovat")):
                for n in range(pocet):
                    if k is None:
                        kanal.send(data)
                    else:
                        kanal.send(data[:k] + struct.pack(">I", n) + data[k + 4:])

            ulohy.append(asyncio.ensure_future(hotovo(p.get("id"), jen(zaplav))))
        elif c == "kanaly":
            prace = kanaly(pc, p["label"], p["pocet"], p.get("zavrit", False), p.get("id"),
                           p.get("bez_resetu", False))
            ulohy.append(asyncio.ensure_future(hotovo(p.get("id"), prace)))
        elif c == "znovu":
            ulohy.append(asyncio.ensure_future(hotovo(p.get("id"), znovu(pc, p["label"], p.get("id")))))
        elif c == "zavri":
            kanal = stroj.kanal(p["kanal"])
            ulohy.append(asyncio.ensure_future(hotovo(p.get("id"), jen(kanal.close))))
    for u in ulohy:
        u.cancel()
    await pc.close()


if __name__ == "__main__":
    asyncio.run(main())
