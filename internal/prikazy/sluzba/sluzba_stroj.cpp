/*
 * Runs the service on one machine as a loop between two states: unpaired, waiting for an identity
 * to appear, and paired, polling the waiting room for instructions. The identity on disk decides
 * the state; probud ends the unpaired wait and vypnuto ends the paired period, each by closing a
 * signal that the loop has published under a mutex. In the paired state helper threads report the
 * network, watch the version and listen for events, while the calling thread polls and starts a
 * thread for each technician session. Wake-up instructions are carried out only for the broadcast
 * address of the machine's own network.
 */
#include "prikazy/sluzba/sluzba_stroj.hpp"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <thread>

#include "dostupnost/dostupnost.hpp"
#include "portal/portal.hpp"
#include "prikazy/sluzba/sluzba_udalosti.hpp"
#include "prikazy/sluzba/sluzba_verze.hpp"
#include "probuzeni/probuzeni.hpp"
#include "verze/verze.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"

namespace prikazy {

using namespace std::chrono_literals;

ParametryVysilace parametryVysilace(const parametrySluzby& p) {
  return {.cesta = p.cesta,
          .podprikaz = p.podprikaz,
          .sluzba = p.sluzba,
          .sirka = p.sirka,
          .kbitu = p.kbitu,
          .vterin = p.vterin,
          .cekatNaTechnika = p.cekatNaTechnika};
}

zaklad::Signal sloucene(const zaklad::Signal& a, const zaklad::Signal& b) { return zaklad::Signal::nebo(a, b); }

sluzbaStroje::sluzbaStroje(parametrySluzby p_, std::string slozka_, zaklad::Signal konec_, ZavislostiStroje z)
    : p(std::move(p_)), slozka(std::move(slozka_)), konec(std::move(konec_)), z_(std::move(z)) {
  // Dependencies not given get the real implementation. The optional ones without a default, such
  // as mezi and vratSAS, are tested before each call.
  if (!z_.drz) z_.drz = [](const std::string& s) { return dostupnost::Drz(s); };
  if (!z_.pust) z_.pust = [](const std::string& s) { return dostupnost::Pust(s); };
  if (!z_.sparovany) {
    // Captures this, so the object must stay at its address while the function can be called.
    z_.sparovany = [this](const portal::Totoznost& t, const zaklad::Signal& s) { spolecneSparovanemu(t, s); };
  }
}

void sluzbaStroje::bez() {
  zaklad::loguj("služba běží · verze {} · data {}", verze::Popis(), slozka);
  for (;;) {
    if (portal::NactiTotoznost(slozka).Uplna()) {
      if (z_.mezi) z_.mezi("precteno");
      zaklad::Signal sparovano;
      {
        std::lock_guard l(zamek_);
        // Each paired period has its own signal. Joined with the service's stop, it lets either of
        // the two end the period.
        odpojeni_ = zaklad::Signal();
        sparovano = sloucene(konec, *odpojeni_);
      }
      // A switch-off since the first read found no signal to close; now it would, so read again.
      const portal::Totoznost t = portal::NactiTotoznost(slozka);
      if (!t.Uplna()) {
        std::lock_guard l(zamek_);
        odpojeni_.reset();
        continue;
      }
      if (z_.mezi) z_.mezi("drzeni");
      // A switch-off from here on ends the period the hold belongs to.
      if (drz(sparovano)) z_.sparovany(t, sparovano);
      {
        std::lock_guard l(zamek_);
        odpojeni_.reset();
      }
      // After a switch-off the loop goes on and reads the identity again; only the stop of the
      // whole service leaves it.
      if (konec.zavreny()) return;
      continue;
    }
    zaklad::Signal parovani;
    {
      std::lock_guard l(zamek_);
      // Published before the identity is read again. In the other order a probud between the two
      // steps would find no signal, and the loop would wait although the machine is paired.
      parovani_ = zaklad::Signal();
      parovani = *parovani_;
    }
    // A pairing that finished meanwhile is caught here.
    if (portal::NactiTotoznost(slozka).Uplna()) continue;
    zaklad::loguj("stroj není spárovaný — čekám na zapnutí trvalého přístupu");
    zaklad::Signal::nebo(konec, parovani).pockej();
    if (konec.zavreny()) {
      zaklad::loguj("služba končí");
      return;
    }
  }
}

// Closes the signal of the present wait. While the loop is not waiting there may be nothing to
// close, and the call then does nothing.
void sluzbaStroje::probud() {
  std::lock_guard l(zamek_);
  if (parovani_) {
    parovani_->zavri();
    parovani_.reset();
  }
}

// Takes the hold for one paired period; false means the period is already over and nothing was
// held. The mutex is kept through the whole step so that vypnuto cannot run in the middle: it
// either closes the signal first and the check below sees it, or it waits and then releases what
// was taken here.
bool sluzbaStroje::drz(const zaklad::Signal& sparovano) {
  std::lock_guard d(zamekDrzeni_);
  if (sparovano.zavreny()) return false;
  // A failed hold is only logged; the machine still enters the waiting room.
  if (auto r = z_.drz(slozka); !r) { zaklad::loguj("⚠ stroj se nepodařilo udržet k zastižení: {}", r.error().text()); }
  if (z_.zajistiSAS) z_.zajistiSAS(slozka);
  return true;
}

void sluzbaStroje::vypnuto() {
  // Taken before zamek_, and any code that needs both must keep this order.
  std::lock_guard d(zamekDrzeni_);
  {
    std::lock_guard l(zamek_);
    if (odpojeni_) {
      // The period is closed before the hold is released, so a drz that comes afterwards sees a
      // closed signal and does not take it again.
      odpojeni_->zavri();
      odpojeni_.reset();
    }
  }
  // Both steps run whatever the result of the first, so a failure here does not leave the
  // Ctrl+Alt+Del policy changed.
  if (auto r = z_.pust(slozka); !r) zaklad::loguj("⚠ dostupnost se nepodařilo vrátit: {}", r.error().text());
  if (z_.vratSAS) {
    if (auto r = z_.vratSAS(slozka); !r)
      zaklad::loguj("⚠ zásadu Ctrl+Alt+Del se nepodařilo vrátit: {}", r.error().text());
  }
  zaklad::loguj("trvalý přístup vypnut — odcházím z čekárny, služba běží dál");
}

// Runs one paired period and returns when it is over. The three threads hold copies of the values
// they need and are joined when the function ends, so the period is finished only after the
// network report, the version watch and the event listener have all returned.
void sluzbaStroje::spolecneSparovanemu(const portal::Totoznost& t, const zaklad::Signal& sparovano) {
  // Values from the command line win over the stored identity, each on its own.
  const std::string stroj = p.stroj.empty() ? t.Uid : p.stroj;
  const std::string klic = p.klic.empty() ? t.Klic : p.klic;
  const std::string sluzba = p.sluzba;
  std::jthread sit([=] { ohlasSitStroje(sluzba, stroj, klic); });
  std::jthread verze([=, slozka = slozka] { hlidejVerzi(sparovano, adresaPortalu(sluzba), stroj, klic, slozka); });
  std::jthread udalosti([=] { poslouchejUdalosti(sparovano, sluzba, stroj, klic, spravceVerze()); });
  zaklad::Signal vypnuti;
  {
    std::lock_guard l(zamek_);
    // Passed on separately from the joined signal, which cannot tell whether the service is
    // stopping or access was switched off.
    if (odpojeni_) vypnuti = *odpojeni_;
  }
  cekejNaPokyny(sluzba, stroj, klic, sparovano, parametryVysilace(p), skupina(), 45s, vypnuti);
}

// Reports once, with no retry: a failure is logged and the function returns. The power and
// encryption answers are added to the network data, so all of it goes out in one message.
void ohlasSitStroje(const std::string& sluzba, const std::string& stroj, const std::string& klic) {
  auto sit = portal::ZjistiSit();
  if (!sit) {
    zaklad::loguj("⚠ síť stroje se nepodařilo zjistit: {}", sit.error().text());
    return;
  }
  const dostupnost::Odpovedi d = dostupnost::Zjisti();
  sit->Uspava = d.Uspava;
  sit->Zhasina = d.Zhasina;
  sit->Sifrovany = d.Sifrovany;
  if (auto r = portal::OhlasSit(adresaPortalu(sluzba), stroj, klic, *sit); !r) {
    zaklad::loguj("⚠ síť se nepodařilo ohlásit: {}", r.error().text());
    return;
  }
  zaklad::loguj("síť ohlášena: {} v {}", sit->Mac, sit->Podsit);
}

namespace {

// What an instruction asks for, for the log; empty when the poll brought none.
std::string popisPokynu(const signalizace::Pokyn& p) {
  if (p.JeProbuzeni()) return "probuzení " + p.Mac;
  if (p.JePobidka()) return "pobídka k aktualizaci";
  if (!p.Relace.empty()) return "relace " + zaklad::uvozovky(p.Relace);
  return "";
}

}  // namespace

// Polls until the period ends and carries out one instruction at a time. Only sessions get a
// thread of their own; a neighbour's wake-up is handled here, before the next poll.
void cekejNaPokyny(const std::string& adresa, const std::string& stroj, const std::string& klic,
                   const zaklad::Signal& sparovano, const ParametryVysilace& vysilac, skupinaRelaci& skupina,
                   zaklad::Trvani cekat, const zaklad::Signal& vypnuti) {
  const signalizace::Cekarna cekarna{adresa, stroj, klic, [&skupina] { return skupina.pocet(); }};
  zaklad::loguj("služba běží · verze {} · stroj {} · čekárna {}", verze::Popis(), stroj, adresa);
  // Its destructor waits on every way out of the function. The session threads are detached and
  // use the group by reference, so returning earlier could leave them with a group that is gone.
  struct NaKonci {
    skupinaRelaci& s;
    ~NaKonci() { s.pockejNaVsechny(); }
  } naKonci{skupina};

  // The pause after a failed poll. It grows through dalsiOdklad while failures follow one another
  // and falls back to 1 s after a poll that succeeds.
  zaklad::Trvani odklad = 1s;
  for (;;) {
    if (sparovano.zavreny()) {
      zaklad::loguj("služba končí");
      return;
    }
    auto pokyn = cekarna.Cekej(cekat);
    // A poll is not cut short by a stop or a switch-off: what it brings back after one is not acted
    // on, so a machine whose access just went asks the portal nothing and starts no transmitter.
    if (sparovano.zavreny()) {
      if (const std::string co = pokyn ? popisPokynu(*pokyn) : ""; !co.empty()) {
        zaklad::loguj("▸ {}, pokyn z čekárny zahazuji: {}",
                      (vypnuti.zavreny() ? ChybaPristupVypnut : ChybaSluzbaSeZastavuje).text(), co);
      }
      zaklad::loguj("služba končí");
      return;
    }
    if (!pokyn) {
      zaklad::loguj("⚠ čekárna: {} (zkusím za {})", pokyn.error().text(), zaklad::trvani(odklad));
      // The pause ends early when the period does, and there is then nothing left to poll for.
      if (!pockejPrerusitelne(sparovano, odklad)) return;
      odklad = dalsiOdklad(odklad);
      continue;
    }
    odklad = 1s;
    if (pokyn->JeProbuzeni()) {
      probudSouseda(pokyn->Mac, pokyn->Cil);
    } else if (pokyn->JePobidka()) {
      zaklad::loguj("verze: portál pobízí k aktualizaci");
      spravceVerze().zadejAktualizaci();
    } else if (!pokyn->Relace.empty()) {
      zaklad::loguj("▸ technik se připojuje, relace {}", zaklad::uvozovky(pokyn->Relace));
      // Counted before the thread exists; counted inside it, a session just starting could be
      // missed by the wait at the end.
      auto hotovo = skupina.obsluhuj();
      ZadostORelaci z{adresa, stroj, klic, sparovano, *pokyn, vysilac, &skupina, vypnuti};
      // A session lasts as long as the technician works: its own thread, counted by the group.
      std::thread([z = std::move(z), hotovo = std::move(hotovo)] {
        obsluzRelaci(z);
        hotovo();
      }).detach();
    }
  }
}

// ---- waking a neighbour ----

namespace {

std::optional<std::array<unsigned char, 4>> ipv4(std::string_view text) {
  const std::string s(text);
  std::array<unsigned char, 4> a{};
  if (::inet_pton(AF_INET, s.c_str(), a.data()) == 1) return a;
  std::array<unsigned char, 16> b{};
  if (::inet_pton(AF_INET6, s.c_str(), b.data()) != 1) return std::nullopt;
  // An IPv4 address written in the IPv4-mapped IPv6 form.
  static constexpr std::array<unsigned char, 12> mapovana{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (!std::equal(mapovana.begin(), mapovana.end(), b.begin())) return std::nullopt;
  std::copy(b.begin() + 12, b.end(), a.begin());
  return a;
}

}  // namespace

bool vsesmerovaSite(std::string_view podsit, std::string_view cil) {
  const auto lomitko = podsit.find('/');
  if (lomitko == std::string_view::npos) return false;
  const std::string_view delkaText = podsit.substr(lomitko + 1);
  int delka = -1;
  const auto [konec, chyba] = std::from_chars(delkaText.data(), delkaText.data() + delkaText.size(), delka);
  // The length must be a whole number up to the end of the text, so "24x", an empty length and a
  // negative one are refused.
  if (chyba != std::errc() || konec != delkaText.data() + delkaText.size() || delka < 0) return false;
  const auto sit = ipv4(podsit.substr(0, lomitko));
  const auto adresa = ipv4(cil);
  if (!sit || !adresa || delka > 32) return false;
  for (int i = 0; i < 4; ++i) {
    const int bity = std::clamp(delka - 8 * i, 0, 8);
    const auto maska = static_cast<unsigned char>(0xff00u >> bity);
    if ((*adresa)[i] != static_cast<unsigned char>((*sit)[i] | static_cast<unsigned char>(~maska))) return false;
  }
  return true;
}

// Sends the wake-up packet on behalf of the portal. The network is looked up anew for each
// request, so the target is compared with the one the machine is in now, and without a known
// network nothing is sent.
void probudSouseda(const std::string& mac, const std::string& cil) {
  auto sit = portal::ZjistiSit();
  if (!sit) {
    zaklad::loguj("probuzení: vlastní síť nejde zjistit: {}", sit.error().text());
    return;
  }
  if (!vsesmerovaSite(sit->Podsit, cil)) {
    zaklad::loguj("probuzení: cíl {} neleží v mé síti {} — neposílám", zaklad::uvozovky(cil), sit->Podsit);
    return;
  }
  if (auto r = probuzeni::Posli(mac, cil); !r) {
    zaklad::loguj("probuzení: paket pro {} se nepodařilo poslat: {}", zaklad::uvozovky(mac), r.error().text());
    return;
  }
  zaklad::loguj("probuzení: paket pro {} poslán na {}", mac, cil);  // both read as addresses by now
}

}  // namespace prikazy
