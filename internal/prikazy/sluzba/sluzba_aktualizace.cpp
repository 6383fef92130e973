#include "prikazy/sluzba/sluzba_aktualizace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "aktualizace/aktualizace.hpp"
#include "portal/klient.hpp"
#include "prikazy/sluzba/sluzba.hpp"
#include "sprava/sprava.hpp"
#include "verze/verze.hpp"
#include "zaklad/http.hpp"
#include "zaklad/json.hpp"
#include "zaklad/log.hpp"
#include "zaklad/proces.hpp"
#include "zaklad/soubor.hpp"
#include "zaklad/text.hpp"

namespace prikazy {

using namespace std::chrono_literals;

// ---- classification ----

zaklad::Chyba chybaOpakovani(const zaklad::Chyba& c, bool docasna) {
  return zaklad::Chyba::sDetailem(c.text(), ChybaOpakovani{docasna}, c);
}

namespace {

bool docasnyStav(int stav) { return stav == 408 || stav == 429 || stav >= 500; }

}  // namespace

bool jeDocasna(const zaklad::Chyba& c) {
  if (const auto* o = zaklad::jako<ChybaOpakovani>(c)) return o->docasna;
  if (zaklad::jako<portal::ChybaSpojeni>(c)) return true;
  if (const auto* p = zaklad::jako<portal::Chyba>(c)) return docasnyStav(p->Stav);
  if (const auto* s = zaklad::jako<aktualizace::ChybaStazeni>(c)) return s->Stav == 0 || docasnyStav(s->Stav);
  // A request that got no (whole) answer: refused, reset, timed out, cut off.
  if (zaklad::jako<zaklad::SelhaniSpojeni>(c)) return true;
  // A failed file-system call on a path (a folder or file that could not be made, a full disk).
  return zaklad::jako<zaklad::CisloChyby>(c) != nullptr;
}

// ---- the retry queue ----

zaklad::Trvani zpozdeniFronty(int selhani) {
  static constexpr zaklad::Trvani tabulka[] = {5min, 15min, 1h, 6h};
  return tabulka[std::clamp(selhani, 1, 4) - 1];
}

zaklad::Trvani zkratPojistku(zaklad::Trvani d) {
  if (d <= zaklad::Trvani::zero()) return d;
  static std::mutex m;
  static std::mt19937_64 nahoda{std::random_device{}()};
  std::lock_guard l(m);
  return d - zaklad::Trvani(std::uniform_int_distribution<zaklad::Trvani::rep>(0, d.count() / 4)(nahoda));
}

// ---- the attempt record ----

namespace {

std::string cestaPokusu(const std::string& slozka) { return slozka + "/aktualizace-pokus.json"; }

}  // namespace

pokusOVymenu nactiPokus(const std::string& slozka) {
  pokusOVymenu p;
  auto text = zaklad::prectiSoubor(cestaPokusu(slozka), 64u << 10);
  if (!text) return p;
  auto j = zaklad::Json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return p;
  auto i = j.find("cil"), b = j.find("bezelo"), n = j.find("pokusu"), o = j.find("ohlaseno");
  if (i != j.end() && i->is_string()) p.Cil = *i;
  if (b != j.end() && b->is_string()) p.Bezelo = *b;
  if (n != j.end() && n->is_number_integer()) p.Pokusu = n->get<int>();
  if (o != j.end() && o->is_boolean()) p.Ohlaseno = *o;
  return p;
}

zaklad::Vysledek<void> ulozPokus(const std::string& slozka, const pokusOVymenu& p) {
  std::error_code e;
  std::filesystem::create_directories(slozka, e);
  const zaklad::Json j = {{"cil", p.Cil}, {"bezelo", p.Bezelo}, {"pokusu", p.Pokusu}, {"ohlaseno", p.Ohlaseno}};
  return zaklad::zapisAtomicky(cestaPokusu(slozka), zaklad::jsonText(j), 0600);
}

void zapomenPokus(const std::string& slozka) {
  if (::unlink(cestaPokusu(slozka).c_str()) != 0 && errno != ENOENT) {
    zaklad::loguj("⚠ záznam o pokusu o výměnu nejde smazat: {}", zaklad::chybaCisla(errno).text());
  }
}

void vratPokus(const std::string& slozka, const pokusOVymenu& p) {
  if (p.prazdny()) return zapomenPokus(slozka);
  if (auto r = ulozPokus(slozka, p); !r) zaklad::loguj("⚠ záznam o pokusu o výměnu nejde vrátit: {}", r.error().text());
}

DalsiPokus dalsiPokus(const pokusOVymenu& p, const std::string& bezi, const std::string& nabizeno) {
  if (p.Cil != nabizeno || p.Bezelo != bezi) return {{nabizeno, bezi, 1, false}, std::nullopt};
  if (p.Pokusu < 2) return {{p.Cil, p.Bezelo, p.Pokusu + 1, p.Ohlaseno}, std::nullopt};
  return {p, fmt::format("aktualizace se {}krát provedla, ale verze se nepohnula: portál nabízí sestavení {}, po "
                         "restartu tu pořád běží {}. Nejspíš je v nabídce jiná binárka, než co říká její popis.",
                         p.Pokusu, zaklad::bezRidicich(nabizeno), bezi)};
}

// ---- the hand-over ----

namespace {

std::string slozkaAktualizaci(const std::string& slozka) { return slozka + "/aktualizace"; }

// Copies the running program to the watcher copy, its folder made first.
zaklad::Vysledek<void> zkopiruj(const std::string& z, const std::string& na) {
  const std::string slozka = std::filesystem::path(na).parent_path();
  std::error_code e;
  std::filesystem::create_directories(slozka, e);
  if (e) return zaklad::selhani(zaklad::chybaSystemu(slozka, e.value()));
  return aktualizace::ZkopirujSoubor(z, na);
}

zaklad::Vysledek<void> konecna(const std::string& nova, const zaklad::Chyba& c) {
  aktualizace::SmazSestaveni(nova);
  return zaklad::selhani(chybaOpakovani(c, false));
}

}  // namespace

detail::Predani& detail::predani() {
  static Predani p;
  return p;
}

namespace {

// The places, read under the hand-over lock.
MistaVymeny mistaPodZamkem(const detail::Predani& p) {
  if (p.mistaTestu) return *p.mistaTestu;
  return {"", jsmeSluzbaSystemd() ? aktualizace::Odpojeni::Systemd : aktualizace::Odpojeni::Relace};
}

// The hand-over proper; the caller holds the hand-over lock from its own check of `predana` to the
// end, so no second request can get between a check and the watcher's start.
zaklad::Vysledek<void> predejHlidaci(detail::Predani& predani, const std::string& nova, const std::string& slozka,
                                     const std::function<void()>& ohlas) {
  const MistaVymeny mista = mistaPodZamkem(predani);
  if (predani.predana) return konecna(nova, zaklad::Chyba("služba se už aktualizuje sama"));
  auto podpis = aktualizace::OverPodpis(nova);
  if (!podpis) return konecna(nova, podpis.error());
  zaklad::loguj("aktualizace: {}", podpis->popis);
  // Runnable only now that its signer is known.
  if (::chmod(nova.c_str(), 0700) != 0) return konecna(nova, zaklad::chybaSystemu(nova, errno));
  auto verze = aktualizace::Vyzkousej(nova);
  if (!verze) return konecna(nova, verze.error());
  zaklad::loguj("aktualizace: stažené sestavení se hlásí jako {}", zaklad::uvozovky(*verze));
  if (*verze == verze::Popis()) return konecna(nova, zaklad::chybaf("sestavení {} už běží", zaklad::uvozovky(*verze)));
  // Never an older build (anyone at the console may hand one over).
  auto pole = aktualizace::NovejsiNezBezici(nova, *verze);
  if (!pole) return konecna(nova, pole.error());
  auto program = mista.program.empty() ? zaklad::vlastniProgram() : zaklad::Vysledek<std::string>(mista.program);
  if (!program) {
    return zaklad::selhani(chybaOpakovani(
        zaklad::obalf(program.error(), "nelze zjistit vlastní cestu: {}", program.error().text()), false));
  }
  if (ohlas) ohlas();
  const std::string hlidac = slozkaAktualizaci(slozka) + "/vorlanex-hlidac";
  if (auto k = zkopiruj(*program, hlidac); !k) {
    return zaklad::selhani(chybaOpakovani(zaklad::obalf(k.error(), "kopie hlídače: {}", k.error().text()), true));
  }
  zaklad::loguj("aktualizace: předávám výměnu hlídači, tahle služba za chvíli skončí");
  aktualizace::Vymena v{.JmenoSluzby = std::string(JmenoSluzby),
                        .CilovyProgram = *program,
                        .NovyProgram = nova,
                        .CestaZalohy = slozkaAktualizaci(slozka) + "/vorlanex-predchozi",
                        .SlozkaStopy = slozka,
                        .Verze = pole->Verze,
                        .Postaveno = pole->Postaveno,
                        .Soucet = podpis->soucet};
  v.lhuty.ustaleni = mista.ustaleni;
  if (auto s = aktualizace::SpustHlidace(hlidac, slozka + "/aktualizace.log", v, mista.odpojeni); !s) {
    return zaklad::selhani(chybaOpakovani(s.error(), true));
  }
  predani.predana = true;
  ::unlink(aktualizace::cestaPodpisu(nova).c_str());  // checked; the watcher goes by the sum
  return zaklad::ok();
}

// Builds handed over by the application each get a file of their own, named at random.
constexpr std::string_view JmenoPredane = "vorlanex-nova-z-aplikace";

std::string nahodnaPripona() {
  static std::mutex m;
  static std::mt19937_64 nahoda{std::random_device{}()};
  std::lock_guard l(m);
  return fmt::format("{:016x}", nahoda());
}

// Builds of earlier hand-overs from the application (one a rolled-back swap put back). The caller
// holds the hand-over lock, and no watcher of this process needs one.
void smazPredane(const std::string& slozka) {
  std::vector<std::string> stare;
  std::error_code e;
  for (std::filesystem::directory_iterator i(slozkaAktualizaci(slozka), e), konec; !e && i != konec; i.increment(e)) {
    if (i->path().filename().string().starts_with(JmenoPredane)) stare.push_back(i->path());
  }
  for (const auto& c : stare) ::unlink(c.c_str());
}

// Copies the handed-over build (and its signature) into a new file that only this request writes:
// created here (never an existing one, never through a link) in the folder only root reaches.
zaklad::Vysledek<std::string> prevezmi(const sprava::PredanySoubor& soubor, const std::string& slozka) {
  const std::string nova = fmt::format("{}/{}-{}", slozkaAktualizaci(slozka), JmenoPredane, nahodnaPripona());
  auto prevzeti = aktualizace::OpakujPriCteni<void>(
      [&]() -> zaklad::Vysledek<void> {
        std::error_code e;
        std::filesystem::create_directories(slozkaAktualizaci(slozka), e);
        if (e) return zaklad::selhani(zaklad::chybaSystemu(slozkaAktualizaci(slozka), e.value()));
        if (auto k = sprava::zkopiruj(soubor, nova); !k) return k;
        if (soubor.Podpis.empty()) return zaklad::ok();
        auto p = zaklad::zapisAtomicky(aktualizace::cestaPodpisu(nova), soubor.Podpis, 0600);
        if (!p) ::unlink(nova.c_str());
        return p;
      },
      aktualizace::pauzyCteni(), [](zaklad::Trvani d) { std::this_thread::sleep_for(d); });
  if (!prevzeti) {
    return zaklad::selhani(zaklad::obalf(prevzeti.error(), "nová verze nejde převzít: {}", prevzeti.error().text()));
  }
  return nova;
}

}  // namespace

void nastavMistaVymeny(std::optional<MistaVymeny> m) {
  detail::Predani& p = detail::predani();
  std::lock_guard l(p.zamek);
  p.mistaTestu = std::move(m);
}

bool vymenaPredana() {
  detail::Predani& p = detail::predani();
  std::lock_guard l(p.zamek);
  return p.predana;
}

zaklad::Vysledek<void> vymenZa(const std::string& nova, const std::string& slozka, const std::function<void()>& ohlas) {
  detail::Predani& predani = detail::predani();
  std::lock_guard l(predani.zamek);
  return predejHlidaci(predani, nova, slozka, ohlas);
}

namespace {

// Scheme, host and port (the scheme's own when not written) of an https address; empty otherwise.
std::string puvodHttps(const std::string& adresa) {
  auto c = zaklad::rozeberAdresu(adresa);
  if (!c || c->schema != "https") return {};
  std::string host = c->host;
  for (auto& z : host) z = static_cast<char>(std::tolower(static_cast<unsigned char>(z)));
  return fmt::format("https://{}:{}", host, c->port.empty() ? "443" : c->port);
}

}  // namespace

zaklad::Vysledek<void> proved(const std::string& portalAdresa, const std::string& slozka, const std::string& stroj,
                              const std::string& klic, const std::function<void()>& ohlas,
                              const portal::Nabidka& nabidka) {
  const std::string nova = slozkaAktualizaci(slozka) + "/vorlanex-nova";
  // The machine's key proves it to its portal; a build elsewhere is fetched without it.
  std::map<std::string, std::string> hlavicky;
  if (const auto p = puvodHttps(nabidka.Soubor); !p.empty() && p == puvodHttps(portalAdresa)) {
    hlavicky = {{"X-Stroj", stroj}, {"X-Klic", klic}};
  }
  if (auto s = aktualizace::Stahni(nabidka.Soubor, nabidka.Soucet, nova, hlavicky); !s) {
    return zaklad::selhani(s.error());
  }
  return vymenZa(nova, slozka, ohlas);
}

zaklad::Vysledek<void> AktualizujZeSouboru(const sprava::PredanySoubor& soubor, const std::string& slozka) {
  detail::Predani& predani = detail::predani();
  std::lock_guard l(predani.zamek);
  if (predani.predana) return zaklad::selhani("služba se už aktualizuje sama");
  smazPredane(slozka);  // at most one failed build stays behind, also where no version manager runs
  auto nova = prevezmi(soubor, slozka);
  if (!nova) return zaklad::selhani(nova.error());
  zaklad::loguj("aktualizace: aplikace předala {}", zaklad::uvozovky(soubor.Cesta));
  auto r = predejHlidaci(predani, *nova, slozka, {});
  // Nobody comes back to this request's own file; a started watcher has it.
  if (!r) aktualizace::SmazSestaveni(*nova);
  return r;
}

zaklad::Vysledek<void> uklidHlidace(const std::string& slozka) {
  detail::Predani& predani = detail::predani();
  if (std::lock_guard l(predani.zamek); !predani.predana) smazPredane(slozka);
  if (::unlink((slozkaAktualizaci(slozka) + "/vorlanex-hlidac").c_str()) != 0) {
    return zaklad::selhani(zaklad::chybaCisla(errno));
  }
  zaklad::loguj("aktualizace: uklizena kopie hlídače po minulé výměně");
  return zaklad::ok();
}

void zivot(const zaklad::Signal& konec, const std::string& slozka, zaklad::Hodiny& hodiny) {
  const auto stop = konec.token();
  do {
    const verze::Hodnoty h = verze::Vestavene();
    if (auto z = aktualizace::ZapisZivot(slozka, h.Verze, h.Otisk, h.Postaveno, zaklad::tedCas(hodiny)); !z) {
      zaklad::loguj("⚠ stopa o běhu služby nejde zapsat: {}", z.error().text());
    }
  } while (hodiny.spi(20s, stop));
}

}  // namespace prikazy
