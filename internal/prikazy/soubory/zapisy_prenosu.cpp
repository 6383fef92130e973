#include "prikazy/soubory/zapisy_prenosu.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

#include "cesty/cesty.hpp"
#include "prikazy/soubory/sluzba_souboru.hpp"
#include "zaklad/json.hpp"
#include "zaklad/soubor.hpp"
#include "zaklad/text.hpp"

namespace prikazy {

namespace fs = std::filesystem;

// Names and paths go into the JSON in their wire form: a name that is not UTF-8 comes back byte
// for byte instead of turning into U+FFFD.
void dekoduj(zaklad::JsonCtenar& r, ZapisPrenosu& z) {
  r.pole("id", z.Id).pole("smer", z.Smer).pole("prijemce", z.Prijemce).pole("stroj", z.Stroj);
  r.pole("organizace", z.Organizace).pole("jmeno", z.Jmeno).pole("kam", z.Kam).pole("docasny", z.Docasny);
  r.pole("zdroj", z.Zdroj).pole("velikost", z.Velikost).pole("zmeneno", z.Zmeneno);
  r.pole("algoritmus", z.Algoritmus).pole("blok", z.Blok).pole("zapsano", z.Zapsano).pole("pohyb", z.Pohyb);
  r.pole("prepsat", z.Prepsat).pole("ulozeno", z.Ulozeno).pole("otisk", z.Otisk);
  for (auto* s : {&z.Jmeno, &z.Kam, &z.Docasny, &z.Zdroj}) *s = prenos::JmenoZDratu(*s);
}

namespace {

struct slozkaTestu {
  std::mutex zamek;
  std::string slozkaStroje;  // tests only
  std::string profil;        // the technician's profile's sub-folder; empty: none
};

slozkaTestu& identita() {
  static slozkaTestu i;
  return i;
}

constexpr std::string_view PriponaZapisu = ".json";
constexpr std::string_view PredponaProfilu = "profil-";

std::string profilPrenosu() {
  auto& i = identita();
  std::lock_guard l(i.zamek);
  return i.profil;
}

// The user's records of every profile: the own folder and each profile's sub-folder.
zaklad::Vysledek<std::string> zakladTechnika() { return cesty::PrenosyUzivatele(); }

// The record folder's lock between the transmitter processes of one machine.
class ZamekSlozky {
 public:
  explicit ZamekSlozky(const std::string& slozka) {
    fd_ = otevri(slozka);
    if (fd_) {
      while (::flock(fd_.fd(), LOCK_EX) != 0 && errno == EINTR) {}
    }
  }
  // Asks for the lock until `limit` has passed or `stop` is requested; nedockal() says it did not come
  // (a lock file that cannot be opened is no lock to wait for, as above).
  ZamekSlozky(const std::string& slozka, zaklad::Trvani limit, std::stop_token stop) {
    fd_ = otevri(slozka);
    if (!fd_) return;
    const auto konec = std::chrono::steady_clock::now() + limit;
    while (::flock(fd_.fd(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return;  // as the blocking form: on without the lock
      if (std::chrono::steady_clock::now() >= konec ||
          !zaklad::skutecneHodiny().spi(std::chrono::milliseconds(50), stop)) {
        nedockal_ = true;
        return;
      }
    }
  }
  bool nedockal() const { return nedockal_; }

 private:
  static soubory::Popisovac otevri(const std::string& slozka) {
    return soubory::Popisovac(::open((slozka + "/.zamek").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  }
  soubory::Popisovac fd_;  // the lock ends with the descriptor
  bool nedockal_ = false;
};

zaklad::Vysledek<void> zalozSlozku(const std::string& slozka) {
  std::error_code ec;
  fs::create_directories(slozka, ec);
  if (ec) return zaklad::selhani(zaklad::chybaSystemu(fmt::format("složka {}", slozka), ec.value()));
  if (::chmod(slozka.c_str(), 0700) != 0) return zaklad::selhani(zaklad::chybaSystemu("chmod", errno));
  return zaklad::ok();
}

std::string cestaZapisu(const std::string& slozka, const prenos::IdPrenosu& id) {
  return slozka + "/" + TextId(id) + std::string(PriponaZapisu);
}

// Whether another live process writes this part file now (it holds its flock).
bool castDrzena(const std::string& docasny) {
  const auto p = fs::path(docasny);
  auto slozka = soubory::OtevriSlozku(p.parent_path().string());
  if (!slozka) return false;
  soubory::Popisovac fd(::openat(slozka->fd(), p.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return false;
  return ::flock(fd.fd(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// Stat of a part file without following a link anywhere on its path.
bool statCasti(const std::string& docasny, struct stat& st) {
  const auto p = fs::path(docasny);
  auto slozka = soubory::OtevriSlozku(p.parent_path().string());
  if (!slozka) return false;
  return ::fstatat(slozka->fd(), p.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// Removes a part file (never through a link); the errno of a failure, 0 when done or already gone.
int smazCast(const std::string& docasny) {
  const auto p = fs::path(docasny);
  auto slozka = soubory::OtevriSlozku(p.parent_path().string());
  if (!slozka) return 0;
  if (::unlinkat(slozka->fd(), p.filename().c_str(), 0) != 0 && errno != ENOENT) return errno;
  return 0;
}

std::string cistaCesta(const std::string& c) { return fs::path(c).lexically_normal().string(); }

std::vector<ZapisPrenosu> nactiZapisyVe(const std::string& slozka, zaklad::Log& log) {
  std::vector<ZapisPrenosu> zapisy;
  std::error_code ec;
  fs::directory_iterator it(slozka, ec);
  if (ec) return zapisy;
  for (const auto& e : it) {
    const std::string jmeno = e.path().filename().string();
    std::error_code ec2;
    if (e.is_directory(ec2) || !jmeno.ends_with(PriponaZapisu)) continue;
    auto z = nactiZapisZeSouboru(e.path().string());
    if (!z) {
      log("soubory: zápis přenosu {} se nedá přečíst: {}", zaklad::uvozovky(jmeno), z.error().text());
      continue;
    }
    zapisy.push_back(std::move(*z));
  }
  std::stable_sort(zapisy.begin(), zapisy.end(), [](auto& a, auto& b) { return a.Pohyb > b.Pohyb; });
  return zapisy;
}

void smazZapisVe(const std::string& slozka, const prenos::IdPrenosu& id, zaklad::Log& log) {
  const std::string cesta = cestaZapisu(slozka, id);
  int chyba = 0;
  for (int n = 0; n <= 13; ++n) {
    if (n > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5 * n));
    if (::unlink(cesta.c_str()) == 0 || errno == ENOENT) return;
    chyba = errno;
  }
  log("soubory: zápis přenosu se nepodařilo smazat: {}", zaklad::chybaSystemu(cesta, chyba).text());
}

// Part files no record knows, not held and old enough; `zname` are cleaned paths.
int uklidCastiVe(const std::string& slozka, const std::set<std::string>& zname, std::int64_t limit, zaklad::Log& log) {
  auto fd = soubory::OtevriSlozku(slozka);
  if (!fd) return 0;
  std::error_code ec;
  fs::directory_iterator it(slozka, ec);
  if (ec) return 0;
  int smazano = 0;
  for (const auto& e : it) {
    const std::string jmeno = e.path().filename().string();
    if (!jeNaseCast(jmeno)) continue;
    struct stat st {};
    if (::fstatat(fd->fd(), jmeno.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
    const std::string plna = cistaCesta(slozka + "/" + jmeno);
    if (zname.contains(plna) || st.st_mtim.tv_sec > limit || castDrzena(plna)) continue;
    if (::unlinkat(fd->fd(), jmeno.c_str(), 0) == 0) ++smazano;
  }
  if (smazano > 0) log("soubory: uklizeno {} osiřelých .cast v {}", smazano, zaklad::uvozovky(slozka));
  return smazano;
}

std::set<std::string> znameCasti(const std::vector<ZapisPrenosu>& zapisy) {
  std::set<std::string> zname;
  for (const auto& z : zapisy) {
    if (!z.Docasny.empty()) zname.insert(cistaCesta(z.Docasny));
  }
  return zname;
}

// Part files that the records of the technician's other profiles name: the cleanup of one profile
// must not take another one's paused download for abandoned.
std::set<std::string> castiJinychProfilu(bool naStroji, const std::string& vlastni, zaklad::Log& log) {
  std::set<std::string> zname;
  if (naStroji) return zname;
  auto koren = zakladTechnika();
  if (!koren) return zname;
  std::vector<std::string> slozky{*koren};
  std::error_code ec;
  for (fs::directory_iterator it(*koren, ec), konec; !ec && it != konec; it.increment(ec)) {
    std::error_code ec2;
    if (it->is_directory(ec2) && it->path().filename().string().starts_with(PredponaProfilu)) {
      slozky.push_back(it->path().string());
    }
  }
  for (const auto& s : slozky) {
    if (s != vlastni) zname.merge(znameCasti(nactiZapisyVe(s, log)));
  }
  return zname;
}

std::int64_t unixSekund(zaklad::Hodiny& h) { return h.unixNs() / 1'000'000'000; }

}  // namespace

std::string textZapisu(const ZapisPrenosu& z) {
  zaklad::Json j;
  j["id"] = z.Id;
  j["smer"] = z.Smer;
  j["prijemce"] = z.Prijemce;
  if (z.Stroj != 0) j["stroj"] = z.Stroj;
  if (!z.Organizace.empty()) j["organizace"] = z.Organizace;
  j["jmeno"] = prenos::JmenoNaDrat(z.Jmeno);
  if (!z.Kam.empty()) j["kam"] = prenos::JmenoNaDrat(z.Kam);
  if (!z.Docasny.empty()) j["docasny"] = prenos::JmenoNaDrat(z.Docasny);
  if (!z.Zdroj.empty()) j["zdroj"] = prenos::JmenoNaDrat(z.Zdroj);
  j["velikost"] = z.Velikost;
  j["zmeneno"] = z.Zmeneno;
  j["algoritmus"] = z.Algoritmus;
  j["blok"] = z.Blok;
  j["zapsano"] = z.Zapsano;
  j["pohyb"] = z.Pohyb;
  if (z.Prepsat) j["prepsat"] = true;
  if (z.Ulozeno) j["ulozeno"] = true;
  if (!z.Otisk.empty()) j["otisk"] = z.Otisk;
  return zaklad::jsonText(j, 2);
}

void nastavSlozkuPrenosuStroje(std::string slozka) {
  auto& i = identita();
  std::lock_guard l(i.zamek);
  i.slozkaStroje = std::move(slozka);
}

zaklad::Vysledek<std::string> slozkaPrenosu(bool naStroji) {
  if (naStroji) {
    {
      auto& i = identita();
      std::lock_guard l(i.zamek);
      if (!i.slozkaStroje.empty()) return i.slozkaStroje;
    }
    // The service's transmitter runs as root; one an ordinary user started (one-off help) may not
    // write the service's folder and keeps its records in its own, apart from a technician's.
    if (::geteuid() != 0) return cesty::PrenosyStrojeUzivatele();
    return cesty::DataSluzby() + "/prenosy";
  }
  auto koren = zakladTechnika();
  if (!koren) return koren;
  const std::string profil = profilPrenosu();
  return profil.empty() ? *koren : *koren + "/" + profil;
}

namespace {

// Moves the records of `stara` into `nova` under both folders' locks, then its profiles' sub-folders;
// the emptied former folder goes.
void presunSlozkuZapisu(const std::string& stara, const std::string& nova, std::stop_token stop, zaklad::Trvani limit) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(stara, ec))) return;
  if (auto r = zalozSlozku(nova); !r) {
    zaklad::loguj("⚠ zápisy přenosů z {} se nepřesunou: {}", stara, r.error().text());
    return;
  }
  // One folder under two names (XDG_STATE_HOME set to the settings' folder): nothing to move, and
  // its lock taken twice would wait for ever.
  if (fs::equivalent(stara, nova, ec)) return;
  std::vector<fs::path> podslozky;
  {
    // A transmitter of an earlier version may still save into the former folder; one that holds its
    // lock for long (stuck) costs this start the move, never the start itself.
    ZamekSlozky zamekStare(stara, limit, stop), zamekNove(nova, limit, stop);
    if (zamekStare.nedockal() || zamekNove.nedockal()) {
      if (!stop.stop_requested()) {
        zaklad::loguj(
            "⚠ zápisy přenosů z {} se teď nepřesunou: jejich složku přes {} drží jiný program; zkusím "
            "to při příštím startu",
            stara, zaklad::trvani(limit));
      }
      return;
    }
    for (fs::directory_iterator it(stara, ec), konec; !ec && it != konec; it.increment(ec)) {
      const auto stav = it->symlink_status(ec);
      if (it->path().filename() == ".zamek") continue;
      if (fs::is_directory(stav)) {
        podslozky.push_back(it->path());
      } else if (fs::is_regular_file(stav)) {
        if (auto r = zaklad::presunDoSlozky(it->path().string(), nova); !r) {
          zaklad::loguj("⚠ zápis přenosu {} se nepodařilo přesunout: {}", it->path().string(), r.error().text());
        }
      }
    }
  }
  for (const auto& p : podslozky) presunSlozkuZapisu(p.string(), nova + "/" + p.filename().string(), stop, limit);
  fs::remove(fs::path(stara) / ".zamek", ec);
  fs::remove(stara, ec);  // only when nothing stayed
}

}  // namespace

void presunZapisyPrenosu(std::stop_token stop, zaklad::Trvani limit) {
  for (const auto& [stara, nova] : {std::pair{cesty::StarePrenosyUzivatele(), cesty::PrenosyUzivatele()},
                                    std::pair{cesty::StarePrenosyStrojeUzivatele(), cesty::PrenosyStrojeUzivatele()}}) {
    if (stara && nova) presunSlozkuZapisu(*stara, *nova, stop, limit);
  }
}

void nastavProfilPrenosu(const std::string& profil) {
  std::string jmeno;
  if (!profil.empty()) {
    std::error_code ec;
    auto cesta = fs::absolute(profil, ec).lexically_normal().string();
    if (ec) cesta = profil;
    while (cesta.size() > 1 && cesta.back() == '/') cesta.pop_back();
    auto otisk = soubory::NovyOtisk();
    otisk.pridej(std::span(reinterpret_cast<const std::uint8_t*>(cesta.data()), cesta.size()));
    const auto h = otisk.hodnota();
    jmeno = std::string(PredponaProfilu);
    for (std::size_t k = 0; k < 8; ++k) jmeno += fmt::format("{:02x}", h[k]);
  }
  auto& i = identita();
  std::lock_guard l(i.zamek);
  i.profil = std::move(jmeno);
}

zaklad::Vysledek<prenos::IdPrenosu> NoveIdPrenosu() {
  prenos::IdPrenosu id{};
  std::size_t mame = 0;
  while (mame < id.size()) {
    const ssize_t n = ::getrandom(id.data() + mame, id.size() - mame, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return zaklad::selhani(zaklad::chybaSystemu("id přenosu", errno));
    }
    mame += static_cast<std::size_t>(n);
  }
  return id;
}

namespace {

template <class Pole>
std::string hex(const Pole& bajty) {
  std::string s;
  for (auto b : bajty) s += fmt::format("{:02x}", b);
  return s;
}

template <class Pole>
std::optional<Pole> zHexu(std::string_view text) {
  Pole v{};
  if (text.size() != 2 * v.size()) return std::nullopt;
  auto cislice = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < v.size(); ++i) {
    const int h = cislice(text[2 * i]), l = cislice(text[2 * i + 1]);
    if (h < 0 || l < 0) return std::nullopt;
    v[i] = static_cast<std::uint8_t>(h * 16 + l);
  }
  return v;
}

}  // namespace

std::string TextId(const prenos::IdPrenosu& id) { return hex(id); }
std::optional<prenos::IdPrenosu> IdZTextu(std::string_view text) { return zHexu<prenos::IdPrenosu>(text); }
std::string TextOtisku(const prenos::Sha256& otisk) { return hex(otisk); }
std::optional<prenos::Sha256> OtiskZTextu(std::string_view text) { return zHexu<prenos::Sha256>(text); }

zaklad::Vysledek<void> UlozZapisPrenosu(bool naStroji, ZapisPrenosu& z, zaklad::Hodiny& hodiny) {
  auto slozka = slozkaPrenosu(naStroji);
  if (!slozka) return zaklad::selhani(slozka.error());
  // A profile's folder lies in the user's records folder, which must be as closed as its own.
  if (!naStroji && !profilPrenosu().empty()) {
    if (auto k = zakladTechnika(); k) {
      if (auto r = zalozSlozku(*k); !r) return r;
    }
  }
  if (auto r = zalozSlozku(*slozka); !r) return r;
  const auto id = IdZTextu(z.Id);
  if (!id) return zaklad::selhani(zaklad::chybaf("id přenosu {} není šestnáct bajtů v hex", zaklad::uvozovky(z.Id)));
  z.Pohyb = unixSekund(hodiny);
  ZamekSlozky zamek(*slozka);
  return zaklad::zapisAtomicky(cestaZapisu(*slozka, *id), textZapisu(z), 0600);
}

zaklad::Vysledek<ZapisPrenosu> nactiZapisZeSouboru(const std::string& cesta) {
  auto text = zaklad::prectiSoubor(cesta, 1 << 20);
  if (!text) return zaklad::selhani(text.error());
  ZapisPrenosu z;
  if (auto r = zaklad::dekodujJson(*text, z); !r) return zaklad::selhani(r.error());
  const std::string jmeno = fs::path(cesta).filename().string();
  if (z.Id + std::string(PriponaZapisu) != jmeno) {
    return zaklad::selhani(zaklad::chybaf("zápis {} má uvnitř jiné id", zaklad::uvozovky(jmeno)));
  }
  // The cleanup deletes what a record names: only a part file directly in its target folder.
  if (!z.Docasny.empty()) {
    const fs::path d = fs::path(z.Docasny).lexically_normal();
    if (z.Kam.empty() || !d.is_absolute() || d.parent_path() != fs::path(z.Kam).lexically_normal() ||
        !jeNaseCast(d.filename().string())) {
      return zaklad::selhani(
          zaklad::chybaf("zápis {} jmenuje rozepsaný soubor mimo svou složku", zaklad::uvozovky(jmeno)));
    }
  }
  return z;
}

zaklad::Vysledek<ZapisPrenosu> NactiZapisPrenosu(bool naStroji, const prenos::IdPrenosu& id) {
  auto slozka = slozkaPrenosu(naStroji);
  if (!slozka) return zaklad::selhani(slozka.error());
  return nactiZapisZeSouboru(cestaZapisu(*slozka, id));
}

void SmazZapisPrenosu(bool naStroji, const prenos::IdPrenosu& id, zaklad::Log& log) {
  auto slozka = slozkaPrenosu(naStroji);
  if (!slozka) return;
  std::error_code ec;
  if (!fs::is_directory(*slozka, ec)) return;
  ZamekSlozky zamek(*slozka);
  smazZapisVe(*slozka, id, log);
}

std::vector<ZapisPrenosu> NactiZapisyPrenosu(bool naStroji, zaklad::Log& log) {
  auto slozka = slozkaPrenosu(naStroji);
  if (!slozka) return {};
  return nactiZapisyVe(*slozka, log);
}

int UklidStarePrenosy(bool naStroji, zaklad::Trvani vek, zaklad::Log& log, zaklad::Hodiny& hodiny) {
  auto slozka = slozkaPrenosu(naStroji);
  if (!slozka) return 0;
  std::error_code ec;
  if (!fs::is_directory(*slozka, ec)) return 0;
  const std::int64_t limit = unixSekund(hodiny) - std::chrono::duration_cast<std::chrono::seconds>(vek).count();

  ZamekSlozky zamek(*slozka);
  const auto zapisy = nactiZapisyVe(*slozka, log);
  std::set<std::string> cile, zbyle;
  int smazano = 0;
  for (const auto& z : zapisy) {
    const auto id = IdZTextu(z.Id);
    if (!id) continue;
    const bool prijem = z.Prijemce && !z.Docasny.empty();
    if (prijem) cile.insert(cistaCesta(z.Kam));
    struct stat st {};
    const bool pryc = prijem && !statCasti(z.Docasny, st);
    const bool stary = z.Pohyb < limit;
    // A reception of another transmitter that is writing now is alive whatever its last save says.
    if ((!pryc && !stary) || (prijem && !pryc && castDrzena(z.Docasny))) {
      if (!z.Docasny.empty()) zbyle.insert(cistaCesta(z.Docasny));
      continue;
    }
    if (stary && prijem) {
      if (const int e = smazCast(z.Docasny); e != 0) {
        log("soubory: rozepsaný {} nejde smazat: {}", zaklad::uvozovky(z.Docasny), zaklad::chybaCisla(e).text());
      }
    }
    smazZapisVe(*slozka, *id, log);
    ++smazano;
  }
  if (smazano > 0) { log("soubory: uklizeno {} nedokončených přenosů starších než {}", smazano, zaklad::trvani(vek)); }
  // Part files of transfers that never got a record (or lost it) in the folders the records name.
  if (!cile.empty()) zbyle.merge(castiJinychProfilu(naStroji, *slozka, log));
  for (const auto& c : cile) uklidCastiVe(c, zbyle, limit, log);
  return smazano;
}

int UklidOsireleCasti(const std::string& slozka, zaklad::Trvani vek, bool naStroji, zaklad::Log& log,
                      zaklad::Hodiny& hodiny) {
  const std::int64_t limit = unixSekund(hodiny) - std::chrono::duration_cast<std::chrono::seconds>(vek).count();
  auto zapisy = slozkaPrenosu(naStroji);
  if (!zapisy) return uklidCastiVe(slozka, {}, limit, log);
  auto zname = castiJinychProfilu(naStroji, *zapisy, log);
  std::error_code ec;
  if (!fs::is_directory(*zapisy, ec)) return uklidCastiVe(slozka, zname, limit, log);
  ZamekSlozky zamek(*zapisy);
  zname.merge(znameCasti(nactiZapisyVe(*zapisy, log)));
  return uklidCastiVe(slozka, zname, limit, log);
}

std::uint64_t NavazatelnyOffset(const ZapisPrenosu& z) {
  struct stat st {};
  if (z.Docasny.empty() || !statCasti(z.Docasny, st)) return 0;
  const std::uint64_t blok = z.Blok == 0 ? prenos::BlokObnovy : z.Blok;
  const std::uint64_t mame = std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), z.Zapsano);
  return blok * (mame / blok);
}

bool patriTetoRelaci(const ZapisPrenosu& z) {
  if (!SmiSoubory()) return false;
  const std::string firma = FirmaRelace();
  return !firma.empty() && z.Organizace == firma;
}

DrzeniCasti::DrzeniCasti(const std::string& docasny) {
  const auto p = fs::path(docasny);
  auto slozka = soubory::OtevriSlozku(p.parent_path().string());
  if (!slozka) return;
  soubory::Popisovac fd(::openat(slozka->fd(), p.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (fd && ::flock(fd.fd(), LOCK_SH | LOCK_NB) == 0) fd_ = std::move(fd);
}

}  // namespace prikazy
