// The receiver's side of the control channel: hello, name, decoders and initial wishes when it
// opens, the menus' handlers, the machine's messages, and the clipboard both ways.
#include <fmt/format.h>

#include "prenos/spojeni.hpp"
#include "prenos/zebricek.hpp"
#include "prenos/zpravy_ovladani.hpp"
#include "prikazy/prijemce/prijemce_relace.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"
#include "zobrazovac/plocha.hpp"

namespace prikazy {

namespace {

// Both callers pass a one-byte grade, so narrowing to int loses nothing.
std::string_view jmenoKvality(std::int64_t volba) { return prenos::JmenoStupne(static_cast<int>(volba)); }

// Puts the three menu handlers on the surface; the caller holds zamekPredani meanwhile, so they
// cannot be installed after the way out has cleared them. Each handler keeps only a weak pointer:
// the session owns the surface, and a strong one stored there would keep both alive. A pick made
// after the session is gone does nothing.
void nabidniVolby(const std::shared_ptr<relacePrijmu>& r) {
  std::weak_ptr<relacePrijmu> w = r;
  r->plocha->PriVyberuMonitoru([w](std::int64_t v) {
    auto r = w.lock();
    if (!r) return;
    const auto index = static_cast<std::uint8_t>(v);
    // One index value stands for all screens together, so the log names it instead of printing it
    // as a screen number.
    const std::string popis = index == prenos::VsechnyMonitory ? "vše" : std::to_string(index);
    if (auto o = r->posliOvladani(prenos::ZabalVyberMonitoru(index)); !o) {
      zaklad::loguj("obrazovky: výběr {} se neodeslal: {}", popis, o.error());
    } else {
      zaklad::loguj("obrazovky: odeslán výběr {}", popis);
    }
  });
  r->plocha->PriVyberuKvality([w](std::int64_t v) {
    auto r = w.lock();
    if (!r) return;
    const auto volba = static_cast<std::uint8_t>(v);
    if (auto o = r->posliOvladani(prenos::ZabalKvalitu(volba)); !o) {
      zaklad::loguj("kvalita: výběr {} se neodeslal: {}", volba, o.error());
      // Leaving here keeps zvolenaKvalita at the last grade that was really sent.
      return;
    }
    {
      // The picture handler takes the same lock for each frame it counts, so it is held for the
      // assignment only, not for the logging.
      std::lock_guard l(r->stav.zamekPrijmu);
      r->stav.zvolenaKvalita = volba;
    }
    zaklad::loguj("kvalita: odeslán stupeň „{}“", jmenoKvality(volba));
  });
  r->plocha->PriVyberuZvuku([w](std::int64_t v) {
    auto r = w.lock();
    if (!r) return;
    const auto prani = static_cast<std::uint8_t>(v);
    if (auto o = r->posliOvladani(prenos::ZabalPraniZvuku(prani)); !o) {
      zaklad::loguj("zvuk: přání {} se neodeslalo: {}", prani, o.error());
    } else {
      zaklad::loguj("zvuk: odesláno přání {}", prani);
    }
  });
}

// Zero in either option means no wish: nothing is sent for it, and for quality zvolenaKvalita is
// left as it was. With Kvalita 0 and PraniZvuku 2, only the sound wish 2 goes out.
void posliUvodniPrani(relacePrijmu& r) {
  if (const std::uint8_t k = r.volby.Kvalita; k != 0) {
    if (auto o = r.posliOvladani(prenos::ZabalKvalitu(k)); !o) {
      zaklad::loguj("kvalita: úvodní stupeň „{}“ se neodeslal: {}", jmenoKvality(k), o.error());
    } else {
      {
        std::lock_guard l(r.stav.zamekPrijmu);
        r.stav.zvolenaKvalita = k;
      }
      zaklad::loguj("kvalita: relace začíná na „{}“ (z nastavení aplikace)", jmenoKvality(k));
    }
  }
  if (const std::uint8_t z = r.volby.PraniZvuku; z != 0) {
    if (auto o = r.posliOvladani(prenos::ZabalPraniZvuku(z)); !o) {
      zaklad::loguj("zvuk: úvodní přání {} se neodeslalo: {}", z, o.error());
    } else {
      zaklad::loguj("zvuk: relace začíná přáním {}", z);
    }
  }
}

}  // namespace

// Runs the opening in a fixed order: hello, name, decoders, handover of sender and input,
// background tasks, clipboard, menus, initial wishes. Only a failed hello stops it; later send
// failures are just logged. A Sledovani session skips the name, input and clipboard but still gets
// the menus; a Zkouska session ends before menus and wishes.
void otevrenoOvladani(const std::shared_ptr<relacePrijmu>& r) {
  if (auto o = r->posliOvladani(prenos::ZabalOhlaseni()); !o) {
    zaklad::loguj("✗ ohlášení se nepodařilo odeslat: {}", o.error());
    return;
  }
  // From here zpravaObrazu may ask for key frames. Set only after the hello went out, so no such
  // request can precede it.
  r->stav.ovladaniPripraveno = true;

  if (!r->volby.Sledovani) {
    if (auto jmeno = prenos::ZabalTechnika(r->volby.Technik)) {
      if (auto o = r->posliOvladani(*jmeno); !o) zaklad::loguj("jméno technika se nepodařilo odeslat: {}", o.error());
    }
  }
  const auto kodeky = static_cast<std::uint8_t>(zobrazovac::UmimKodeky());
  zaklad::vystup()("kodeky: umím rozbalit {}", prenos::PopisKodeku(kodeky));
  if (auto o = r->posliOvladani(prenos::ZabalUmimKodeky(kodeky)); !o) {
    zaklad::loguj("⚠ seznam kodeků se nepodařilo odeslat: {}", o.error());
  }
  zaklad::vystup()("✓ ovládání připraveno");

  // The caller's sender, the input handler and the menus go to the surface only while the
  // session has not cleared them on its way out.
  std::unique_lock predani(r->zamekPredani);
  // The session is already on its way out, so the tasks, clipboard and menus below are skipped as
  // well.
  if (r->predaniZruseno) return;
  if (r->volby.PriOvladani) {
    // The sender holds the channel, not the session, so a caller that keeps it does not keep the
    // session alive.
    std::shared_ptr<webrtc::DataChannel> kanal = r->ovladani;
    r->volby.PriOvladani([kanal](zaklad::Pohled zprava) { return kanal->send(zprava); });
    r->ovladaniPredano = true;
  }
  if (!r->volby.Sledovani) {
    std::weak_ptr<relacePrijmu> w = r;
    // Reset before the pump starts, because the flag records that the pump has ended.
    r->vstupyVzaty = false;
    // The handler only queues the event; the pump task started below takes it from there, so the
    // surface does not wait for the network.
    r->plocha->PosilejVstupy([w](const prenos::Udalost& u) {
      if (auto r = w.lock()) r->vstupy.vloz(u);
    });
    r->ulohy.spust([r] { pumpujVstupy(*r); });
  }
  // The lock covers just the handover. The path lookups and the clipboard start run without it and
  // do not hold up the way out.
  predani.unlock();

  r->ulohy.spust([r] { zaklad::vystup().pis(prenos::Cesta(*r->spojeni)); });
  r->ulohy.spust([r] {
    // The path is worked out before zamekCesty is taken, so readers of the text wait only for the
    // move.
    std::string kratka = prenos::KratkaCesta(*r->spojeni);
    std::lock_guard l(r->stav.zamekCesty);
    r->stav.cesta = std::move(kratka);
  });

  if (r->volby.Sledovani) {
    zaklad::loguj("sledování: schránka se nezrcadlí");
  } else {
    r->schranka->Spust();
    zaklad::loguj("schránka: zrcadlení zapnuto");
  }

  if (r->volby.Zkouska) {
    std::shared_ptr<webrtc::DataChannel> kanal = r->ovladani;
    r->ulohy.spust([r, kanal] {
      // The inner lambda may refer to kanal because the task's own copy lives until this call
      // returns; the stop token lets the session's end interrupt it.
      poslizkousku([&kanal](zaklad::Pohled z) { return kanal->send(z); }, r->hodiny, r->stav.stop.token());
    });
    return;
  }
  // The way out may have run while the lock was free, so the flag has to be checked again before
  // the menus get their handlers.
  predani.lock();
  if (r->predaniZruseno) return;
  nabidniVolby(r);
  predani.unlock();
  posliUvodniPrani(*r);
}

// Decodes the message as one travelling towards the technician and runs the matching handler on
// the calling thread. Application callbacks are optional and are called synchronously, so a slow
// one delays the messages behind it.
void zpravaOvladani(relacePrijmu& r, zaklad::Pohled z) {
  const VolbyPrijemce& v = r.volby;
  std::visit(prenos::Obsluhy{
                 [&](const prenos::OdpovedNahravani& ns) {
                   zaklad::loguj("stroj odpověděl na nahrávání: {}", ns.Kod);
                   if (v.PriOdpovediNahravani) v.PriOdpovediNahravani(ns.Kod);
                 },
                 [&](const prenos::KonecOdpoved& su) {
                   zaklad::loguj("stroj na ukončení podpory odpověděl: přijato {}", zaklad::pravda(su.Prijato));
                   if (v.PriKonciPodpory) v.PriKonciPodpory(su.Prijato);
                 },
                 [&](const prenos::Kolegove& sn) {
                   zaklad::loguj("stroj hlásí {} dalších techniků v relaci", sn.Pocet);
                   if (v.PriKolezich) v.PriKolezich(sn.Pocet);
                 },
                 [&](const prenos::Hlaska& sh) {
                   // Only the logged copy goes through bezRidicich; the callback gets the text as
                   // it came.
                   zaklad::loguj("stroj hlásí: {}", zaklad::bezRidicich(sh.Text));
                   if (v.PriHlasceStroje) v.PriHlasceStroje(sh.Text);
                 },
                 [&](const prenos::SeznamMonitoru& sm) { ukazNabidkuMonitoru(r, sm.Monitory); },
                 [&](const prenos::StavKvality& sp) {
                   // Value and flag change under one lock, so a reader holding it never sees
                   // kvalitaZnama set without the state.
                   std::lock_guard l(r.stav.zamekPrijmu);
                   r.stav.stavKvality = sp;
                   r.stav.kvalitaZnama = true;
                 },
                 [&](const prenos::Schranka& sc) {
                   // Nothing is applied (or kept for later) while the technician cannot see this session.
                   if (!r.plocha->Videt()) return;
                   if (auto o = r.schranka->Prijmi(sc.Text); !o) {
                     zaklad::loguj("schránka: nastavení selhalo: {}", o.error());
                   } else {
                     zaklad::loguj("schránka: přijato {} B ze vzdáleného stroje", sc.Text.size());
                   }
                 },
                 // The technician's own kinds, unknown and refused messages.
                 [](const auto&) {},
             },
             prenos::RozbalOvladani(z, prenos::Smer::KTechnikovi));
}

// Reached from both the picture channel and the control channel, whichever brings a monitor list.
void ukazNabidkuMonitoru(relacePrijmu& r, const std::vector<prenos::Monitor>& monitory) {
  zaklad::loguj("obrazovky: zákazník hlásí {}", monitory.size());
  for (const prenos::Monitor& m : monitory) {
    zaklad::loguj("obrazovky:   {} · {} · {}×{} na [{},{}]{}", m.Index, zaklad::uvozovky(m.Jmeno), m.Sirka, m.Vyska,
                  m.X, m.Y, m.Primarni ? " (hlavní)" : "");
  }
  // An empty list returns before NastavMonitory, so a switcher offered earlier is not replaced.
  if (monitory.empty()) {
    zaklad::loguj("obrazovky: žádná, přepínač se nekreslí");
    return;
  }
  std::vector<zobrazovac::Monitor> nabidka;
  nabidka.reserve(monitory.size());
  for (const prenos::Monitor& m : monitory) {
    // A primary 1920 by 1080 screen named DP-1 becomes "DP-1 · 1920×1080 (hlavní)".
    nabidka.push_back({m.Index, fmt::format("{} · {}×{}{}", m.Jmeno, m.Sirka, m.Vyska, m.Primarni ? " (hlavní)" : "")});
  }
  r.plocha->NastavMonitory(nabidka);
  zaklad::loguj("obrazovky: přepínač nabídnut, {} položek", nabidka.size());
}

// Mirrors the receiving side: while the session is not visible, the local text is dropped, not
// kept for later.
void posliSchranku(relacePrijmu& r, const std::string& text) {
  if (!r.plocha->Videt()) return;
  // A text over the limit is skipped whole, not shortened; the log gives its size and the limit,
  // not its content.
  auto zprava = prenos::ZabalSchranku(text);
  if (!zprava) {
    zaklad::loguj("schránka: {} B se neposílá, je nad stropem {} B", text.size(), prenos::NejdelsiSchranka);
    return;
  }
  if (auto o = r.posliOvladani(*zprava); !o) {
    zaklad::loguj("schránka: odeslání selhalo: {}", o.error());
  } else {
    zaklad::loguj("schránka: odesláno {} B na vzdálený stroj", text.size());
  }
}

}  // namespace prikazy
