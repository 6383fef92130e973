// The files tab: both panes, their navigation, delete and rename, and the wiring of the panel.
#include "aplikace/soubory/panel_souboru.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <utility>

#include "aplikace/aplikace.hpp"
#include "aplikace/soubory/obsluhy.hpp"
#include "aplikace/soubory/soubory_technika.hpp"
#include "nastaveni/nastaveni.hpp"
#include "okno/most/obrazovka.hpp"
#include "prikazy/soubory/prubeh_souboru.hpp"
#include "prikazy/soubory/technik_soubory.hpp"
#include "soubory/soubory.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"

namespace aplikace {

namespace {

// Lists folders of this computer and of a remote machine side by side and turns window actions
// into local file calls or requests to that machine. Local actions read the disk and redraw at
// once. Remote ones only send a request; the answer comes back through a callback set in
// zapojPanelSouboru, and only then does the remembered remote folder change. Both paths end in
// ukazVypis, which stores the raw listing, and prekresliPanel, which filters and sorts a copy. The
// panes' state is guarded by zamek_; zamekZadosti_ keeps request numbers in sending order and is
// taken before zamek_ where both are needed.
constexpr int Mistni = 0, Vzdaleny = 1;
int indexPanelu(bool vzdaleny) { return vzdaleny ? Vzdaleny : Mistni; }

std::string bezKoncovychLomitek(std::string_view s) {
  while (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.remove_suffix(1);
  return soubory::MalaPismena(s);
}

std::vector<prenos::Polozka> zMistnich(std::vector<soubory::Polozka> v) {
  std::vector<prenos::Polozka> r;
  r.reserve(v.size());
  for (auto& p : v) r.push_back({std::move(p.Jmeno), p.Adresar, p.Velikost, p.Zmeneno});
  return r;
}

const char* const NedomluvimSe = "Se vzdáleným strojem se o souborech nedomluvím.\n";

}  // namespace

// ---- what the panes show ----

std::vector<prenos::Polozka> upravVypis(std::vector<prenos::Polozka> polozky, std::string_view hledani,
                                        bool podleData) {
  // The search text is trimmed, so one made of spaces alone counts as empty and lets every item
  // through.
  const std::string klic = soubory::MalaPismena(zaklad::orizniMezery(hledani));
  // The folded name travels with its item, so it is computed once per item and not again in each
  // comparison of the sort.
  struct Radek {
    std::string male;
    prenos::Polozka p;
  };
  std::vector<Radek> radky;
  for (auto& p : polozky) {
    auto male = soubory::MalaPismena(p.Jmeno);
    if (klic.empty() || male.find(klic) != std::string::npos) radky.push_back({std::move(male), std::move(p)});
  }
  // Folders come first in either order. By date, the newest leads and equal times fall back to the
  // name. Names compare case-folded, and the exact name decides between those differing only in
  // case, so the order does not depend on how the listing arrived.
  std::stable_sort(radky.begin(), radky.end(), [podleData](const Radek& a, const Radek& b) {
    if (a.p.Adresar != b.p.Adresar) return a.p.Adresar;
    if (podleData && a.p.Zmeneno != b.p.Zmeneno) return a.p.Zmeneno > b.p.Zmeneno;
    if (a.male != b.male) return a.male < b.male;
    return a.p.Jmeno < b.p.Jmeno;
  });
  std::vector<prenos::Polozka> r;
  r.reserve(radky.size());
  for (auto& x : radky) r.push_back(std::move(x.p));
  return r;
}

// Gives local time, or an empty text for a time of zero or less and for one that can't be
// converted. Months count from 0 and years from 1900 in std::tm, so tm_mday 5, tm_mon 2, tm_year
// 124 at 9:07 gives "5. 3. 2024 09:07".
std::string sDatem(std::int64_t zmeneno) {
  if (zmeneno <= 0) return {};
  const std::time_t t = static_cast<std::time_t>(zmeneno);
  std::tm m{};
  if (!::localtime_r(&t, &m)) return {};
  return fmt::format("{}. {}. {:04} {:02}:{:02}", m.tm_mday, m.tm_mon + 1, m.tm_year + 1900, m.tm_hour, m.tm_min);
}

std::vector<okno::PolozkaSouboru> doPanelu(const std::string& cesta, const std::vector<prenos::Polozka>& polozky,
                                           bool useknuto) {
  std::vector<okno::PolozkaSouboru> r;
  // Two spare rows: ".." at the top and the note about a cut listing at the bottom.
  r.reserve(polozky.size() + 2);
  // An empty path is the topmost level, which has nothing above it.
  if (!cesta.empty()) r.push_back({"..", true, "", ""});
  for (const auto& p : polozky) {
    r.push_back({p.Jmeno, p.Adresar, p.Adresar ? std::string() : soubory::Velikost(p.Velikost), sDatem(p.Zmeneno)});
  }
  if (useknuto) r.push_back({"… další položky se sem nevešly", false, "", ""});
  return r;
}

// Finds which of the six places the path is, or -1. Place 0 is the topmost level and matches only
// an empty path; the others match by folded path, and an empty entry, a place that was not found,
// is passed over. With zname given, places not yet learned are skipped; nullptr means all of them
// count.
int ktereMisto(const std::array<std::string, 6>& mista, const std::array<bool, 6>* zname, std::string_view cesta) {
  const std::string hledana = bezKoncovychLomitek(cesta);
  for (int i = 0; i < 6; ++i) {
    if (zname && !(*zname)[i]) continue;
    if (i == 0) {
      if (cesta.empty()) return 0;
      continue;
    }
    if (!mista[i].empty() && bezKoncovychLomitek(mista[i]) == hledana) return i;
  }
  return -1;
}

std::string popisVolna(std::uint64_t volno, bool zname) {
  // Zero is treated as unknown; the empty text then leaves no figure in the pane.
  if (!zname || volno == 0) return {};
  return "volných " + soubory::Velikost(volno);
}

// ---- the panel ----

PanelSouboru::PanelSouboru(Aplikace& a, std::shared_ptr<prikazy::StavSouboruTechnika> soubory, zaklad::Hodiny& hodiny)
    : a_(a), soubory_(std::move(soubory)), hodiny_(hodiny) {}

std::string PanelSouboru::nazevStroje() {
  const auto& nazev = a_.soubory->napojeni.nazevStroje;
  return nazev ? nazev() : std::string();
}

void PanelSouboru::nactiMistniMista() {
  std::lock_guard z(zamek_);
  // The places are looked up once per panel. One that doesn't exist keeps its empty string, which
  // vyberMisto reads as missing.
  if (mistaNactena_) return;
  for (int i = 0; i < 6; ++i) {
    if (auto m = soubory::Misto(i)) mistniMista_[i] = *m;
  }
  mistaNactena_ = true;
}

void PanelSouboru::otevri() {
  const auto& n = a_.soubory->napojeni;
  // Nothing opens unless the session callback is set and reports success.
  if (!n.pripravRelaci || !n.pripravRelaci()) return;
  okno::OtevriSoubory(nazevStroje());
  const int stroj = n.stroj ? n.stroj() : 0;
  // The task holds its own shared pointer to the state, so it doesn't depend on the panel staying
  // alive.
  a_.ulohy.spust([soubory = soubory_, stroj] { prikazy::ZjistiPrerusene(prikazy::kanalNavazani(*soubory), stroj); });

  nactiMistniMista();
  int misto = nastaveni::Ted().VychoziSlozka;
  // A setting outside 0 to 5 falls back to the topmost level, so it can index the arrays of places
  // below.
  if (misto < 0 || misto > 5) misto = 0;
  bool vzdalenyZnovu;
  {
    std::lock_guard z(zamek_);
    // The default applies only while no local folder is remembered, so reopening the tab keeps the
    // last one. If the default place is missing here, place 1 is tried instead.
    if (mistni_.empty() && misto != 0) {
      mistni_ = mistniMista_[misto];
      if (mistni_.empty()) {
        if (auto domov = soubory::Misto(1)) mistni_ = *domov;
      }
    }
    // A remembered remote folder is listed again. Place 0 needs no lookup either, because its path
    // is the empty one. Otherwise, say default 3 on first opening, the machine must be asked where
    // that place is.
    vzdalenyZnovu = !vzdalena_.empty() || misto == 0;
  }
  ukazMuj();
  if (vzdalenyZnovu) {
    ukazVzdaleny();
  } else {
    vyberMisto(true, misto);
  }
}

// Copies the state under the lock and reads the disk after releasing it, so a slow folder doesn't
// hold up the other handlers.
void PanelSouboru::ukazMuj() {
  std::string cesta;
  bool skryte;
  std::array<std::string, 6> mista;
  {
    std::lock_guard z(zamek_);
    cesta = mistni_;
    skryte = skryte_;
    mista = mistniMista_;
  }
  const int misto = ktereMisto(mista, nullptr, cesta);
  auto obsah = soubory::Vypis(cesta, skryte);
  if (!obsah) {
    okno::NastavPanelSouboru(false, cesta, {}, "Do téhle složky se nedostanu.\n" + obsah.error().text());
    okno::AktivniMisto(false, misto);
    return;
  }
  ukazVypis(Mistni, VypisPanelu{cesta, zMistnich(std::move(obsah->polozky)), obsah->useknuto});
  okno::AktivniMisto(false, misto);
  std::string volno;
  if (!cesta.empty()) {
    const auto [bajtu, zname] = soubory::Volno(cesta);
    volno = popisVolna(bajtu, zname);
  }
  okno::VolnoSouboru(false, volno);
}

void PanelSouboru::posliZadostVzdalenemu(const std::string& cesta, const std::string& krok) {
  std::unique_lock zadost(zamekZadosti_);
  posliZadost(zadost, cesta, krok);
}

// The caller must already hold zamekZadosti_; it is released here once the request is out, before
// the window is touched. Numbering and sending under one lock keeps the numbers in sending order.
void PanelSouboru::posliZadost(std::unique_lock<std::mutex>& zadost, const std::string& cesta,
                               const std::string& krok) {
  bool skryte;
  std::uint64_t n;
  {
    std::lock_guard z(zamek_);
    skryte = skryte_;
    // A plain listing is no answer to a place request, so a place still awaited is dropped;
    // otherwise this folder would be recorded as that place.
    cekaMisto_ = -1;
    n = ++citac_;
  }
  auto r = prikazy::ZadejVypisSouboru(*soubory_, cesta, krok, skryte);
  zadost.unlock();
  if (!r) {
    okno::NastavPanelSouboru(true, cesta, {}, NedomluvimSe + r.error().text());
    return;
  }
  hlidejTicho(n, cesta);
}

void PanelSouboru::ukazVzdaleny() {
  std::string cesta;
  {
    std::lock_guard z(zamek_);
    cesta = vzdalena_;
  }
  posliZadostVzdalenemu(cesta, "");
}

void PanelSouboru::obnovVzdaleny() {
  // A listing asked for since (the technician moved on to another folder) comes after the change
  // and shows it; a refresh of the folder of then would replace that listing. The request lock
  // keeps a request from slipping between this check and the refresh going out.
  std::unique_lock zadost(zamekZadosti_);
  std::string cesta;
  {
    std::lock_guard z(zamek_);
    if (odpovedi_ != citac_) return;
    cesta = vzdalena_;
  }
  // Calls posliZadost directly, since posliZadostVzdalenemu would lock the mutex already held
  // here.
  posliZadost(zadost, cesta, "");
}

// Reports silence if no answer has come within TichoVypisu since request n. The task uses the
// panel through this, so the panel must outlive it.
void PanelSouboru::hlidejTicho(std::uint64_t n, const std::string& cesta) {
  a_.ulohy.spust([this, n, cesta](std::stop_token stop) {
    if (!hodiny_.spi(TichoVypisu, stop)) return;
    {
      std::lock_guard z(zamek_);
      // Answers of requests up to n that did not come in this time are not waited for any more.
      odpovedi_ = std::max(odpovedi_, n);
      // Stays quiet if an answer arrived after request n was sent, or if a newer request has its
      // own watch running.
      if (zodpovezeno_ >= n || citac_ != n) return;
    }
    okno::NastavPanelSouboru(
        true, cesta, {}, "Vzdálený stroj na soubory neodpovídá.\nPřenos souborů umí až novější verze, než jakou má.");
  });
}

void PanelSouboru::dorazilVypis(const std::string& cesta, const std::vector<prenos::Polozka>& polozky, bool useknuto,
                                const std::string& chyba) {
  int p;
  {
    std::lock_guard z(zamek_);
    // Any answer proves the machine talks, so it satisfies the watch of every request sent so far.
    zodpovezeno_ = citac_;
    // Counts answers one by one so obnovVzdaleny can tell whether a request is still open: with 3
    // sent and 1 answered, this makes 2 and a refresh still holds back. The cap covers a late
    // answer to a request hlidejTicho had already written off.
    odpovedi_ = std::min(odpovedi_ + 1, citac_);
    p = std::exchange(cekaMisto_, -1);
  }
  // On an error the remembered folder stays, so the next step starts from the last one that was
  // listed.
  if (!chyba.empty()) {
    okno::NastavPanelSouboru(true, cesta, {}, chyba);
    return;
  }
  int misto;
  {
    std::lock_guard z(zamek_);
    vzdalena_ = cesta;
    if (p >= 0 && p <= 5) {
      // The machine's places are learned from its answers: the path that came back for place p is
      // remembered and can be highlighted from now on.
      vzdalenaMista_[p] = cesta;
      znamaVzdalena_[p] = true;
    }
    misto = ktereMisto(vzdalenaMista_, &znamaVzdalena_, cesta);
  }
  ukazVypis(Vzdaleny, VypisPanelu{cesta, polozky, useknuto});
  okno::AktivniMisto(true, misto);
  if (!cesta.empty()) (void)prikazy::ZadejVolno(*soubory_, cesta);
}

void PanelSouboru::ukazVypis(int panel, VypisPanelu vypis) {
  bool jinam;
  {
    std::lock_guard z(zamek_);
    // Must be compared before the new listing is moved in. A refresh of the same folder keeps the
    // search text; another folder clears it.
    jinam = vypis_[panel].cesta != vypis.cesta;
    vypis_[panel] = std::move(vypis);
    if (jinam) hledani_[panel].clear();
  }
  if (jinam) okno::SmazHledaniSouboru(panel == Vzdaleny);
  prekresliPanel(panel);
}

// Works on a copy of the stored listing, so searching and sorting need neither the disk nor the
// remote machine.
void PanelSouboru::prekresliPanel(int panel) {
  VypisPanelu v;
  std::string hledani;
  bool podleData;
  {
    std::lock_guard z(zamek_);
    v = vypis_[panel];
    hledani = hledani_[panel];
    podleData = podleData_[panel];
  }
  const auto radky = doPanelu(v.cesta, upravVypis(std::move(v.polozky), hledani, podleData), v.useknuto);
  okno::NastavPanelSouboru(panel == Vzdaleny, v.cesta, radky, "");
}

void PanelSouboru::prohledejSlozku(bool vzdaleny, const std::string& jmeno) {
  if (vzdaleny) {
    std::string cesta;
    {
      std::lock_guard z(zamek_);
      cesta = vzdalena_;
    }
    // The step is left for the other side to resolve; vzdalena_ moves only when dorazilVypis
    // brings the resulting path.
    posliZadostVzdalenemu(cesta, jmeno);
    return;
  }
  {
    std::lock_guard z(zamek_);
    mistni_ = soubory::Krok(mistni_, jmeno);
  }
  ukazMuj();
}

void PanelSouboru::zadejCestu(bool vzdaleny, std::string_view cesta) {
  const std::string c(zaklad::orizniMezery(cesta));
  if (c.empty()) return;
  if (vzdaleny) {
    posliZadostVzdalenemu(c, "");
    return;
  }
  {
    std::lock_guard z(zamek_);
    mistni_ = c;
  }
  ukazMuj();
}

void PanelSouboru::vyberMisto(bool vzdaleny, int misto) {
  if (misto < 0 || misto > 5) return;
  if (vzdaleny) {
    bool skryte;
    std::uint64_t n;
    std::string cesta;
    // Taken before zamek_, the same order as in obnovVzdaleny; the reverse could deadlock.
    std::unique_lock zadost(zamekZadosti_);
    {
      std::lock_guard z(zamek_);
      skryte = skryte_;
      cekaMisto_ = misto;
      n = ++citac_;
      cesta = vzdalena_;
    }
    auto r = prikazy::ZadejMisto(*soubory_, misto, skryte);
    zadost.unlock();
    if (!r) {
      okno::NastavPanelSouboru(true, cesta, {}, NedomluvimSe + r.error().text());
      return;
    }
    hlidejTicho(n, cesta);
    return;
  }
  nactiMistniMista();
  std::string cesta, dosud;
  {
    std::lock_guard z(zamek_);
    cesta = mistniMista_[misto];
    dosud = mistni_;
    // Only place 0 may be empty. For a missing place the current folder stays and just the message
    // is shown over it.
    if (!cesta.empty() || misto == 0) mistni_ = cesta;
  }
  if (cesta.empty() && misto != 0) {
    okno::NastavPanelSouboru(false, dosud, {}, "Tahle složka na tomhle počítači není.");
    return;
  }
  ukazMuj();
}

void PanelSouboru::prepniSkryte(bool ukazat) {
  {
    std::lock_guard z(zamek_);
    skryte_ = ukazat;
  }
  ukazMuj();
  ukazVzdaleny();
}

void PanelSouboru::hledej(bool vzdaleny, const std::string& text) {
  const int p = indexPanelu(vzdaleny);
  {
    std::lock_guard z(zamek_);
    if (hledani_[p] == text) return;
    hledani_[p] = text;
  }
  prekresliPanel(p);
}

void PanelSouboru::serad(bool vzdaleny, bool podleData) {
  const int p = indexPanelu(vzdaleny);
  {
    std::lock_guard z(zamek_);
    podleData_[p] = podleData;
  }
  okno::RazeniSouboru(vzdaleny, podleData);
  prekresliPanel(p);
}

void PanelSouboru::dorazilVolno(const std::string& cesta, std::uint64_t volno) {
  {
    std::lock_guard z(zamek_);
    // The figure may arrive after the technician has moved on; one for a folder no longer shown is
    // dropped.
    if (cesta != vzdalena_) return;
  }
  okno::VolnoSouboru(true, popisVolna(volno, true));
}

// The folder is read once, so moving elsewhere meanwhile doesn't redirect the remaining names. A
// name that fails gets its own strip and the loop goes on. For the remote side, the outcome comes
// later through dorazilVysledek, which refreshes that pane.
void PanelSouboru::smaz(bool vzdaleny, const std::vector<std::string>& jmena) {
  std::string slozka;
  {
    std::lock_guard z(zamek_);
    slozka = vzdaleny ? vzdalena_ : mistni_;
  }
  for (const auto& jmeno : jmena) {
    auto r = vzdaleny ? prikazy::SmazSoubor(*soubory_, slozka, jmeno) : soubory::Smaz(slozka, jmeno);
    if (!r) ukazPruh(jmeno, "nejde smazat: " + r.error().text(), prikazy::DruhSelhalo, -1);
  }
  ukazMuj();
}

void PanelSouboru::prejmenuj(bool vzdaleny, const std::string& stare, std::string_view nove) {
  const std::string novy(zaklad::orizniMezery(nove));
  if (novy.empty() || novy == stare) return;
  std::string slozka;
  {
    std::lock_guard z(zamek_);
    slozka = vzdaleny ? vzdalena_ : mistni_;
  }
  auto r =
      vzdaleny ? prikazy::PrejmenujSoubor(*soubory_, slozka, stare, novy) : soubory::Prejmenuj(slozka, stare, novy);
  if (!r) ukazPruh(stare, "nejde přejmenovat: " + r.error().text(), prikazy::DruhSelhalo, -1);
  // The remote pane waits for dorazilVysledek, because here the request has only been sent.
  if (!vzdaleny) ukazMuj();
}

void PanelSouboru::dorazilVysledek(bool uspech, const std::string& text) {
  if (uspech) {
    obnovVzdaleny();
    return;
  }
  ukazPruh("Vzdálený stroj odmítl", text, prikazy::DruhSelhalo, -1);
}

void PanelSouboru::mazatBezPtani(bool zapnuto) {
  auto r = nastaveni::Zmen([zapnuto](nastaveni::Nastaveni& n) {
    n.MazatBezPtani = zapnuto;
    return true;
  });
  if (!r) {
    zaklad::loguj("⚠ nastavení mazání se neuložilo: {}", r.error());
    okno::Stav(fmt::format("Nastavení se nepodařilo uložit: {}", r.error()));
  }
  // The window gets the chosen value even when saving failed; the failure goes to the log and the
  // status text.
  okno::MazatBezPtani(zapnuto);
}

void PanelSouboru::zavri() {
  if (prikazy::PozastavPriZavreni(*soubory_)) zaklad::loguj("soubory: záložka zavřena — přenos pozastaven");
  okno::ZavriSoubory();
}

// With vzdalena_ empty, the next otevri goes to the default place again, and no remote place is
// highlighted until answers teach the paths anew.
void PanelSouboru::zapomenVzdalena() {
  std::lock_guard z(zamek_);
  vzdalena_.clear();
  vzdalenaMista_ = {};
  znamaVzdalena_ = {};
}

// ---- wiring ----

PanelSouboru::~PanelSouboru() {
  auto& s = *soubory_;
  prikazy::PriVypisuSouboru(s, {});
  prikazy::PriPrenosuSouboru(s, {});
  prikazy::PriVolnu(s, {});
  prikazy::PriVysledkuAkce(s, {});
  prikazy::PriPrerusenemPrenosu(s, {});
}

void zapojPanelSouboru(Aplikace& a, zaklad::Hodiny& hodiny) {
  auto& s = *a.soubory->stav;
  auto p = std::make_shared<PanelSouboru>(a, a.soubory->stav, hodiny);
  a.soubory->panel = p;
  // The callbacks hold the panel weakly: the panel owns the state and the state holds the
  // callbacks, so a strong pointer would keep both alive in a circle. Locking it keeps the panel
  // alive for the length of one call.
  std::weak_ptr<PanelSouboru> w = p;
  prikazy::PriVypisuSouboru(
      s, [w](const std::string& c, const std::vector<prenos::Polozka>& v, bool u, const std::string& e) {
        if (auto p = w.lock()) p->dorazilVypis(c, v, u, e);
      });
  prikazy::PriPrenosuSouboru(s, [w](const std::string& j, const std::string& t, std::uint64_t h, std::uint64_t c,
                                    std::uint8_t d, double dil, prikazy::CisloPrenosu cislo) {
    if (auto p = w.lock()) p->hlasPrenos(j, t, h, c, d, dil, cislo);
  });
  prikazy::PriVolnu(s, [w](const std::string& c, std::uint64_t b) {
    if (auto p = w.lock()) p->dorazilVolno(c, b);
  });
  prikazy::PriVysledkuAkce(s, [w](bool u, const std::string& t) {
    if (auto p = w.lock()) p->dorazilVysledek(u, t);
  });
  prikazy::PriPrerusenemPrenosu(s, [w](std::vector<prikazy::Preruseny> v) {
    if (auto p = w.lock()) p->nabidniPokracovani(std::move(v));
  });
  // Started last, after the callbacks are set. The task gets a plain pointer, so the panel must
  // outlive it.
  a.ulohy.spust([p = p.get()](std::stop_token stop) { p->odbavujFrontu(stop); });
}

// ---- the window's callbacks ----

namespace {
// Copies the shared pointer so the panel stays alive during the call, and does nothing when there
// is no panel. It runs f before returning, which is why the handlers below can capture their
// parameters by reference.
template <class F>
void sPanelem(Aplikace& a, F f) {
  if (const auto p = a.soubory->panel) f(*p);
}
}  // namespace

void otevriSoubory(Aplikace& a) {
  sPanelem(a, [](PanelSouboru& p) { p.otevri(); });
}
void prohledejSlozku(Aplikace& a, bool vzdaleny, std::string slozka) {
  sPanelem(a, [&](PanelSouboru& p) { p.prohledejSlozku(vzdaleny, slozka); });
}
void zahajPrenos(Aplikace& a, bool zVzdaleneho, std::string polozka, std::string podslozka) {
  sPanelem(a, [&](PanelSouboru& p) { p.zahajPrenos(zVzdaleneho, polozka, podslozka); });
}
void prepniSkryteSoubory(Aplikace& a, bool ukazat) {
  sPanelem(a, [&](PanelSouboru& p) { p.prepniSkryte(ukazat); });
}
void vyberMisto(Aplikace& a, bool vzdaleny, int misto) {
  sPanelem(a, [&](PanelSouboru& p) { p.vyberMisto(vzdaleny, misto); });
}
void zadejCestu(Aplikace& a, bool vzdaleny, std::string cesta) {
  sPanelem(a, [&](PanelSouboru& p) { p.zadejCestu(vzdaleny, cesta); });
}
void hledejSoubory(Aplikace& a, bool vzdaleny, std::string text) {
  sPanelem(a, [&](PanelSouboru& p) { p.hledej(vzdaleny, text); });
}
void seradSoubory(Aplikace& a, bool vzdaleny, bool podleData) {
  sPanelem(a, [&](PanelSouboru& p) { p.serad(vzdaleny, podleData); });
}
void zavriSoubory(Aplikace& a) {
  sPanelem(a, [](PanelSouboru& p) { p.zavri(); });
}
void ridPrenos(Aplikace& a, bool zrusit) {
  sPanelem(a, [&](PanelSouboru& p) { p.ridPrenos(zrusit); });
}
void pokracujVPrenosu(Aplikace& a) {
  sPanelem(a, [](PanelSouboru& p) { p.pokracuj(); });
}
void smazSoubory(Aplikace& a, bool vzdaleny, std::vector<std::string> jmena) {
  sPanelem(a, [&](PanelSouboru& p) { p.smaz(vzdaleny, jmena); });
}
void prejmenujSoubor(Aplikace& a, bool vzdaleny, std::string stare, std::string nove) {
  sPanelem(a, [&](PanelSouboru& p) { p.prejmenuj(vzdaleny, stare, nove); });
}
void nastavMazaniBezPtani(Aplikace& a, bool bezPtani) {
  sPanelem(a, [&](PanelSouboru& p) { p.mazatBezPtani(bezPtani); });
}

}  // namespace aplikace
