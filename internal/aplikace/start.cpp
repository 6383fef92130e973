#include "aplikace/start.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "adresa/adresa.hpp"
#include "aplikace/aplikace.hpp"
#include "aplikace/nahravani/nahravani_relace.hpp"
#include "aplikace/obsluha.hpp"
#include "aplikace/soubory/soubory_technika.hpp"
#include "aplikace/spolecne/udalosti.hpp"
#include "aplikace/spolecne/usazeni.hpp"
#include "aplikace/spolecne/zapisnik.hpp"
#include "aplikace/technik/napojeni.hpp"
#include "aplikace/technik/obsluhy.hpp"
#include "aplikace/technik/relace_technika.hpp"
#include "aplikace/technik/technik.hpp"
#include "aplikace/usazeni.hpp"
#include "aplikace/zakaznik/obsluhy.hpp"
#include "aplikace/zakaznik/zakaznik.hpp"
#include "cesty/cesty.hpp"
#include "kod/kod.hpp"
#include "nastaveni/nastaveni.hpp"
#include "okno/most/obrazovka.hpp"
#include "okno/most/obsluha.hpp"
#include "portal/stav.hpp"
#include "prikazy/soubory/zapisy_prenosu.hpp"
#include "sprava/sprava.hpp"
#include "verze/verze.hpp"
#include "zaklad/log.hpp"
#include "zaklad/prepinace.hpp"
#include "zaklad/text.hpp"

namespace aplikace {

namespace {

constexpr std::string_view MinuleNeocekavane =
    "⚠ Aplikace minule skončila neočekávaně. Podrobnosti jsou v aplikace.log.";
constexpr std::string_view JesteKonci =
    "Vorlanex ještě končí předchozí běh a okno ukázat nejde. Spusťte ho za chvíli znovu.";
// How long a start waits for the lock of a running instance that took no hand-off (it is ending).
constexpr auto CekaniNaKonecBehu = std::chrono::seconds(10);

// The instance lock, taken once the one holding it lets go, or not within the wait.
Instance pockejNaInstanci(const std::string& jmeno) {
  const auto konec = std::chrono::steady_clock::now() + CekaniNaKonecBehu;
  for (;;) {
    auto i = jedinaInstance(jmeno);
    if (i.prvni || std::chrono::steady_clock::now() >= konec) return i;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// The one word the application takes is a vorlanex: link (a browser hands invitations so), and
// -pokracuj knows one value: anything else is a slip of the pen, told on the terminal with exit
// code 2 before any file is touched, never a start that drops what the user wrote.
std::optional<int> overOdkazAPokracovani(const std::vector<std::string>& zbyle, std::string_view pokracuj) {
  if (!zbyle.empty()) {
    const std::string_view slovo = zaklad::orizniMezery(zbyle.front());
    if (!slovo.empty() && zaklad::mala(slovo.substr(0, 9)) != "vorlanex:") {
      zaklad::chyby()("vorlanex: {} není role ani odkaz vorlanex:// (role a přepínače vypíše vorlanex -h)",
                      zaklad::uvozovky(zbyle.front()));
      return 2;
    }
  }
  if (!pokracuj.empty() && pokracuj != "trvaly") {
    zaklad::chyby()("vorlanex: neplatná hodnota {} přepínače -pokracuj: umí jen „trvaly“", zaklad::uvozovky(pokracuj));
    return 2;
  }
  return std::nullopt;
}

// A start-up task: one of the record's tasks, so the end stops it (`konec`) and waits for it.
void spustUlohu(Aplikace& a, void (*f)(Aplikace&)) {
  a.ulohy.spust([&a, f] { f(a); });
}

// The shutdown steps, run once: by the end of Spust, or earlier by a hand-over to another copy,
// which may also take the marker and the lock back when the copy did not start.
class KonecStartu {
 public:
  KonecStartu(std::string jmeno, std::string slozkaLogu, Instance instance, ZnamkaBehu znamka,
              std::function<void()> zavriLog)
      : jmeno_(std::move(jmeno)),
        slozkaLogu_(std::move(slozkaLogu)),
        instance_(std::move(instance)),
        znamka_(std::move(znamka)),
        zavriLog_(std::move(zavriLog)) {}

  void uvolni() {
    std::lock_guard z(m_);
    if (uvolneno_) return;
    uvolneno_ = true;
    // Nobody listens for later starts any more: a copy started next is no second instance.
    okno::PrijimatPredani(false);
    znamka_.odstran();
    instance_.pust();
  }
  void obnov() {
    std::lock_guard z(m_);
    if (!uvolneno_ || zavreno_) return;
    uvolneno_ = false;
    instance_ = jedinaInstance(jmeno_);
    if (!instance_.prvni) zaklad::loguj("⚠ zámek jediné instance mezitím vzala jiná instance");
    znamka_ = znamkaBehu(slozkaLogu_);
    if (instance_.prvni) okno::PrijimatPredani(true);
  }
  void zavriLog() {
    std::lock_guard z(m_);
    if (std::exchange(zavreno_, true)) return;
    zavriLog_();
  }

 private:
  std::mutex m_;
  const std::string jmeno_, slozkaLogu_;
  Instance instance_;
  ZnamkaBehu znamka_;
  std::function<void()> zavriLog_;
  bool uvolneno_ = false, zavreno_ = false;
};

}  // namespace

// The record is made here, above every room, where each room's record is complete.
Aplikace::Aplikace()
    : technik(std::make_unique<Technik>()),
      soubory(std::make_unique<SouboryTechnika>()),
      nahravani(std::make_unique<NahravaniTechnika>()),
      zakaznik(std::make_unique<Zakaznik>()) {}

Aplikace::~Aplikace() {
  konec.request_stop();
  technik->ulohyRelaci.zastav();
  ulohy.zastav();
}

// The records kept to the process's end (see the end of Spust), each linked to the one before it
// (a process of the tests starts the application more than once); volatile so the store is not
// dropped and the leak checker sees every record as reachable.
struct Zustava {
  std::shared_ptr<Aplikace> aplikace;
  Zustava* predchozi;
};
Zustava* volatile zustava = nullptr;

namespace {

// The command line: the flags and the link the program was started with.
struct PrepinaceStartu {
  std::string portalAdresa, vysilac, prijemac, slozka, profil, pokracuj, odkaz;
  std::string chybaNasazeni;  // why /etc/default/vorlanex, which is there, was not read
};

// Flags first: a bad one ends the start (its exit code) before any file is touched.
std::optional<int> prectiPrepinace(const std::vector<std::string>& argumenty, PrepinaceStartu& v) {
  zaklad::Prepinace p("vorlanex");
  p.nadpis("Přepínače aplikace:");  // under the roles in help, under its cause after an error
  // The deployment the service serves is the application's too: its portal is the service's address
  // without "/seznameni".
  const auto nasazeni = adresa::HodnotaNasazeniSeZdrojem(adresa::PromennaNasazeni);
  v.chybaNasazeni = nasazeni.chybaSouboru;
  const std::string vychozi = adresa::PortalSluzby(nasazeni.text.empty() ? adresa::VychoziSluzba() : nasazeni.text);
  p.text("portal", &v.portalAdresa, vychozi,
         "adresa portálu; bez něj platí VORLANEX_SLUZBA z /etc/default/vorlanex, je-li tam");
  p.text("vysilac", &v.vysilac, "", "cesta k vysílači (výchozí: vedle aplikace)");
  p.text("prijemac", &v.prijemac, "", "cesta k příjemci (výchozí: vedle aplikace)");
  p.text("slozka", &v.slozka, cesty::DataSluzby(), "kam se ukládá totožnost stroje");
  p.text("profil", &v.profil, "", "složka s přihlášením technika (výchozí: složka uživatele)");
  p.text("pokracuj", &v.pokracuj, "", "po startu rovnou pokračovat: trvaly");
  p.pozicni(1);  // the link the program was started with
  if (auto kod = p.zpracuj(argumenty)) return *kod;
  if (auto kod = overOdkazAPokracovani(p.zbyle(), v.pokracuj)) return *kod;
  // An administrator's bad line is named where it stands.
  v.portalAdresa = adresa::MusiBytZabezpecena(v.portalAdresa, v.portalAdresa == vychozi && !nasazeni.text.empty()
                                                                  ? "portál (" + nasazeni.zdroj + ")"
                                                                  : "portál");
  v.odkaz = p.zbyle().empty() ? "" : p.zbyle().front();
  return std::nullopt;
}

// The single instance and the log of this run.
struct BehInstance {
  std::string jmeno, slozkaLogu, bezLogu;
  Instance instance;
  std::function<void()> zavriLog;
};

// The lock before the log: a second instance appends its few lines but never cuts the log the
// running one writes. A start that is no first instance ends here (its exit code): its link handed
// to the running one, or a line that the running one is still ending.
std::optional<int> vezmiInstanci(const Skorapka& skorapka, const PrepinaceStartu& v, BehInstance& b) {
  b.jmeno = jmenoInstance(v.profil);
  b.instance = jedinaInstance(b.jmeno);
  const bool sOdkazem = !kod::KodZOdkazu(v.odkaz).empty();
  bool predano = false, pockala = false;
  if (!b.instance.prvni) {
    predano = skorapka.predej && skorapka.predej(b.jmeno, sOdkazem ? v.odkaz : "");
    // A running one that takes no hand-off is ending: this start waits for it, then goes on alone.
    if (!predano) {
      b.instance = pockejNaInstanci(b.jmeno);
      pockala = b.instance.prvni;
    }
    if (!b.instance.prvni && !predano) std::fprintf(stderr, "%s\n", std::string(JesteKonci).c_str());
  }
  b.slozkaLogu = slozkaZapisniku(v.profil);
  // The log and the marker of earlier versions lay among the settings: moved under the lock, so no
  // running instance loses its marker.
  std::vector<std::string> presunuti;
  if (b.instance.prvni && v.profil.empty()) {
    if (auto stara = cesty::DataUzivatele()) presunuti = presunZapisnik(*stara, b.slozkaLogu);
  }
  if (b.instance.prvni) oreZapisnik(b.slozkaLogu.empty() ? "" : b.slozkaLogu + "/aplikace.log");
  b.zavriLog = zapisnik(b.slozkaLogu, &b.bezLogu);
  for (const auto& radek : presunuti) zaklad::loguj("{}", radek);
  if (pockala) zaklad::loguj("předchozí běh aplikace mezitím skončil, tahle instance pokračuje");

  if (b.instance.prvni) return std::nullopt;
  if (predano) {
    if (sOdkazem) zaklad::loguj("odkaz předán běžící aplikaci");
    zaklad::loguj("aplikace už běží — tahle instance končí");
    b.zavriLog();
    return 0;
  }
  zaklad::loguj("⚠ {}", JesteKonci);
  b.zavriLog();
  return 1;
}

// The application's record, wired, with the hand-over's shutdown steps.
std::shared_ptr<Aplikace> zalozAplikaci(const PrepinaceStartu& v, const std::string& ja,
                                        const std::shared_ptr<KonecStartu>& konecStartu) {
  auto a = std::make_shared<Aplikace>();
  a->portalAdresa = v.portalAdresa;
  a->ja = ja;
  a->vysilac = v.vysilac;
  a->slozka = v.slozka;
  a->profil = v.profil;
  zapoj(*a);
  // A call to the service breaks off at the application's end, whatever the service does.
  sprava::NastavZastaveni(a->konec.get_token());
  // A hand-over waits for the sessions, the customer's own one-off session among them, and then
  // ends this run as its window's end does.
  const std::weak_ptr<Aplikace> slaba = a;
  nastavKonecBehu({.uvolni = [konecStartu] { konecStartu->uvolni(); },
                   .obnov = [konecStartu] { konecStartu->obnov(); },
                   .zavriLog = [konecStartu] { konecStartu->zavriLog(); },
                   .beziRelace =
                       [slaba] {
                         const auto a = slaba.lock();
                         return a && (beziNejakaRelace(*a) || beziJednorazova(*a));
                       },
                   .konci =
                       [slaba] {
                         const auto a = slaba.lock();
                         return !a || a->konci;
                       },
                   .ukonci = [] { okno::UkonciAplikaci(); }});
  // Off the window's thread: an earlier version's transmitter may hold the records' lock a while.
  a->ulohy.spust([&a = *a] { prikazy::presunZapisyPrenosu(a.konec.get_token()); });
  return a;
}

// What the window shows before it exists: handlers, settings, the console's state. The settings
// file's name when it was set aside (unreadable), else empty.
std::string pripravOkno(const std::shared_ptr<Aplikace>& a, const Skorapka& skorapka, const std::string& jmeno,
                        const std::string& pokracuj) {
  if (skorapka.priprav) skorapka.priprav(jmeno);
  okno::Nastav(naplnObsluhu(a));
  napojHackyRelaci(a);
  pripravNahravani(a);

  std::string odlozeneNastaveni;
  if (auto token = portal::CestaKTokenu()) {
    odlozeneNastaveni = nastaveni::Otevri(std::filesystem::path(*token).parent_path().string());
  }
  obnovZobrazeniStroju(*a);
  okno::MazatBezPtani(nastaveni::Ted().MazatBezPtani);
  pouzijRezimPrenosu(*a);
  char pocitac[256] = {};
  if (::gethostname(pocitac, sizeof pocitac - 1) == 0) okno::JmenoStroje(pocitac);
  okno::NastavVerzi(verze::ProPaticku());
  okno::NabidniInstalaci(instalaceSeUmi() && !nainstalovano());
  if (pokracuj == "trvaly") {
    auto zavri = okno::UkazNacitani("Připravuji nastavení", "Za chvíli si vyberete, co technik smí");
    {
      std::lock_guard z(a->zakaznik->zamekZakaznika);
      a->zakaznik->dokresleno = std::move(zavri);
    }
    spustUlohu(*a, otevriPristupProZapnuti);
  }
  posliNastaveni(*a);
  // The cached account unlocks the console before any portal call; the window shows what was posted
  // before it exists, and the silent sign-in may lock the console again.
  if (auto ucet = portal::NactiUcet(); ucet.Platny) odemkniProTechnika(*a, ucet.Ucet);
  return odlozeneNastaveni;
}

// What the start found, for the window.
struct NalezStartu {
  bool bylaZnamka = false;
  std::string slozkaLogu, odlozeneNastaveni, bezLogu;
  std::string chybaNasazeni, portal;
};

// What the start found goes to whoever sits at the window, the technician's console included,
// with the whole path: the folders are hidden ones.
void upozorniNaZacatku(const NalezStartu& n) {
  if (n.bylaZnamka) {
    okno::Upozorni(fmt::format("⚠ Aplikace minule skončila neočekávaně. Podrobnosti jsou v {}.",
                               (std::filesystem::path(n.slozkaLogu) / "aplikace.log").string()));
  }
  if (!n.odlozeneNastaveni.empty()) {
    okno::Upozorni(fmt::format("⚠ Nastavení se nedalo přečíst, platí výchozí. Původní soubor je uložen jako {}.",
                               n.odlozeneNastaveni));
  }
  if (!n.bezLogu.empty()) {
    okno::Upozorni(fmt::format("⚠ Log se nedá zapisovat ({}); o potížích této aplikace nezůstane záznam.", n.bezLogu));
  }
  // The service reads the file as root: without a word the two would wait on different portals.
  if (!n.chybaNasazeni.empty()) {
    okno::Upozorni(fmt::format("⚠ Nastavení nasazení se nepoužije ({}); aplikace se spojí s portálem {}.",
                               n.chybaNasazeni, n.portal));
  }
}

// Every task of the record ends at its next step and is waited for: none outlives the start. The
// application is marked as ending, the sessions go first (a window that ran no such hook), then the
// tasks that the stop ends, then those the sessions and wake-ups left, last the recordings, whose
// files stay for the next start's upload. The record stays (for the window's table).
void dokonciBeh(const std::shared_ptr<Aplikace>& a, KonecStartu& konecStartu) {
  a->konci = true;
  ukonciRelaceTechnika(*a);
  a->konec.request_stop();
  a->ulohy.zastav();
  zastavUlohyTechnika(*a);
  dokonciNahravky(*a);
  zustava = new Zustava{a, zustava};

  nastavKonecBehu({});
  sprava::NastavZastaveni({});
  konecStartu.uvolni();
  konecStartu.zavriLog();
}

}  // namespace

int Spust(const std::vector<std::string>& argumenty, const Skorapka& skorapka) {
  PrepinaceStartu v;
  if (auto kod = prectiPrepinace(argumenty, v)) return *kod;
  if (!v.profil.empty()) portal::NastavSlozkuTokenu(v.profil);
  // Each profile resumes only its own interrupted transfers.
  prikazy::nastavProfilPrenosu(v.profil);
  presunAplikace(v.profil);
  // A start of the old per-user copy hands over to the installed one before it locks or logs.
  if (prejdiNaInstalaciProVsechny(argumenty)) return 0;

  BehInstance b;
  if (auto kod = vezmiInstanci(skorapka, v, b)) return *kod;
  auto znamka = znamkaBehu(b.slozkaLogu);
  const bool bylaZnamka = znamka.byla;
  if (bylaZnamka) zaklad::loguj("{}", MinuleNeocekavane);
  if (!b.bezLogu.empty()) zaklad::loguj("⚠ log se nezapisuje: {}", b.bezLogu);
  // Read before the log opened, where only a terminal saw it.
  if (!v.chybaNasazeni.empty()) zaklad::loguj("⚠ nastavení nasazení se nepoužije: {}", v.chybaNasazeni);
  uklidStazeni();
  const auto konecStartu = std::make_shared<KonecStartu>(b.jmeno, b.slozkaLogu, std::move(b.instance),
                                                         std::move(znamka), std::move(b.zavriLog));
  std::error_code chyba;
  const auto ja = std::filesystem::read_symlink("/proc/self/exe", chyba);
  if (chyba) {
    zaklad::loguj("✗ nelze zjistit vlastní cestu: {}", chyba.message());
    return 1;
  }

  const auto a = zalozAplikaci(v, ja.string(), konecStartu);
  const std::string odlozeneNastaveni = pripravOkno(a, skorapka, b.jmeno, v.pokracuj);
  spustUlohu(*a, prijimej);
  spustUlohu(*a, prihlasSeTise);
  spustUlohu(*a, nabidniPozvanku);
  spustUlohu(*a, zjistiVerzi);
  if (!v.odkaz.empty()) a->ulohy.spust([&a = *a, odkaz = v.odkaz] { prijmiOdkaz(a, odkaz); });
  upozorniNaZacatku({.bylaZnamka = bylaZnamka,
                     .slozkaLogu = b.slozkaLogu,
                     .odlozeneNastaveni = odlozeneNastaveni,
                     .bezLogu = b.bezLogu,
                     .chybaNasazeni = v.chybaNasazeni,
                     .portal = v.portalAdresa});

  // The window's end marks the application as ending (nothing held for the sessions' end starts
  // then), lets the sessions report their ends, then ends the waits of its handlers before the
  // window layer waits for them.
  okno::PriZastaveniUloh([&a = *a] {
    a.konci = true;
    zaklad::loguj("aplikace: okno se zavřelo, aplikace končí");
    ukonciRelaceTechnika(a);
    a.konec.request_stop();
  });
  const int vysledek = skorapka.spust(argumenty, b.jmeno);
  okno::PriZastaveniUloh(nullptr);
  dokonciBeh(a, *konecStartu);
  return vysledek;
}

}  // namespace aplikace
