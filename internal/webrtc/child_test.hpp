// Tests only: an independent peer (aiortc, Chromium) as a child process, and the exchange of
// binary messages the interoperation tests check.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testy/program.hpp"
#include "webrtc/peers_test.hpp"

extern char** environ;

namespace webrtc::test {

// A description as such a peer reads and writes it: {"type":"offer","sdp":"..."}.
inline std::string toJson(const SessionDescription& d) {
  return nlohmann::json{{"type", std::string(name(d.type))}, {"sdp", d.sdp}}.dump();
}
inline zaklad::Vysledek<SessionDescription> fromJson(const std::string& line) {
  auto j = nlohmann::json::parse(line, nullptr, false);
  if (!j.is_object() || !j.contains("sdp") || !j["sdp"].is_string()) return zaklad::selhani("popis není JSON s sdp");
  const auto typ = j.value("type", "");
  if (typ != "offer" && typ != "answer") return zaklad::selhani("popis má neznámý typ");
  return SessionDescription{typ == "offer" ? SdpType::offer : SdpType::answer, j["sdp"].get<std::string>()};
}

// An independent peer as a child process: descriptions as JSON lines on its standard input and output.
class PeerProcess {
 public:
  explicit PeerProcess(std::vector<std::string> args) {
    int in[2], out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
  }
  ~PeerProcess() {
    if (toChild_ >= 0) close(toChild_);
    // It ends when its input closes; a stuck one is stopped.
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(fromChild_);
  }
  bool writeLine(const std::string& s) {
    std::string line = s + "\n";
    return write(toChild_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }
  std::optional<std::string> readLine(std::chrono::milliseconds max = 20s) {
    return testy::ctiRadek(fromChild_, buffer_, max);
  }

 private:
  pid_t pid_ = -1;
  int toChild_ = -1, fromChild_ = -1;
  std::string buffer_;
};

struct Channels {
  std::mutex m;
  std::map<std::string, std::shared_ptr<DataChannel>> byLabel;
  std::map<std::string, std::unique_ptr<Inbox>> inbox;
  void add(const std::shared_ptr<DataChannel>& ch) {
    Inbox* box;
    {
      std::lock_guard l(m);
      byLabel[ch->label()] = ch;
      auto& slot = inbox[ch->label()];
      if (!slot) slot = std::make_unique<Inbox>();
      box = slot.get();
    }
    box->attach(ch);
  }
  std::shared_ptr<DataChannel> get(const std::string& label) {
    std::lock_guard l(m);
    auto it = byLabel.find(label);
    return it == byLabel.end() ? nullptr : it->second;
  }
  Inbox& box(const std::string& label) {
    std::lock_guard l(m);
    return *inbox.at(label);
  }
};

// Binary messages both ways on an ordered and an unordered channel without retransmissions;
// the peer greets on each channel with `who` + ":" + the label (a browser may greet more than once,
// until our first message comes), then echoes.
inline void exchange(Channels& c, const std::string& who) {
  for (const char* label : {"spolehlivy", "neusporadany"}) {
    SCOPED_TRACE(label);
    ASSERT_TRUE(testy::pockej(
        [&] {
          auto ch = c.get(label);
          return ch && ch->readyState() == DataChannelState::open && c.box(label).count() >= 1;
        },
        60s));  // a browser under a loaded machine opens its channels late
    auto ch = c.get(label);
    Inbox& box = c.box(label);
    EXPECT_EQ(box.messages[0].text(), who + ":" + label);
    EXPECT_TRUE(box.messages[0].binary);
    std::vector<Bajty> sent;
    for (std::size_t size : {1u, 1000u, 60000u}) {
      Bajty m(size);
      for (std::size_t i = 0; i < size; ++i) m[i] = static_cast<std::uint8_t>(i * 13 + size);
      ASSERT_TRUE(ch->send(m));
      sent.push_back(m);
    }
    const auto vraceno = [&](const Bajty& m) {
      return std::any_of(box.messages.begin(), box.messages.end(), [&](const Message& r) { return r.data == m; });
    };
    (void)testy::pockej(
        [&] {
          std::lock_guard l(box.m);
          return std::all_of(sent.begin(), sent.end(), vraceno);
        },
        20s);
    std::lock_guard l(box.m);
    for (const auto& m : sent) EXPECT_TRUE(vraceno(m)) << "echo of " << m.size() << " B";
  }
  auto u = c.get("neusporadany");
  EXPECT_FALSE(u->ordered());
  EXPECT_EQ(u->maxRetransmits(), 0);
}

// The peer process offers (it wrote its offer first); this layer answers.
inline void answerPeer(PeerProcess& peer, Settings settings, const std::string& who) {
  Channels c;  // outlives the connection, whose handlers fill it
  auto offer = peer.readLine();
  ASSERT_TRUE(offer);
  auto pc = *PeerConnection::create({}, settings);
  pc->onDataChannel([&](std::shared_ptr<DataChannel> ch) { c.add(ch); });
  auto d = fromJson(*offer);
  ASSERT_TRUE(d);
  auto r = pc->setRemoteDescription(*d);
  ASSERT_TRUE(r) << r.error().text();
  auto answer = describe(*pc, pc->createAnswer());
  ASSERT_TRUE(answer);
  ASSERT_TRUE(peer.writeLine(toJson(*answer)));
  ASSERT_TRUE(testy::pockej([&] { return pc->connectionState() == PeerConnectionState::connected; }, 20s));
  exchange(c, who);
  pc->close();
}

// This layer offers; the peer process answers.
inline void offerToPeer(PeerProcess& peer, Settings settings, const std::string& who) {
  Channels c;
  auto pc = *PeerConnection::create({}, settings);
  c.add(*pc->createDataChannel("spolehlivy"));
  c.add(*pc->createDataChannel("neusporadany", {.ordered = false, .maxRetransmits = 0}));
  auto offer = describe(*pc, pc->createOffer());
  ASSERT_TRUE(offer);
  ASSERT_TRUE(peer.writeLine(toJson(*offer)));
  auto answer = peer.readLine();
  ASSERT_TRUE(answer);
  auto answerDescription = fromJson(*answer);
  ASSERT_TRUE(answerDescription) << answerDescription.error().text();
  auto r = pc->setRemoteDescription(*answerDescription);
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_TRUE(testy::pockej([&] { return pc->connectionState() == PeerConnectionState::connected; }, 20s));
  exchange(c, who);
  pc->close();
}

}  // namespace webrtc::test
