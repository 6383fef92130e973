#include "prikazy/vysilac/vysilac_relace.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "webrtc/webrtc.hpp"

namespace prikazy {

void RelaceVysilace::NastavKrokKonce(std::function<void()> predZavrenim, std::function<void()> poZavreni) {
  std::lock_guard z(zamek_);
  pred_ = std::move(predZavrenim);
  po_ = std::move(poZavreni);
}

void RelaceVysilace::Ukonci() {
  std::function<void()> pred, po;
  {
    std::lock_guard z(zamek_);
    if (probehl_) return;
    probehl_ = true;
    pred = pred_;
    po = po_;
  }
  if (pred) pred();
  konec_.zavri();
  if (po) po();
}

RelaceVysilace& relaceVysilace() {
  static RelaceVysilace r;
  return r;
}

void poZavreniObrazu(RelaceVysilace& r, const webrtc::PeerConnection& spojeni, zaklad::Log& log) {
  if (spojeni.connectionState() == webrtc::PeerConnectionState::failed && !r.Konec().zavreny()) {
    log.pis("✗ spojení selhalo a jeho kanály se zavřely, relace končí");
    r.UlozZtratuSpojeni();
  }
  r.Ukonci();
}

bool cekejNaKonecNeboTicho(const zaklad::Signal& konec, const std::atomic<std::int64_t>& posledniPuls,
                           zaklad::Trvani limit, zaklad::Hodiny& hodiny) {
  using namespace std::chrono_literals;
  const zaklad::Trvani perioda = std::clamp<zaklad::Trvani>(limit / 10, 20ms, 10s);
  const auto stop = konec.token();
  auto dalsi = hodiny.ted() + perioda;
  for (;;) {
    if (!hodiny.spiDo(dalsi, stop) || konec.zavreny()) return false;
    dalsi += perioda;
    if (hodiny.unixNs() - posledniPuls.load() >= limit.count()) return true;
  }
}

}  // namespace prikazy
