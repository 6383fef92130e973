"""A headless Chromium peer for the interoperation tests, run inside the test's own namespace.

Usage: chromium_peer.py offer|answer PORT
Same contract as aiortc_peer.py: one JSON description line out on standard output, the other
side's in on standard input; binary messages are echoed; each channel first sends
b"chromium:" + its label, again every 200 ms until the other side's first message comes (the
browser may drop a send on a channel that has just opened without telling the page). Ends (and
stops Chromium) when standard input closes.
"""
import json
import shutil
import subprocess
import sys
import tempfile
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PAGE = r"""<!doctype html><meta charset="utf-8"><script>
const role = new URLSearchParams(location.search).get("role");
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
function serve(ch) {
  ch.binaryType = "arraybuffer";
  let heard = false;
  ch.onmessage = m => {
    heard = true;
    if (typeof m.data !== "string") ch.send(m.data);
  };
  const greet = () => {
    if (heard || ch.readyState !== "open") return;
    ch.send(new TextEncoder().encode("chromium:" + ch.label));
    setTimeout(greet, 200);
  };
  if (ch.readyState === "open") greet(); else ch.onopen = greet;
}
pc.ondatachannel = e => serve(e.channel);
(async () => {
  if (role === "offer") {
    serve(pc.createDataChannel("spolehlivy"));
    serve(pc.createDataChannel("neusporadany", {ordered: false, maxRetransmits: 0}));
    await pc.setLocalDescription(await pc.createOffer());
    await gathered();
    await post("/popis", pc.localDescription);
    await pc.setRemoteDescription(await take("/protistrana"));
  } else {
    await pc.setRemoteDescription(await take("/protistrana"));
    await pc.setLocalDescription(await pc.createAnswer());
    await gathered();
    await post("/popis", pc.localDescription);
  }
})().catch(e => post("/popis", {chyba: String(e)}));
</script>"""

remote = {}


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        path = self.path.split("?")[0]
        if path == "/":
            self.reply(200, PAGE.encode(), "text/html")
        elif path == "/protistrana" and "popis" in remote:
            self.reply(200, remote["popis"].encode(), "application/json")
        else:
            self.reply(204, b"", "text/plain")

    def do_POST(self):
        body = self.rfile.read(int(self.headers["Content-Length"]))
        self.reply(200, b"", "text/plain")
        sys.stdout.write(body.decode() + "\n")
        sys.stdout.flush()

    def reply(self, status, body, kind):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    role, port = sys.argv[1], int(sys.argv[2])
    server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    profile = tempfile.mkdtemp()
    browser = subprocess.Popen(
        [shutil.which("chromium"), "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--user-data-dir=" + profile, "--disable-features=WebRtcHideLocalIpsWithMdns",
         # Nothing of its own in the background: the page's peer connection is its only traffic.
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--disable-domain-reliability",
         "http://127.0.0.1:%d/?role=%s" % (port, role)],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        line = sys.stdin.readline()
        if line:
            remote["popis"] = line.strip()
        while sys.stdin.readline():
            pass
    finally:
        browser.terminate()
        try:
            browser.wait(10)
        except subprocess.TimeoutExpired:
            browser.kill()
        shutil.rmtree(profile, ignore_errors=True)
        server.shutdown()


if __name__ == "__main__":
    main()
