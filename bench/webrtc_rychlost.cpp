// Our data-channel layer's speed, measured the way bench/webrtc.sh measures two Chromium peers:
// throughput of a reliable ordered channel with 16 KiB messages and 1–4 MiB kept buffered,
// and the round trip of a 100-byte message. Prints one JSON line. With a third argument N (KiB) the
// sender keeps at most N KiB buffered, one message at a time when it drops to N, as the file
// layer's sender does with its send window (0: the default). With a fourth argument "sam" the
// round-trip channel is closed before the throughput is measured: the data channel alone, without
// the window cap the layer sets while another channel is open.
//
//   bench_webrtc [seconds] [local address] [KiB kept buffered] [sam]
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dvojice.hpp"
#include "webrtc/webrtc.hpp"

using namespace webrtc;
using namespace std::chrono_literals;

using dvojice::negotiate;

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  Settings s;
  s.localAddresses = {argc > 2 ? argv[2] : "127.0.0.1"};
  auto a = PeerConnection::create({}, s);
  auto b = PeerConnection::create({}, s);
  if (!a || !b) return 1;
  std::atomic<std::uint64_t> received{0};
  std::mutex m;
  std::condition_variable cv;
  int echoes = 0;
  (*b)->onDataChannel([&](std::shared_ptr<DataChannel> ch) {
    if (ch->label() == "odezva") {
      ch->onMessage([ch](Message& msg) { (void)ch->send(msg.data); });
    } else {
      ch->onMessage([&](Message& msg) { received += msg.data.size(); });
    }
  });
  auto data = *(*a)->createDataChannel("data");
  auto ping = *(*a)->createDataChannel("odezva");
  ping->onMessage([&](Message&) {
    std::lock_guard l(m);
    echoes++;
    cv.notify_all();
  });
  const std::uint64_t okno = argc > 3 ? std::strtoull(argv[3], nullptr, 10) << 10 : 0;
  const std::uint64_t dolni = okno ? okno : 1u << 20, horni = okno ? okno + 1 : 4u << 20;
  data->setBufferedAmountLowThreshold(dolni);
  data->onBufferedAmountLow([&] { cv.notify_all(); });
  if (!negotiate(**a, **b)) return 1;
  for (int i = 0;
       i < 2000 && (data->readyState() != DataChannelState::open || ping->readyState() != DataChannelState::open); ++i)
    std::this_thread::sleep_for(5ms);

  // Round trip first, on an idle connection.
  std::vector<double> rtts;
  zaklad::Bajty small(100, 1);
  for (int i = 0; i < 200; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    std::unique_lock l(m);
    int want = echoes + 1;
    (void)ping->send(small);
    if (!cv.wait_for(l, 2s, [&] { return echoes >= want; })) break;
    rtts.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(rtts.begin(), rtts.end());
  const bool sam = argc > 4 && std::string(argv[4]) == "sam";
  if (sam) {
    ping->close();
    for (int i = 0; i < 400 && ping->readyState() != DataChannelState::closed; ++i) std::this_thread::sleep_for(5ms);
  }

  zaklad::Bajty chunk(16384, 7);
  auto start = std::chrono::steady_clock::now();
  std::uint64_t startBytes = received.load();
  while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
    while (data->bufferedAmount() < horni) (void)data->send(chunk);
    std::unique_lock l(m);
    cv.wait_for(l, 20ms, [&] { return data->bufferedAmount() <= dolni; });
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double mbit = (received.load() - startBytes) * 8 / secs / 1e6;
  std::printf("{\"kdo\":\"%s\",\"mbit_s\":%.1f,\"odezva_ms\":%.3f}\n", sam ? "vorlanex, kanál sám" : "vorlanex", mbit,
              rtts.empty() ? -1.0 : rtts[rtts.size() / 2]);
  (*a)->close();
  (*b)->close();
  return 0;
}
