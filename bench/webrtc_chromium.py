"""Two headless Chromium peers measuring what bench_webrtc (webrtc_rychlost.cpp) measures of our layer.

Serves the page both peers load, passes their descriptions between them, waits for the result
and prints it as one JSON line. Run by bench/webrtc.sh inside its own network namespace.

Usage: webrtc_chromium.py PORT SECONDS
"""
import json
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PAGE = r"""<!doctype html><meta charset="utf-8"><script>
const q = new URLSearchParams(location.search);
const role = q.get("role"), seconds = +q.get("s");
const post = (p, b) => fetch(p, {method: "POST", body: JSON.stringify(b)});
async function take(p) {
  for (;;) {
    const r = await fetch(p);
    if (r.status === 200) return r.json();
    await new Promise(r => setTimeout(r, 50));
  }
}
const pc = new RTCPeerConnection({iceServers: []});
const gathered = () => new Promise(done => {
  if (pc.iceGatheringState === "complete") return done();
  pc.addEventListener("icegatheringstatechange", () => pc.iceGatheringState === "complete" && done());
});
const opened = ch => new Promise(done => ch.readyState === "open" ? done() : ch.onopen = done);
async function offerer() {
  const data = pc.createDataChannel("data"), ping = pc.createDataChannel("odezva");
  data.binaryType = ping.binaryType = "arraybuffer";
  await pc.setLocalDescription(await pc.createOffer());
  await gathered();
  await post("/nabidka", pc.localDescription);
  await pc.setRemoteDescription(await take("/odpoved"));
  await opened(data); await opened(ping);
  const small = new Uint8Array(100), rtts = [];
  for (let i = 0; i < 200; i++) {
    const t0 = performance.now();
    await new Promise(done => { ping.onmessage = done; ping.send(small); });
    rtts.push(performance.now() - t0);
  }
  rtts.sort((a, b) => a - b);
  const chunk = new Uint8Array(16384);
  let sent = 0;
  data.bufferedAmountLowThreshold = 1 << 20;
  const end = performance.now() + seconds * 1000;
  await new Promise(done => {
    const fill = () => {
      if (performance.now() >= end) return done();
      while (data.bufferedAmount < (4 << 20)) { data.send(chunk); sent += chunk.length; }
    };
    data.onbufferedamountlow = fill;
    fill();
  });
  ping.onmessage = null;
  ping.send("konec");
  await post("/odezva", {odezva_ms: rtts[rtts.length >> 1], poslano: sent});
}
async function answerer() {
  pc.ondatachannel = e => {
    const ch = e.channel;
    ch.binaryType = "arraybuffer";
    if (ch.label === "odezva") {
      ch.onmessage = m => {
        if (typeof m.data === "string") post("/prijato", {bajtu: bytes, ms: last - first});
        else ch.send(m.data);
      };
    } else {
      ch.onmessage = m => {
        const t = performance.now();
        if (!bytes) first = t;
        bytes += m.data.byteLength;
        last = t;
      };
    }
  };
  let bytes = 0, first = 0, last = 0;
  await pc.setRemoteDescription(await take("/nabidka"));
  await pc.setLocalDescription(await pc.createAnswer());
  await gathered();
  await post("/odpoved", pc.localDescription);
}
(role === "offer" ? offerer() : answerer()).catch(e => post("/chyba", {chyba: String(e)}));
</script>"""

stored = {}
done = threading.Event()


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        key = self.path.split("?")[0].strip("/")
        if key == "":
            self.reply(200, PAGE.encode(), "text/html")
        elif key in stored:
            self.reply(200, json.dumps(stored[key]).encode(), "application/json")
        else:
            self.reply(204, b"", "text/plain")

    def do_POST(self):
        key = self.path.strip("/")
        stored[key] = json.loads(self.rfile.read(int(self.headers["Content-Length"])))
        self.reply(200, b"", "text/plain")
        if key == "chyba" or ("prijato" in stored and "odezva" in stored):
            done.set()

    def reply(self, status, body, kind):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    port, seconds = int(sys.argv[1]), float(sys.argv[2])
    server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("ready", flush=True)
    if not done.wait(seconds + 60):
        print(json.dumps({"kdo": "chromium", "chyba": "bez výsledku"}), flush=True)
        sys.exit(1)
    if "chyba" in stored:
        print(json.dumps({"kdo": "chromium", "chyba": stored["chyba"]["chyba"]}), flush=True)
        sys.exit(1)
    r = stored["prijato"]
    mbit = r["bajtu"] * 8 / (r["ms"] / 1000) / 1e6 if r["ms"] > 0 else -1
    print(json.dumps({"kdo": "chromium", "mbit_s": round(mbit, 1), "odezva_ms": round(stored["odezva"]["odezva_ms"], 3),
                      "odeslano_mb": round(stored["odezva"]["poslano"] / 1e6, 1)}), flush=True)
    server.shutdown()


if __name__ == "__main__":
    main()
