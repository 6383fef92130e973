#include "nahravani/nahravka.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>
#include <system_error>

#include <fmt/format.h>

#include "cesty/cesty.hpp"
#include "zaklad/log.hpp"
#include "zaklad/soubor.hpp"

namespace nahravani {

using zaklad::Vysledek;

namespace {

constexpr std::size_t stropPolozek = 600;
constexpr std::size_t stropBajtu = 8u << 20;
constexpr std::int64_t vychoziKus = 1'000'000;
constexpr std::int64_t stropZpozdeni = 32ll << 20;
constexpr std::int64_t msDavky = 20;
constexpr std::int64_t odchylkaZvuku = 500;
// The longest recording a state may give (a year), and drop counts it may hold.
constexpr std::int64_t nejdelsiMs = 366ll * 24 * 3600 * 1000;
constexpr std::int64_t nejvicZahozenych = 1ll << 40;

class PortalZKlienta final : public Portal {
 public:
  explicit PortalZKlienta(portal::Klient k) : k_(std::move(k)) {}
  Vysledek<portal::NovyZaznam> ZalozZaznam(std::int64_t relace, std::string_view souhlas, std::string_view kodek,
                                           bool zvuk, std::stop_token stop) override {
    return sZastavenim(stop, [&](const portal::Klient& k) { return k.ZalozZaznam(relace, souhlas, kodek, zvuk); });
  }
  Vysledek<void> PosliKusZaznamu(std::int64_t zaznam, std::int64_t kus, std::string_view bajty,
                                 std::stop_token stop) override {
    return sZastavenim(stop, [&](const portal::Klient& k) { return k.PosliKusZaznamu(zaznam, kus, bajty); });
  }
  Vysledek<void> UkonciZaznam(std::int64_t zaznam, std::int64_t kusu, zaklad::Trvani delka,
                              std::stop_token stop) override {
    return sZastavenim(stop, [&](const portal::Klient& k) { return k.UkonciZaznam(zaznam, kusu, delka); });
  }
  bool Zastaveno() const override { return k_.Http && k_.Http->zastaveni.stop_requested(); }

 private:
  // The call on a copy of the client whose requests break off on `stop` as well as on the client's own stop.
  template <class F>
  std::invoke_result_t<F&, const portal::Klient&> sZastavenim(std::stop_token stop, F f) {
    using Zpetne = std::stop_callback<std::function<void()>>;
    std::stop_source spolecne;
    portal::Klient k = k_;
    k.Http = k_.http();
    std::optional<Zpetne> vlastni;
    if (k.Http->zastaveni.stop_possible()) {
      vlastni.emplace(k.Http->zastaveni, std::function<void()>([&] { spolecne.request_stop(); }));
    }
    Zpetne nase(stop, std::function<void()>([&] { spolecne.request_stop(); }));
    k.Http->zastaveni = spolecne.get_token();
    return f(k);
  }

  portal::Klient k_;
};

// Each missing folder of the path is made 0700; the recordings' own folder is 0700 whatever it was.
Vysledek<void> zalozSlozku(const std::string& slozka) {
  std::filesystem::path cesta;
  for (const auto& cast : std::filesystem::path(slozka)) {
    cesta /= cast;
    if (::mkdir(cesta.c_str(), 0700) != 0 && errno != EEXIST) {
      return zaklad::selhani(zaklad::chybaSystemu(fmt::format("nejde vytvořit {}", cesta.string()), errno));
    }
  }
  struct stat st {};
  if (::stat(slozka.c_str(), &st) != 0) return zaklad::selhani(zaklad::chybaSystemu(slozka, errno));
  if (!S_ISDIR(st.st_mode)) return zaklad::selhani(zaklad::chybaf("{} není složka", slozka));
  if ((st.st_mode & 07777) != 0700 && ::chmod(slozka.c_str(), 0700) != 0) {
    return zaklad::selhani(zaklad::chybaSystemu(fmt::format("nejde nastavit práva {}", slozka), errno));
  }
  return zaklad::ok();
}

// The writes of the video file, counted.
Vysledek<void> zapisVse(int fd, zaklad::Pohled d, std::int64_t& zapsano) {
  while (!d.empty()) {
    const ssize_t n = ::write(fd, d.data(), d.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return zaklad::selhani(zaklad::chybaCisla(errno));
    zapsano += n;
    d = d.subspan(static_cast<std::size_t>(n));
  }
  return zaklad::ok();
}

// Bytes already written, replaced in place.
Vysledek<void> prepis(int fd, const Prepis& p) {
  std::size_t hotovo = 0;
  while (hotovo < p.bajty.size()) {
    const ssize_t n =
        ::pwrite(fd, p.bajty.data() + hotovo, p.bajty.size() - hotovo, static_cast<off_t>(p.poloha + hotovo));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return zaklad::selhani(zaklad::chybaCisla(n < 0 ? errno : EIO));
    hotovo += static_cast<std::size_t>(n);
  }
  return zaklad::ok();
}

std::int64_t ms(zaklad::Trvani d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

// Where piece `kus` starts and how many bytes of `zapsano` lie from there on, or nothing when the
// numbers overflow (a state no recording makes).
std::optional<std::pair<std::int64_t, std::int64_t>> odKusu(std::int64_t kus, std::int64_t kusBajtu,
                                                            std::int64_t zapsano) {
  std::int64_t od = 0, zbyva = 0;
  if (kus < 0 || kusBajtu < 0 || __builtin_mul_overflow(kus, kusBajtu, &od) ||
      __builtin_sub_overflow(zapsano, od, &zbyva)) {
    return std::nullopt;
  }
  return std::pair{od, zbyva};
}

}  // namespace

std::shared_ptr<Portal> PortalKlienta(portal::Klient klient) {
  return std::make_shared<PortalZKlienta>(std::move(klient));
}

Vysledek<std::string> VychoziSlozka() { return cesty::ZaznamyUzivatele(); }

void dekoduj(zaklad::JsonCtenar& r, StavNahravky& s) {
  r.pole("relace", s.relace)
      .pole("souhlas", s.souhlas)
      .pole("kodek", s.kodek)
      .pole("zaznam", s.zaznam)
      .pole("kus_bajtu", s.kusBajtu)
      .pole("odeslano", s.odeslano)
      .pole("zastaveno", s.zastaveno)
      .pole("delka_ms", s.delkaMs)
      .pole("zapsano", s.zapsano)
      .pole("zahozeno_obrazu", s.zahozenoObrazu)
      .pole("zahozeno_zvuku", s.zahozenoZvuku)
      .pole("hlavicka_znovu", s.hlavickaZnovu)
      .pole("ucet", s.ucet)
      .pole("profil", s.profil);
}

void to_json(zaklad::Json& j, const StavNahravky& s) {
  j = zaklad::Json{{"relace", s.relace},
                   {"souhlas", s.souhlas},
                   {"kodek", s.kodek},
                   {"zaznam", s.zaznam},
                   {"kus_bajtu", s.kusBajtu},
                   {"odeslano", s.odeslano},
                   {"zastaveno", s.zastaveno},
                   {"delka_ms", s.delkaMs},
                   {"zapsano", s.zapsano},
                   {"zahozeno_obrazu", s.zahozenoObrazu},
                   {"zahozeno_zvuku", s.zahozenoZvuku},
                   {"hlavicka_znovu", s.hlavickaZnovu},
                   {"ucet", s.ucet},
                   {"profil", s.profil}};
}

Vysledek<void> zkontroluj(const StavNahravky& s, std::int64_t video) {
  if (s.relace <= 0) return zaklad::selhani(zaklad::chybaf("číslo relace {} není platné", s.relace));
  if (s.zaznam < 0) return zaklad::selhani(zaklad::chybaf("číslo záznamu {} není platné", s.zaznam));
  if (s.kusBajtu < 0 || s.kusBajtu > NejvetsiKus) {
    return zaklad::selhani(zaklad::chybaf("kus {} B je mimo rozsah (nejvýš {} B)", s.kusBajtu, NejvetsiKus));
  }
  // Pieces go only once the portal has the recording, and never past the end of its video.
  const std::int64_t kusu = s.kusBajtu > 0 ? video / s.kusBajtu + (video % s.kusBajtu != 0) : 0;
  if (s.odeslano < 0 || (s.zaznam == 0 && s.odeslano != 0) || (s.zaznam != 0 && s.odeslano > kusu)) {
    return zaklad::selhani(zaklad::chybaf("odesláno {} kusů po {} B, video má {} B", s.odeslano, s.kusBajtu, video));
  }
  if (s.delkaMs < 0 || s.delkaMs > nejdelsiMs) {
    return zaklad::selhani(zaklad::chybaf("délka {} ms je mimo rozsah", s.delkaMs));
  }
  if (s.zahozenoObrazu < 0 || s.zahozenoZvuku < 0 || s.zahozenoObrazu > nejvicZahozenych ||
      s.zahozenoZvuku > nejvicZahozenych) {
    return zaklad::selhani(zaklad::chybaf("počet zahozených snímků {} a dávek zvuku {} je mimo rozsah",
                                          s.zahozenoObrazu, s.zahozenoZvuku));
  }
  return zaklad::ok();
}

// ---- the write queue ----

std::pair<std::int64_t, std::int64_t> FrontaZapisu::Vloz(PolozkaZapisu p) {
  std::pair<std::int64_t, std::int64_t> zahozeno{0, 0};
  {
    std::lock_guard l(m_);
    bajtu_ += p.data.size();
    polozky_.push_back(std::move(p));
    while (polozky_.size() > stropPolozek || (bajtu_ > stropBajtu && polozky_.size() > 1)) {
      const PolozkaZapisu& nejstarsi = polozky_.front();
      bajtu_ -= nejstarsi.data.size();
      ++(nejstarsi.zvuk ? zahozeno.second : zahozeno.first);
      polozky_.pop_front();
    }
    zahozenoObrazu_ += zahozeno.first;
    zahozenoZvuku_ += zahozeno.second;
    buzeni_ = true;
  }
  cv_.notify_one();
  return zahozeno;
}

std::optional<PolozkaZapisu> FrontaZapisu::Vyber() {
  std::lock_guard l(m_);
  if (polozky_.empty()) return std::nullopt;
  PolozkaZapisu p = std::move(polozky_.front());
  polozky_.pop_front();
  bajtu_ -= p.data.size();
  return p;
}

std::pair<std::int64_t, std::int64_t> FrontaZapisu::Zahozeno() {
  std::lock_guard l(m_);
  return {zahozenoObrazu_, zahozenoZvuku_};
}

void FrontaZapisu::Probud() {
  {
    std::lock_guard l(m_);
    buzeni_ = true;
  }
  cv_.notify_one();
}

void FrontaZapisu::Cekej(std::stop_token stop) {
  std::unique_lock l(m_);
  cv_.wait(l, stop, [&] { return buzeni_ || !polozky_.empty(); });
  buzeni_ = false;
}

// ---- the recording ----

namespace {

// The lock of the recording `kmen` taken without waiting: its descriptor, or -1 when someone holds it
// (or it cannot be made).
int zamkni(const std::string& kmen) {
  const int fd = ::open((kmen + ".zamek").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

namespace {

// Two regular files of the same bytes (a move an earlier start did not finish leaves such a pair).
bool stejneBajty(const std::string& a, const std::string& b) {
  std::error_code e;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(b, e)) ||
      std::filesystem::file_size(a, e) != std::filesystem::file_size(b, e) || e) {
    return false;
  }
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::vector<char> bx(1 << 16), by(1 << 16);
  while (x && y) {
    x.read(bx.data(), static_cast<std::streamsize>(bx.size()));
    y.read(by.data(), static_cast<std::streamsize>(by.size()));
    if (x.gcount() != y.gcount() || !std::equal(bx.begin(), bx.begin() + x.gcount(), by.begin())) return false;
  }
  return x.eof() && y.eof();
}

}  // namespace

void PresunNahravky(const std::string& stara, const std::string& nova) {
  namespace fs = std::filesystem;
  std::error_code e;
  if (!fs::is_directory(fs::symlink_status(stara, e)) || fs::equivalent(stara, nova, e)) return;
  // The files of one recording share the name up to its first dot ("relace-5-17…").
  std::map<std::string, std::vector<std::string>> kmeny;
  for (fs::directory_iterator it(stara, e), konec; !e && it != konec; it.increment(e)) {
    const std::string jmeno = it->path().filename().string();
    if (!fs::is_regular_file(it->symlink_status(e))) continue;
    auto& jmena = kmeny[jmeno.substr(0, jmeno.find('.'))];
    if (!jmeno.ends_with(".zamek")) jmena.push_back(jmeno);  // the lock is not moved, it goes
  }
  for (auto& [kmen, jmena] : kmeny) {
    const std::string cesta = stara + "/" + kmen;
    const bool nahravka = kmen.starts_with("relace-");
    const int zamek = nahravka ? zamkni(cesta) : -1;
    if (nahravka && zamek < 0) continue;  // still written or sent by a running application
    // The state last, and only after all the rest: a state whose video stayed behind would be sent
    // without it. A name taken there would part them too (the moved file takes another name).
    std::ranges::stable_partition(jmena, [](const std::string& j) { return !j.ends_with(".json"); });
    const bool obsazeno = std::ranges::any_of(jmena, [&](const std::string& j) {
      return fs::exists(fs::symlink_status(nova + "/" + j, e)) && !stejneBajty(stara + "/" + j, nova + "/" + j);
    });
    if (obsazeno) { zaklad::loguj("⚠ záznam: {} zůstává v {}, v {} už je soubor téhož jména", kmen, stara, nova); }
    for (const auto& j : obsazeno ? std::vector<std::string>{} : jmena) {
      if (auto r = zaklad::presunDoSlozky(stara + "/" + j, nova); !r) {
        zaklad::loguj("⚠ záznam: {}/{} se nepodařilo přesunout do {}: {}; nahrávka zůstává v {}", stara, j, nova,
                      r.error().text(), stara);
        break;
      }
    }
    if (nahravka) {
      ::unlink((cesta + ".zamek").c_str());
      ::close(zamek);
    }
  }
  fs::remove(stara, e);  // only when nothing stayed
}

void PresunDoVychoziSlozky() {
  auto stara = cesty::StareZaznamyUzivatele();
  auto nova = VychoziSlozka();
  if (stara && nova) PresunNahravky(*stara, *nova);
}

Nahravka::Nahravka(std::shared_ptr<Portal> portal, std::string kmen, zaklad::Hodiny& hodiny, bool sPisarem)
    : portal_(std::move(portal)),
      cestaObrazu_(kmen + ".mkv"),
      cestaStavu_(kmen + ".json"),
      cestaZamku_(kmen + ".zamek"),
      hodiny_(hodiny),
      sPisarem_(sPisarem) {}

Vysledek<std::unique_ptr<Nahravka>> Nahravka::Zacni(std::shared_ptr<Portal> portal, ZacatekNahravky z,
                                                    zaklad::Hodiny& hodiny) {
  if (auto r = zalozSlozku(z.slozka); !r)
    return zaklad::selhani(zaklad::obalf(r.error(), "záznam: složka nevznikla: {}", r.error().text()));
  const std::string kmen = fmt::format("{}/relace-{}-{}", z.slozka, z.relace, hodiny.unixNs());
  std::unique_ptr<Nahravka> n(new Nahravka(std::move(portal), kmen, hodiny, true));
  n->zamek_fd_ = zamkni(kmen);
  if (n->zamek_fd_ < 0) return zaklad::selhani(zaklad::chybaf("záznam: {} nejde zamknout", n->cestaZamku_));
  n->s_.relace = z.relace;
  n->s_.souhlas = std::move(z.souhlas);
  n->s_.ucet = std::move(z.ucet);
  n->s_.profil = std::move(z.profil);
  Nahravka* p = n.get();
  p->ulohy_.spust([p](std::stop_token stop) { p->pis(stop); });
  p->odesilac_.spust([p](std::stop_token stop) { p->odesilej(stop); });
  return n;
}

Nahravka::~Nahravka() {
  odesilac_.zastav();
  ulohy_.zastav();
  bool vzdano, nic;
  {
    std::lock_guard l(zamek_);
    vzdano = vzdano_;
    nic = sPisarem_ && s_.kodek.empty();
  }
  // Given up while the tasks were stopping: the clean-up task may never have run. Nothing recorded
  // (stopped before its first key frame, its upload cut short): only its lock file is there.
  if (vzdano) {
    uklid();
  } else if (nic) {
    smazSoubory();
  }
  if (zamek_fd_ >= 0) ::close(zamek_fd_);
}

std::int64_t Nahravka::Relace() {
  std::lock_guard l(zamek_);
  return s_.relace;
}

void Nahravka::ZastavOdesilani() { odesilac_.zastav(); }

void Nahravka::ZrusZapis() {
  zrusit_.zavri();
  pisu_.Probud();
}

std::int64_t Nahravka::msOdZacatku() { return ms(hodiny_.ted() - zacatek_); }

void Nahravka::Snimek(zaklad::Pohled data, bool klicovy) {
  PolozkaZapisu p;
  {
    std::lock_guard l(zamek_);
    if (s_.zastaveno || vzdano_) return;
    if (!zahajeno_) {
      if (!klicovy) return;
      auto kodek = ZjistiKodek(data);
      if (!kodek) return;
      zahajeno_ = true;
      zacatek_ = hodiny_.ted();
      p.kodek = std::move(*kodek);
    }
    p.cas = msOdZacatku();
  }
  p.klicovy = klicovy;
  p.data.assign(data.begin(), data.end());
  zaznamenejZahozene(pisu_.Vloz(std::move(p)));
}

void Nahravka::Zvuk(std::uint32_t poradi, zaklad::Pohled data) {
  PolozkaZapisu p;
  p.zvuk = true;
  {
    std::lock_guard l(zamek_);
    if (s_.zastaveno || vzdano_ || !zahajeno_) return;
    const std::int64_t ted = msOdZacatku();
    const std::int64_t cas = zvukKotvaCas_ + msDavky * static_cast<std::int64_t>(poradi - zvukKotvaPoradi_);
    if (!zvukZna_ || poradi < zvukKotvaPoradi_ || cas < ted - odchylkaZvuku || cas > ted + odchylkaZvuku) {
      zvukZna_ = true;
      zvukKotvaCas_ = ted;
      zvukKotvaPoradi_ = poradi;
      p.cas = ted;
    } else {
      p.cas = cas;
    }
  }
  p.data.assign(data.begin(), data.end());
  zaznamenejZahozene(pisu_.Vloz(std::move(p)));
}

void Nahravka::zaznamenejZahozene(std::pair<std::int64_t, std::int64_t> zahozeno) {
  if (zahozeno.first == 0 && zahozeno.second == 0) return;
  std::int64_t relace;
  bool prvni;
  {
    std::lock_guard l(zamek_);
    prvni = s_.zahozenoObrazu + s_.zahozenoZvuku == 0;
    s_.zahozenoObrazu += zahozeno.first;
    s_.zahozenoZvuku += zahozeno.second;
    relace = s_.relace;
  }
  if (prvni) {
    zaklad::loguj("⚠ záznam relace {}: zápis na disk nestíhá, snímky/dávky zvuku se začaly zahazovat", relace);
  }
}

void Nahravka::Zastav() {
  {
    std::lock_guard l(zamek_);
    if (s_.zastaveno) return;
    s_.zastaveno = true;
  }
  dokoncit_.zavri();
  pisu_.Probud();
}

bool Nahravka::Dopsano(zaklad::Trvani max) const { return !sPisarem_ || zapisHotov_.pockej(max); }

zaklad::Trvani Nahravka::Trvani() {
  std::lock_guard l(zamek_);
  if (!zahajeno_ || kolega_) return zaklad::Trvani{};
  if (s_.zastaveno) return std::chrono::milliseconds(s_.delkaMs);
  return hodiny_.ted() - zacatek_;
}

std::string Nahravka::Problem() {
  std::lock_guard l(zamek_);
  if (vzdano_) return problem_;
  if (const std::int64_t zahozeno = s_.zahozenoObrazu + s_.zahozenoZvuku; zahozeno > 0) {
    return fmt::format("Zápis na disk nestíhá, {} zahozeno — záznam bude mít mezery.", zahozeno);
  }
  if (const auto kde = odKusu(s_.odeslano, s_.kusBajtu, s_.zapsano);
      s_.kusBajtu > 0 && kde && kde->second > stropZpozdeni) {
    return "Odesílání nestíhá, záznam se dopošle po skončení relace.";
  }
  return {};
}

void Nahravka::NastavPriSelhani(std::function<void(std::string)> f) {
  std::lock_guard l(zamek_);
  priSelhani_ = std::move(f);
}

void Nahravka::NastavPriOdlozeni(std::function<void(std::string)> f) {
  std::lock_guard l(zamek_);
  priOdlozeni_ = std::move(f);
}

void Nahravka::NastavPriKolegovi(std::function<void(std::string)> f) {
  std::lock_guard l(zamek_);
  priKolegovi_ = std::move(f);
}

void Nahravka::uloz() {
  std::lock_guard u(zamekUlozeni_);
  if (uklizeno_) return;
  zaklad::Json j;
  {
    std::lock_guard l(zamek_);
    j = s_;
  }
  const std::string text = zaklad::jsonText(j);
  // A full disk has no room for the new file beside the old one, but the old one's own room holds
  // the new state (a stopped recording's, above all): the next start sends by it.
  if (!zaklad::zapisAtomicky(cestaStavu_, text, 0600, ".tmp")) (void)zaklad::zapisNaMiste(cestaStavu_, text, 0600);
}

void Nahravka::smazSoubory() {
  std::lock_guard u(zamekUlozeni_);
  uklizeno_ = true;
  ::unlink(cestaObrazu_.c_str());
  ::unlink(cestaStavu_.c_str());
  ::unlink(cestaZamku_.c_str());
}

void Nahravka::odlozSoubory() {
  std::int64_t relace;
  std::function<void(std::string)> rekni;
  {
    std::lock_guard l(zamek_);
    relace = s_.relace;
    rekni = priOdlozeni_;
  }
  std::lock_guard u(zamekUlozeni_);
  if (std::exchange(uklizeno_, true)) return;
  auto kam = zaklad::odlozStranou(cestaStavu_, "odmitnuty");
  ::unlink(cestaZamku_.c_str());
  zaklad::loguj("⚠ záznam relace {}: neodešle se, video zůstává v {}, stav {}", relace, cestaObrazu_,
                kam ? "je odložen jako " + *kam : "nejde odložit: " + kam.error().text());
  if (rekni) {
    rekni(fmt::format("⚠ Záznam relace {} se na portál nedostane. Video zůstává v {}{}.", relace, cestaObrazu_,
                      kam ? ", jeho stav je uložen jako " + *kam : ""));
  }
}

void Nahravka::uklid() {
  bool odlozit;
  {
    std::lock_guard l(zamek_);
    odlozit = odlozit_;
  }
  if (odlozit) {
    odlozSoubory();
  } else {
    smazSoubory();
  }
}

// ---- the writer task ----

void Nahravka::pis(std::stop_token stop) {
  int fd = -1;
  std::optional<Zapisovac> zapisovac;
  std::int64_t zapsano = 0, hlaseno = 0;
  std::int64_t cely = 0;      // up to the end of the last whole write (a cluster)
  std::int64_t hlavicka = 0;  // the header's end: a recording needs a cluster after it
  bool psal = false;          // a refused codec never reaches the disk, a failed header did
  auto zahozeno = pisu_.Zahozeno();
  auto vzdej = [&](const std::string& text) { ukonciPredcasne(text, false); };
  for (;;) {
    // After Zastav a stop (the application's end) still writes what is queued and the last cluster.
    const bool prerusit = zrusit_.zavreny() || (stop.stop_requested() && !dokoncit_.zavreny());
    auto p = pisu_.Vyber();
    if (!p) {
      if (prerusit) break;
      if (dokoncit_.zavreny()) {
        dokonci(zapisovac, zapsano, cely > hlavicka ? cely : -1, fd);
        break;
      }
      pisu_.Cekej(stop);
      continue;
    }
    if (prerusit) break;
    // Sound queued on its own thread may come before the first key frame that carries the codec.
    if (!zapisovac && p->kodek.empty()) continue;
    if (!zapisovac) {
      fd = ::open(cestaObrazu_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        vzdej(fmt::format("záznam nejde uložit na disk: {}", zaklad::chybaCisla(errno).text()));
        break;
      }
      const auto rozmer = RozmerObrazu(p->data, p->kodek).value_or(Rozmer{});
      auto z = NovyZapisovac(
          [fd, &zapsano, &cely, &psal](zaklad::Pohled d) {
            psal = true;
            auto r = zapisVse(fd, d, zapsano);
            if (r) cely = zapsano;
            return r;
          },
          p->kodek, rozmer.sirka, rozmer.vyska, p->data);
      if (!z) {
        ::close(fd);
        fd = -1;
        vzdej(psal ? fmt::format("záznam nejde uložit na disk: {}", z.error().text()) : z.error().text());
        break;
      }
      zapisovac.emplace(std::move(*z));
      hlavicka = cely;
      {
        std::lock_guard l(zamek_);
        s_.kodek = p->kodek;
      }
      uloz();
    }
    auto r = p->zvuk ? zapisovac->Zvuk(p->cas, p->data) : zapisovac->Obraz(p->cas, p->klicovy, p->data);
    if (!r) {
      if (cely > hlavicka) {
        zastavNaDisku(*zapisovac, fd, cely, r.error(), false);
      } else {
        vzdej(fmt::format("záznam nejde uložit na disk: {}", r.error().text()));
      }
      zapisovac.reset();
      break;
    }
    if (zapsano != hlaseno) {
      hlaseno = zapsano;
      {
        std::lock_guard l(zamek_);
        s_.zapsano = zapsano;
      }
      probudOdesilani();
    }
    if (auto z = pisu_.Zahozeno(); z != zahozeno) {
      zahozeno = z;
      uloz();
    }
  }
  if (fd >= 0) ::close(fd);
  // Cut off by the application's end (ZrusZapis) before the last cluster: what is on disk is what
  // the next start sends, with the length so far.
  if (zapisovac && dokoncit_.zavreny() && zrusit_.zavreny()) {
    bool vzdano;
    {
      std::lock_guard l(zamek_);
      vzdano = vzdano_;
      s_.zapsano = zapsano;
      if (s_.delkaMs == 0) s_.delkaMs = msOdZacatku();
    }
    if (!vzdano) uloz();
  }
  zapisHotov_.zavri();
  probudOdesilani();
}

namespace {

// The length in the header, where players read it (in place: it takes no room on the disk).
bool zapisDelku(const Zapisovac& zapisovac, int fd) {
  const auto p = zapisovac.Delka();
  if (!p) return false;
  if (auto r = prepis(fd, *p); !r) {
    zaklad::loguj("⚠ záznam: délka se do souboru nezapsala: {}", r.error().text());
    return false;
  }
  return true;
}

}  // namespace

void Nahravka::zastavNaDisku(const Zapisovac& zapisovac, int fd, std::int64_t cely, const zaklad::Chyba& chyba,
                             bool naKonci) {
  // The part of a cluster that did not fit goes; what is before it is a whole recording, finished
  // as at a stop: with its length in the header and in the state.
  if (::ftruncate(fd, static_cast<off_t>(cely)) != 0) {
    zaklad::loguj("⚠ záznam: nedopsaný kus se z konce souboru neodřízl: {}", zaklad::chybaCisla(errno).text());
  }
  const bool delka = zapisDelku(zapisovac, fd);
  const std::string text = fmt::format("záznam nejde dál ukládat na disk ({}); co se nahrálo, se odešle", chyba.text());
  std::function<void(std::string)> zpetne;
  std::int64_t relace;
  {
    std::lock_guard l(zamek_);
    s_.zapsano = cely;
    s_.delkaMs = zapisovac.DelkaMs();
    s_.zastaveno = true;
    if (delka) s_.hlavickaZnovu = true;
    relace = s_.relace;
    zpetne = priSelhani_;
  }
  uloz();
  // The last cluster after the stop: the recording already ended, only its tail is missing.
  if (naKonci) {
    zaklad::loguj("⚠ záznam: poslední kus se nezapsal: {}", chyba.text());
    return;
  }
  zaklad::loguj("✗ záznam relace {}: {}", relace, text);
  if (zpetne) ulohy_.spust([zpetne = std::move(zpetne), text] { zpetne(text); });
}

void Nahravka::dokonci(std::optional<Zapisovac>& zapisovac, const std::int64_t& zapsano, const std::int64_t& cely,
                       int fd) {
  if (!zapisovac) return;
  if (auto r = zapisovac->Dopis(); !r) {
    if (cely < 0) {
      ukonciPredcasne(fmt::format("záznam nejde uložit na disk: {}", r.error().text()), false);
    } else {
      zastavNaDisku(*zapisovac, fd, cely, r.error(), true);
    }
    return;
  }
  // The header's piece may have gone already.
  const bool delka = zapisDelku(*zapisovac, fd);
  {
    std::lock_guard l(zamek_);
    s_.zapsano = zapsano;
    s_.delkaMs = msOdZacatku();
    if (delka) s_.hlavickaZnovu = true;
  }
  uloz();
  probudOdesilani();
}

// ---- the uploader task ----

void Nahravka::probudOdesilani() {
  std::lock_guard l(zamekBuzeni_);
  buzeni_ = true;
  budic_.request_stop();
}

void Nahravka::cekejNaProbuzeni(zaklad::Trvani max, std::stop_token stop) {
  std::stop_source budic;
  {
    std::lock_guard l(zamekBuzeni_);
    if (std::exchange(buzeni_, false)) return;
    budic_ = budic;
  }
  std::stop_callback konec(stop, [budic]() mutable { budic.request_stop(); });
  hodiny_.spiDo(hodiny_.ted() + max, budic.get_token());
  std::lock_guard l(zamekBuzeni_);
  buzeni_ = false;
}

void Nahravka::odesilej(std::stop_token stop) {
  static constexpr zaklad::Trvani pauzy[] = {std::chrono::seconds(2), std::chrono::seconds(5), std::chrono::seconds(15),
                                             std::chrono::seconds(30), std::chrono::seconds(60)};
  std::size_t selhani = 0;
  while (!stop.stop_requested()) {
    auto k = krok(stop);
    if (k && *k == Krok::Hotovo) {
      skoncila_.zavri();
      return;
    }
    if (k && *k == Krok::Postup) {
      selhani = 0;
      continue;
    }
    if (k) {
      cekejNaProbuzeni(std::chrono::seconds(10), stop);
      selhani = 0;
      continue;
    }
    // A call broken off by the stop, or by the portal client's own (the application ends), is no
    // failure: the files stay for the next start.
    if (stop.stop_requested() || portal_->Zastaveno()) return;
    // Signed out: the files stay whole for the upload of the next start, which signs in again.
    if (const auto* p = zaklad::jako<portal::Chyba>(k.error()); p && p->JeNeprihlaseny()) {
      zaklad::loguj(
          "• záznam relace {}: portál odmítl přihlášení, záznam zůstává na disku a dopošle se po příštím "
          "spuštění",
          Relace());
      skoncila_.zavri();
      return;
    }
    // A refusal for good is the portal's word on this recording, never a reason to lose it.
    if (portal::JeKonecnaChyba(k.error())) {
      ukonciPredcasne(k.error().text(), false, true);
      skoncila_.zavri();
      return;
    }
    const zaklad::Trvani pauza = pauzy[std::min(selhani, std::size(pauzy) - 1)];
    zaklad::loguj("⚠ záznam: odeslání selhalo ({}), další pokus za {}", k.error().text(), zaklad::trvani(pauza));
    hodiny_.spi(pauza, stop);
    ++selhani;
  }
}

Vysledek<Nahravka::Krok> Nahravka::krok(std::stop_token stop) {
  // Writer done is read before the state, so a finished writer's last count is in the copy.
  const bool pisarSkoncil = !sPisarem_ || zapisHotov_.zavreny();
  StavNahravky s;
  {
    std::lock_guard l(zamek_);
    if (vzdano_) return Krok::Hotovo;
    s = s_;
  }
  const bool dopsano = pisarSkoncil && s.zastaveno;
  if (s.kodek.empty()) {
    if (!dopsano) return Krok::Nic;
    smazSoubory();
    return Krok::Hotovo;
  }
  if (s.zaznam == 0) {
    auto z = portal_->ZalozZaznam(s.relace, s.souhlas, s.kodek, true, stop);
    if (!z) return zaklad::selhani(z.error());
    if (z->NemaNahravat()) {
      ukonciPredcasne(z->Duvod.empty() ? "u téhle návštěvy nahrává kolega" : z->Duvod, true);
      return Krok::Hotovo;
    }
    // Without an id the next step would create it again at once, without a pause.
    if (z->Id <= 0) return zaklad::selhani("portál nevrátil číslo záznamu");
    if (z->KusBajtu > NejvetsiKus) {
      ukonciPredcasne(fmt::format("portál chce kusy po {} B, víc než {} B nejde", z->KusBajtu, NejvetsiKus), false,
                      true);
      return Krok::Hotovo;
    }
    {
      std::lock_guard l(zamek_);
      s_.zaznam = z->Id;
      s_.kusBajtu = z->KusBajtu > 0 ? z->KusBajtu : vychoziKus;
    }
    uloz();
    return Krok::Postup;
  }
  const auto kde = odKusu(s.odeslano, s.kusBajtu, s.zapsano);
  if (!kde || s.kusBajtu <= 0 || s.kusBajtu > NejvetsiKus) {
    ukonciPredcasne(fmt::format("stav nahrávky je mimo rozsah (kus {} B, odesláno {})", s.kusBajtu, s.odeslano), false,
                    true);
    return Krok::Hotovo;
  }
  const auto [odKde, zbyva] = *kde;
  if (zbyva >= s.kusBajtu || (dopsano && zbyva > 0)) {
    if (auto r = posliKus(s.zaznam, s.odeslano, odKde, std::min(zbyva, s.kusBajtu), stop); !r) {
      return zaklad::selhani(r.error());
    }
    {
      std::lock_guard l(zamek_);
      // Read after the writer ended, piece 0 carried the header with its length.
      if (s.odeslano == 0 && dopsano) s_.hlavickaZnovu = false;
      ++s_.odeslano;
    }
    uloz();
    return Krok::Postup;
  }
  if (!dopsano) return Krok::Nic;
  if (s.hlavickaZnovu && s.odeslano > 0) {
    if (auto r = posliKus(s.zaznam, 0, 0, std::min(s.kusBajtu, s.zapsano), stop); !r) {
      // A portal that will not take a piece it holds keeps the first header; every byte went, so the
      // recording is finished all the same (a refused sign-in keeps the files for the next start).
      const auto* p = zaklad::jako<portal::Chyba>(r.error());
      if (!portal::JeKonecnaChyba(r.error()) || (p && p->JeNeprihlaseny())) return zaklad::selhani(r.error());
      zaklad::loguj("⚠ záznam relace {}: hlavička s délkou se znovu neodeslala ({}), dokončuji bez ní", s.relace,
                    r.error().text());
    }
    {
      std::lock_guard l(zamek_);
      s_.hlavickaZnovu = false;
    }
    uloz();
    return Krok::Postup;
  }
  auto r = portal_->UkonciZaznam(s.zaznam, s.odeslano, std::chrono::milliseconds(s.delkaMs), stop);
  if (!r) {
    const auto* chybi = zaklad::jako<portal::ChybiKousky>(r.error());
    if (!chybi) return zaklad::selhani(r.error());
    for (const std::int64_t h : chybi->Poradi) {
      if (h < 0 || h >= s.odeslano) continue;
      const auto kus = odKusu(h, s.kusBajtu, s.zapsano);
      if (!kus) continue;
      if (auto p = posliKus(s.zaznam, h, kus->first, std::min(s.kusBajtu, kus->second), stop); !p)
        return zaklad::selhani(p.error());
    }
    return zaklad::selhani("portálu chyběly kousky, poslány znovu");
  }
  smazSoubory();
  zaklad::loguj("záznam: relace {}, záznam {} odeslán celý ({} kousků, {} B)", s.relace, s.zaznam, s.odeslano,
                s.zapsano);
  return Krok::Hotovo;
}

Vysledek<void> Nahravka::posliKus(std::int64_t zaznam, std::int64_t kus, std::int64_t od, std::int64_t delka,
                                  std::stop_token stop) {
  auto chyba = [](int e) {
    const zaklad::Chyba c = zaklad::chybaCisla(e);
    return zaklad::selhani(zaklad::obalf(c, "záznam nejde přečíst z disku: {}", c.text()));
  };
  if (od < 0 || delka < 0 || delka > NejvetsiKus)
    return zaklad::selhani(zaklad::chybaf("kus {} B od {} nejde", delka, od));
  // Never a pipe or a device in the video's place: its opening or reading could wait for ever.
  const int fd = ::open(cestaObrazu_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return chyba(errno);
  if (struct stat st{}; ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return chyba(EINVAL);
  }
  std::string bajty(static_cast<std::size_t>(delka), '\0');
  std::size_t precteno = 0;
  while (precteno < bajty.size()) {
    const ssize_t n = ::pread(fd, bajty.data() + precteno, bajty.size() - precteno, od + static_cast<off_t>(precteno));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      return chyba(e);
    }
    if (n == 0) break;  // the file ends early: the piece is what there is
    precteno += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bajty.resize(precteno);
  return portal_->PosliKusZaznamu(zaznam, kus, bajty, stop);
}

void Nahravka::ukonciPredcasne(const std::string& text, bool kolega, bool odlozit) {
  std::function<void(std::string)> zpetne;
  std::int64_t relace;
  {
    std::lock_guard l(zamek_);
    if (vzdano_) return;
    vzdano_ = true;
    kolega_ = kolega;
    odlozit_ = odlozit;
    problem_ = text;
    relace = s_.relace;
    zpetne = kolega && priKolegovi_ ? priKolegovi_ : priSelhani_;
  }
  zaklad::loguj("{} záznam relace {}: {}", kolega ? "•" : "✗", relace, text);
  if (sPisarem_) {
    zrusit_.zavri();
    pisu_.Probud();
    ulohy_.spust([this] {
      zapisHotov_.pockej();
      uklid();
    });
  } else {
    uklid();
  }
  if (zpetne) ulohy_.spust([zpetne = std::move(zpetne), text] { zpetne(text); });
  probudOdesilani();
}

// ---- resuming ----

namespace {

// A state that cannot be sent is kept aside, never deleted; its video stays where the log says, and
// `rekni` tells the technician.
void odlozStav(const std::string& cesta, const std::string& kmen, std::string_view jak, const std::string& proc,
               const std::function<void(std::string)>& rekni) {
  std::error_code e;
  const bool video = std::filesystem::exists(kmen + ".mkv", e);
  auto kam = zaklad::odlozStranou(cesta);
  zaklad::loguj("⚠ záznam: stav nahrávky {} se nedá {} ({}); {}; {}", cesta, jak, proc,
                kam ? "odložen jako " + *kam : "nejde ani odložit: " + kam.error().text(),
                video ? "video zůstává v " + kmen + ".mkv" : std::string("video k němu chybí"));
  if (!rekni) return;
  rekni(fmt::format("⚠ Nedokončený záznam se na portál nedostane ({}). {}{}.", proc,
                    video ? "Video zůstává v " + kmen + ".mkv" : std::string("Video k němu chybí"),
                    kam ? ", jeho stav je uložen jako " + *kam : ""));
}

// Whose the recording is, when not `kdo`'s: a line for the log. One that names no account or
// profile (earlier versions, a sign-in that named none) is anyone's in its folder.
std::string cizi(const StavNahravky& s, const Vlastnik& kdo) {
  if (!s.profil.empty() && s.profil != kdo.profil) return "profilu " + s.profil;
  if (!s.ucet.empty() && s.ucet != kdo.ucet) return "účtu " + s.ucet;
  return {};
}

}  // namespace

std::vector<std::unique_ptr<Nahravka>> ObnovNedokoncene(const std::string& slozka, std::shared_ptr<Portal> portal,
                                                        const Vlastnik& kdo, zaklad::Hodiny& hodiny,
                                                        const std::function<void(std::string)>& priOdlozeni) {
  std::vector<std::unique_ptr<Nahravka>> obnovene;
  std::error_code e;
  std::vector<std::string> stavy;
  for (std::filesystem::directory_iterator it(slozka, e), konec; !e && it != konec; it.increment(e)) {
    const std::string jmeno = it->path().filename().string();
    if (jmeno.starts_with("relace-") && jmeno.ends_with(".json")) stavy.push_back(it->path().string());
  }
  if (e) return obnovene;
  std::sort(stavy.begin(), stavy.end());
  for (const std::string& cesta : stavy) {
    const std::string kmen = cesta.substr(0, cesta.size() - std::string_view(".json").size());
    StavNahravky s;
    auto text = zaklad::prectiSoubor(cesta, 1 << 20, false);
    auto cteni = text ? zaklad::dekodujJson(*text, s) : zaklad::Vysledek<void>(zaklad::selhani(text.error()));
    if (!cteni) {
      // Without its state the recording cannot go to the portal.
      odlozStav(cesta, kmen, "přečíst", cteni.error().text(), priOdlozeni);
      continue;
    }
    if (const std::string jeho = cizi(s, kdo); !jeho.empty()) {
      zaklad::loguj("záznam: nahrávka relace {} ({}.mkv) patří {}, dopošle se tam", s.relace, kmen, jeho);
      continue;
    }
    // A recording still written or sent (here or by another running application) is its owner's.
    const int zamek = zamkni(kmen);
    if (zamek < 0) continue;
    const auto pust = [&] {
      ::unlink((kmen + ".zamek").c_str());
      ::close(zamek);
    };
    // Its owner may have finished it between the read and the lock.
    if (struct stat st{}; ::stat(cesta.c_str(), &st) != 0) {
      pust();
      continue;
    }
    // The video as it lies (never through a link); a pipe or a device there is no video.
    struct stat st {};
    const bool video = ::lstat((kmen + ".mkv").c_str(), &st) == 0;
    if (video && !S_ISREG(st.st_mode)) {
      odlozStav(cesta, kmen, "použít", "na místě videa není obyčejný soubor", priOdlozeni);
      pust();
      continue;
    }
    // What has been recorded is never finished without its video.
    if (!video && !s.kodek.empty()) {
      odlozStav(cesta, kmen, "použít", "bez videa se dokončit nedá", priOdlozeni);
      pust();
      continue;
    }
    s.zapsano = video ? st.st_size : 0;
    s.zastaveno = true;
    if (s.zaznam != 0 && s.kusBajtu == 0) s.kusBajtu = vychoziKus;  // a piece of 0 bytes would never end
    if (auto r = zkontroluj(s, s.zapsano); !r) {
      odlozStav(cesta, kmen, "použít", r.error().text(), priOdlozeni);
      pust();
      continue;
    }
    std::unique_ptr<Nahravka> n(new Nahravka(portal, kmen, hodiny, false));
    n->zamek_fd_ = zamek;
    n->s_ = s;
    n->priOdlozeni_ = priOdlozeni;
    zaklad::loguj("záznam: dopošle se nedokončená nahrávka relace {} ({} B)", s.relace, s.zapsano);
    Nahravka* p = n.get();
    p->odesilac_.spust([p](std::stop_token stop) { p->odesilej(stop); });
    obnovene.push_back(std::move(n));
  }
  return obnovene;
}

}  // namespace nahravani
