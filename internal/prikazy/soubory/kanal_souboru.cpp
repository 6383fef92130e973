#include "prikazy/soubory/kanal_souboru.hpp"

namespace prikazy {

void posli(const std::shared_ptr<webrtc::DataChannel>& kanal, zaklad::Pohled zprava, zaklad::Log& log) {
  if (auto r = kanal->send(zprava); !r) log("soubory: odpověď se neodeslala: {}", r.error());
}

bool MistaUloh::spust(zaklad::SkupinaUloh& ulohy, std::function<void()> f) {
  if (volno_->fetch_sub(1) <= 0) {
    volno_->fetch_add(1);
    return false;
  }
  struct Vrat {
    std::shared_ptr<std::atomic<int>> volno;
    ~Vrat() {
      if (volno) volno->fetch_add(1);
    }
  };
  auto vrat = std::make_shared<Vrat>(volno_);
  // The place comes back when the task ends, or at once when it never starts.
  return ulohy.spust([vrat, f = std::move(f)] { f(); });
}

}  // namespace prikazy
