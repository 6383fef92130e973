/*
 * Sits between the program's logic and the capture thread, the repeater and the encoder, and holds
 * the handlers that cross between them. Frames and screen changes come in through prijmiSnimek and
 * prijmiZmenuObrazovky, which hand them to whatever handler is stored; starts, stops and key-frame
 * requests go the other way. The handlers share one state, so each is copied out under its lock
 * and called after the lock is released. The rest turns raw results into the public types.
 */
#include "snimac/snimac.hpp"

#include <array>
#include <mutex>

#include "snimac/opakovac.hpp"
#include "snimac/snimani.hpp"
#include "zaklad/utf8.hpp"

namespace snimac {

namespace {

// The frame callback and the key-frame forcing function, each under its own lock.
// Never destroyed: the capture thread may deliver a frame while the process exits.
struct Stav {
  std::mutex zamekZpetne;
  ZpetneVolaniSnimku zpetneVolani;
  std::mutex zamekVynuceni;
  std::function<void()> vynuceni;
  std::mutex zamekZmeny;
  std::function<void()> zmenaObrazovky;
};
Stav& stav() {
  static Stav* s = new Stav;
  return *s;
}

void nastavVynuceniKlicoveho(std::function<void()> f) {
  std::lock_guard l(stav().zamekVynuceni);
  stav().vynuceni = std::move(f);
}

constexpr std::array<std::string_view, 11> JmenaFazi{
    "start",
    "čtení událostí kodéru",
    "vyzvedávání hotového snímku",
    "doručování snímku do odesílání",
    "opakování poslední plochy",
    "posílání snímku kodéru",
    "čekání na snímek z obrazovky",
    "převod barev",
    "obnova po chybě",
    "konec",
    "čekání na nové spuštění po změně obrazovky",
};

// Fractions of a nanosecond are cut off: 1.5 ms becomes 1 500 000.
zaklad::Trvani zMs(double ms) { return zaklad::Trvani(static_cast<std::int64_t>(ms * 1'000'000)); }

}  // namespace

std::string_view jmenoFaze(int cislo) {
  if (cislo < 0 || cislo >= static_cast<int>(JmenaFazi.size())) return "neznámý krok";
  return JmenaFazi[static_cast<std::size_t>(cislo)];
}

void prijmiSnimek(zaklad::Pohled data, bool klicovy) {
  ZpetneVolaniSnimku zpetne;
  {
    std::lock_guard l(stav().zamekZpetne);
    // The copy keeps the callback alive through the call even if ZastavVysilani clears the stored
    // one meanwhile.
    zpetne = stav().zpetneVolani;
  }
  zaznamenejSnimek(klicovy);
  if (zpetne) zpetne(zaklad::Bajty(data.begin(), data.end()), klicovy);
}

void prijmiZmenuObrazovky() {
  std::function<void()> f;
  {
    std::lock_guard l(stav().zamekZmeny);
    f = stav().zmenaObrazovky;
  }
  if (f) f();
}

// ZastavVysilani leaves this handler in place, so it outlives restarts until it is replaced or set
// empty.
void PriZmeneObrazovky(std::function<void()> f) {
  std::lock_guard l(stav().zamekZmeny);
  stav().zmenaObrazovky = std::move(f);
}

zaklad::Vysledek<void> SpustVysilani(int fps, int kbitu, int sirka, int monitor, ZpetneVolaniSnimku zpetne) {
  {
    std::lock_guard l(stav().zamekZpetne);
    // Stored before the start, since the first frame may arrive before spustVysilani returns.
    stav().zpetneVolani = std::move(zpetne);
  }
  if (auto r = spustVysilani(fps, kbitu, sirka, monitor); !r) {
    ZastavVysilani();
    return r;
  }
  // Set only after a successful start; until then VynutKlicovySnimek returns false.
  nastavVynuceniKlicoveho(vynutKlicovy);
  spustOpakovac(fps, [] { return zopakujPosledniPlochu(); });
  return {};
}

void ZastavVysilani() {
  // Repeater and forcing function go before the capture they act on; the callback goes last, so
  // frames delivered during the stop still reach it.
  zastavOpakovac();
  nastavVynuceniKlicoveho(nullptr);
  zastavVysilani();
  std::lock_guard l(stav().zamekZpetne);
  stav().zpetneVolani = nullptr;
}

bool VynutKlicovySnimek() {
  std::function<void()> f;
  {
    std::lock_guard l(stav().zamekVynuceni);
    f = stav().vynuceni;
  }
  if (!f) return false;
  f();
  return true;
}

bool PozadejOKlicovySnimek() {
  if (!VynutKlicovySnimek()) return false;
  oznamZadost();
  return true;
}

std::pair<std::vector<Monitor>, bool> SeznamMonitoru() {
  const int n = pocetVystupu();
  // A negative count is a failure; zero outputs give an empty list and true.
  if (n < 0) return {{}, false};
  std::vector<Monitor> seznam;
  for (int i = 0; i < n; ++i) {
    auto p = popisVystupu(i);
    // A skipped output leaves a gap in Index: if 1 of 0 to 2 fails, the list holds 0 and 2.
    if (!p) continue;
    seznam.push_back({i, p->X == 0 && p->Y == 0, p->Sirka, p->Vyska, p->X, p->Y,
                      std::string(zaklad::orizniNaHraniciZnaku(p->Jmeno, 127))});
  }
  return {std::move(seznam), true};
}

std::pair<std::string, bool> Skoncilo() {
  auto d = vysilaniSkoncilo();
  if (!d) return {"", false};
  return {*d, true};
}

std::pair<std::string, zaklad::Trvani> Faze() {
  FazeSnimani f = vysilaniFaze();
  return {std::string(jmenoFaze(f.cislo)), std::chrono::milliseconds(f.msVeFazi)};
}

CasyStartuSnimani CasyStartu() {
  CasyStartuMs c = casyStartu();
  // Negative means not reached. With 40, 90 and -1, the first two times are returned and Uplne
  // stays false.
  if (c.duplikace < 0 || c.kodovac < 0) return {};
  CasyStartuSnimani v{zMs(c.duplikace), zMs(c.kodovac), {}, false};
  if (c.prvniSnimek >= 0) {
    v.PrvniSnimek = zMs(c.prvniSnimek);
    v.Uplne = true;
  }
  return v;
}

void OmezKodek(bool jenH264) { kodovacJenH264(jenH264); }
void OmezVelikostSnimku(std::size_t bajtu) { kodovacStropSnimku(bajtu); }

FaktaObrazu ZjistenyObraz() { return kodovacZjistenyObraz(); }
std::pair<int, int> ZjistenyRozestup() { return {kodovacZjistenyRozestup(), kodovacZjistenyGop()}; }
FaktaStroje ZjistenyStroj() { return kodovacZjistenyStroj(); }
FaktaRegulace DiagnostikaRegulace() { return kodovacDiagnostikaRegulace(); }

}  // namespace snimac
