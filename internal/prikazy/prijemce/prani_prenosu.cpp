/*
 * Holds the process-wide transfer mode and tells the machine, per session, that mode and whether
 * the picture is visible. The watch polls instead of being notified: each tick it reads both
 * afresh while the channel is usable, compares them with what it last sent and sends on a
 * difference. A changed setting thus reaches running sessions without any call to them.
 */
#include "prikazy/prijemce/prani_prenosu.hpp"

#include <string>

#include "prenos/zpravy.hpp"
#include "zaklad/casovac.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"

namespace prikazy {

using prenos::JmenoRezimuPrenosu;
using prenos::RezimPlnyObraz;
using prenos::RezimVyvazeny;

using namespace std::chrono_literals;

namespace {

std::atomic<std::uint8_t> rezimPrenosu{RezimVyvazeny};

// A mode out of range falls back to the balanced one, not to the nearest valid one: 3 becomes 0,
// not 2.
std::uint8_t platnyRezim(std::uint8_t rezim) { return rezim <= RezimPlnyObraz ? rezim : RezimVyvazeny; }

// „name“ of the surface's session, or "relace".
std::string oznaceni(PlochaRelace& plocha) {
  if (auto* n = dynamic_cast<NazevPlochy*>(&plocha)) {
    if (std::string jmeno = n->NazevRelace(); !jmeno.empty()) return "„" + zaklad::bezRidicich(jmeno) + "“";
  }
  return "relace";
}

}  // namespace

void NastavRezimPrenosu(std::uint8_t rezim) {
  rezim = platnyRezim(rezim);
  // Compared after the correction, so an invalid value stored while the balanced mode is set logs
  // nothing.
  if (rezimPrenosu.exchange(rezim) != rezim) {
    zaklad::loguj("soubory: režim přenosu v Nastavení „{}“", JmenoRezimuPrenosu(rezim));
  }
}

std::uint8_t RezimPrenosu() { return rezimPrenosu.load(); }

std::pair<std::uint8_t, bool> praniProPlochu(PlochaRelace& plocha) {
  bool videt = true;
  if (auto* v = dynamic_cast<ViditelnostObrazu*>(&plocha)) videt = v->ObrazSeUkazuje();
  return {RezimPrenosu(), videt};
}

void hlidejPraniPrenosu(const zaklad::Signal& stop, std::shared_ptr<PlochaRelace> plocha,
                        const std::function<bool()>& pripraveno, const PosliOvladani& posli,
                        std::atomic<bool>& pozastaveno, zaklad::Hodiny& hodiny) {
  const std::string jmeno = oznaceni(*plocha);
  // What went out on the control channel in use (cleared while it cannot be used, so a new
  // channel hears it all again).
  bool poslano = false;
  // This and videtPoslano count only while poslano is true.
  std::uint8_t rezimPoslany = 0;
  bool videtPoslano = true;
  zaklad::tikej(hodiny, 100ms, stop.token(), [&] {
    if (!pripraveno()) {
      poslano = false;
      return true;
    }
    const auto [rezim, videt] = praniProPlochu(*plocha);
    if (poslano && rezim == rezimPoslany && videt == videtPoslano) return true;
    // Flipped before the send so that the flag already holds when the machine reacts. A failed
    // send puts the old value back and leaves poslano and the sent values untouched, so the next
    // tick tries again.
    const bool predtim = pozastaveno.exchange(!videt);
    if (!posli(prenos::ZabalPraniPrenosu(rezim, videt))) {
      pozastaveno.store(predtim);
      return true;
    }
    if (!poslano || rezim != rezimPoslany) {
      zaklad::loguj("soubory: {} — stroji odeslán režim přenosu „{}“", jmeno, JmenoRezimuPrenosu(rezim));
    }
    // Needs an earlier message on this channel that said hidden; a visible picture on a fresh
    // channel logs nothing here.
    if (videt && poslano && !videtPoslano) {
      zaklad::loguj("obraz: {} je zase vidět — stroj obnoví vysílání a pošle klíčový snímek", jmeno);
    } else if (!videt && (!poslano || videtPoslano)) {
      zaklad::loguj("obraz: {} není vidět — stroj pozastaví vysílání obrazu", jmeno);
    }
    poslano = true;
    rezimPoslany = rezim;
    videtPoslano = videt;
    return true;
  });
}

}  // namespace prikazy
