/*
 * Polls the clipboard's change counter on a thread of its own and passes new text to a callback,
 * while text from the peer is written to the same clipboard. Both directions record the last
 * counter and text they handled, and that shared record keeps a text from bouncing between the two
 * ends. The free functions at the end connect this to the control channel and turn it off in
 * watch-only sessions.
 */
#include "schranka/schranka.hpp"
#include "zaklad/log.hpp"

namespace schranka {

namespace {

constexpr zaklad::Trvani VychoziPerioda = std::chrono::milliseconds(300);

}  // namespace

Schranka& Hlidac::cil() { return schranka ? *schranka : systemova(); }

void Hlidac::Spust() {
  std::lock_guard b(mBehu);
  Schranka& s = cil();
  {
    std::lock_guard l(zamek);
    if (bezi) return;
  }
  // What is on the clipboard at the start is not sent.
  const std::uint32_t ted = s.poradi();
  auto t = s.text();
  {
    std::lock_guard l(zamek);
    naposledy = ted;
    posledni = t ? *t : std::string();
    bezi = true;
  }
  const zaklad::Trvani perioda = Perioda > zaklad::Trvani::zero() ? Perioda : VychoziPerioda;
  uloha_ = std::jthread([this, perioda](std::stop_token stop) {
    while (hodiny->spi(perioda, stop)) kontrola();
  });
}

void Hlidac::Zastav() {
  std::lock_guard b(mBehu);
  {
    std::lock_guard l(zamek);
    if (!bezi) return;
    bezi = false;
  }
  // zamek is already released here, because a tick in progress needs it to finish and the join
  // waits for that tick.
  uloha_.request_stop();
  // Stopped from its own send (a channel closing inside Posli): it ends by itself.
  if (uloha_.get_id() == std::this_thread::get_id()) uloha_.detach();
  else if (uloha_.joinable()) uloha_.join();
}

void Hlidac::kontrola() {
  Schranka& s = cil();
  std::function<void(const std::string&)> posli;
  zaklad::Vysledek<std::string> t;
  {
    std::lock_guard z(mZmen);
    // Read before the text: a change during the read leaves a newer counter for the next tick to
    // find.
    const std::uint32_t ted = s.poradi();
    {
      std::lock_guard l(zamek);
      if (ted == 0 || ted == naposledy) return;
    }
    t = s.text();
    if (!t) return;  // tried again on the next tick
    std::lock_guard l(zamek);
    naposledy = ted;
    if (t->empty() || *t == posledni) return;
    posledni = *t;
    // Copied out so that the send runs with no lock held and may itself call Prijmi or Zastav.
    posli = Posli;
  }
  if (posli) posli(*t);
}

zaklad::Vysledek<void> Hlidac::Prijmi(const std::string& text) {
  if (text.empty()) return zaklad::ok();
  {
    std::lock_guard l(zamek);
    if (text == posledni) return zaklad::ok();  // our own text coming back
  }
  Schranka& s = cil();
  // Taken before zamek, the same order as in kontrola; the reverse could deadlock.
  std::lock_guard z(mZmen);
  if (auto r = s.nastavText(text); !r) return r;
  // Read after the write so that it includes our own change: if setting moves the counter from 8
  // to 9, naposledy becomes 9 and the next tick returns early.
  const std::uint32_t ted = s.poradi();
  std::lock_guard l(zamek);
  posledni = text;
  naposledy = ted;
  return zaklad::ok();
}

// ---- the transmitter's use ----

std::function<void(const std::string&)> posilaniTechnikovi(PosliZpravu posli) {
  return [posli = std::move(posli)](const std::string& text) {
    auto zprava = prenos::ZabalSchranku(text);
    if (!zprava) {
      // An empty text also yields no message, but it is dropped without a log line.
      if (!text.empty()) {
        zaklad::loguj("schránka: {} B se neposílá, je nad stropem {} B", text.size(), prenos::NejdelsiSchranka);
      }
      return;
    }
    if (auto r = posli(*zprava); !r) zaklad::loguj("schránka: odeslání selhalo: {}", r.error());
    else zaklad::loguj("schránka: odesláno {} B technikovi", text.size());
  };
}

void zapniZrcadleni(Hlidac& h, bool sledovani) {
  if (sledovani) {
    zaklad::loguj("sledování: schránka se nezrcadlí");
    return;
  }
  h.Spust();
  zaklad::loguj("schránka: zrcadlení zapnuto");
}

void prijmiOdTechnika(Hlidac& h, const std::string& text, bool sledovani) {
  if (sledovani) {
    zaklad::loguj("sledování: schránka od technika se zahazuje");
    return;
  }
  if (auto r = h.Prijmi(text); !r) zaklad::loguj("schránka: nastavení selhalo: {}", r.error());
  else zaklad::loguj("schránka: přijato {} B od technika", text.size());
}

}  // namespace schranka
