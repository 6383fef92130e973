// What both ends of a "soubory" channel share: sending an answer and telling transfer messages
// from the rest.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "webrtc/datachannel.hpp"
#include "zaklad/bajty.hpp"
#include "zaklad/log.hpp"
#include "zaklad/ulohy.hpp"

namespace prikazy {

// Sends one message; a failure is only logged ("soubory: odpověď se neodeslala: …").
void posli(const std::shared_ptr<webrtc::DataChannel>& kanal, zaklad::Pohled zprava,
           zaklad::Log& log = zaklad::chyby());

// The long work of one machine channel (sending a file, answering a resume) runs on tasks. The
// technician asks for one file at a time: more at once is a flood, whose tasks are not started.
class MistaUloh {
 public:
  static constexpr int Nejvice = 4;
  MistaUloh() : volno_(std::make_shared<std::atomic<int>>(Nejvice)) {}
  // Runs `f` on a task of `ulohy` while a place is free; false when none is (or the group stopped).
  bool spust(zaklad::SkupinaUloh& ulohy, std::function<void()> f);

 private:
  std::shared_ptr<std::atomic<int>> volno_;
};

}  // namespace prikazy
