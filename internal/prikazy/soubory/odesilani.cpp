#include "prikazy/soubory/odesilani.hpp"

#include <algorithm>
#include <cerrno>
#include <span>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "prenos/zpravy.hpp"
#include "prikazy/soubory/sluzba_souboru.hpp"
#include "prikazy/soubory/zapisy_prenosu.hpp"
#include "zaklad/text.hpp"

namespace prikazy {

using namespace std::chrono_literals;
using zaklad::Trvani;

// ---- RizeniPrenosu ----

RizeniPrenosu::RizeniPrenosu() : stav_(std::make_shared<Stav>()) {}

RizeniPrenosu::Klic RizeniPrenosu::zacni() {
  std::lock_guard l(stav_->zamek);
  const Klic k = stav_->dalsi++;
  stav_->behy.emplace(k, Beh{zaklad::Signal(), DuvodZadny, std::make_shared<zaklad::Fronta<char>>(1)});
  return k;
}

std::uint8_t RizeniPrenosu::dokonci(Klic k) {
  std::lock_guard l(stav_->zamek);
  auto it = stav_->behy.find(k);
  if (it == stav_->behy.end()) return DuvodZadny;
  const std::uint8_t d = it->second.duvod;
  if (d == DuvodZadny) {
    it->second.stop.zavri();
    it->second.konci = true;
  }
  return d;
}

std::optional<zaklad::Vysledek<void>> RizeniPrenosu::zacniPokudNezruseno(
    Klic k, const std::function<zaklad::Vysledek<void>(std::uint8_t)>& posli) {
  std::lock_guard l(stav_->zamek);
  auto it = stav_->behy.find(k);
  const std::uint8_t duvod = it != stav_->behy.end() ? it->second.duvod : DuvodZadny;
  if (duvod == DuvodZrusit) return std::nullopt;
  return posli(duvod);
}

void RizeniPrenosu::dobehl(Klic k) {
  std::lock_guard l(stav_->zamek);
  auto it = stav_->behy.find(k);
  if (it == stav_->behy.end()) return;
  it->second.stop.zavri();
  stav_->behy.erase(it);
}

bool RizeniPrenosu::zastavBeh(Beh& b, std::uint8_t duvod) {
  if (b.duvod == DuvodZadny) b.duvod = duvod;
  b.stop.zavri();
  return true;
}

bool RizeniPrenosu::zastav(std::uint8_t duvod) {
  std::lock_guard l(stav_->zamek);
  bool zastavil = false;
  for (auto& [k, b] : stav_->behy) {
    if (!b.konci) zastavil = zastavBeh(b, duvod);
  }
  return zastavil;
}

bool RizeniPrenosu::bezi(Klic k) const {
  std::lock_guard l(stav_->zamek);
  auto it = stav_->behy.find(k);
  return it != stav_->behy.end() && !it->second.konci && it->second.duvod == DuvodZadny;
}

bool RizeniPrenosu::bezi() const {
  std::lock_guard l(stav_->zamek);
  return std::any_of(stav_->behy.begin(), stav_->behy.end(),
                     [](const auto& b) { return !b.second.konci && b.second.duvod == DuvodZadny; });
}

bool RizeniPrenosu::prazdne() const {
  std::lock_guard l(stav_->zamek);
  return stav_->behy.empty();
}

bool RizeniPrenosu::dobehni(Trvani nejdele) const {
  const auto konec = std::chrono::steady_clock::now() + nejdele;
  while (!prazdne()) {
    if (std::chrono::steady_clock::now() >= konec) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

std::uint8_t RizeniPrenosu::duvod(Klic k) const {
  std::lock_guard l(stav_->zamek);
  auto it = stav_->behy.find(k);
  return it == stav_->behy.end() ? DuvodZadny : it->second.duvod;
}

zaklad::Signal RizeniPrenosu::kdyzStop(Klic k) const {
  std::lock_guard l(stav_->zamek);
  auto it = stav_->behy.find(k);
  if (it != stav_->behy.end()) return it->second.stop;
  zaklad::Signal zavreny;
  zavreny.zavri();
  return zavreny;
}

std::shared_ptr<zaklad::Fronta<char>> RizeniPrenosu::budik(Klic k) const {
  std::lock_guard l(stav_->zamek);
  auto it = stav_->behy.find(k);
  return it == stav_->behy.end() ? nullptr : it->second.budik;
}

void RizeniPrenosu::hlidejVyrovnavku(webrtc::DataChannel& kanal) {
  // Runs on the channel's delivery thread: only drops tokens, never waits. Every run of this
  // control is woken, so transfers sharing the channel do not take the event from each other.
  kanal.onBufferedAmountLow([slaby = std::weak_ptr<Stav>(stav_)] {
    auto s = slaby.lock();
    if (!s) return;
    std::lock_guard l(s->zamek);
    for (auto& [k, b] : s->behy) b.budik->zkusPoslat('.');
  });
}

// ---- the sender ----

namespace {

struct Zdroj {
  soubory::Popisovac f;
  struct stat st {};
};

// Only the open needs the user's rights: the kernel checks them there, reads of the descriptor do
// not check again.
zaklad::Vysledek<Zdroj> otevriZdroj(const std::string& cesta, const soubory::Uzivatel* uzivatel) {
  zaklad::Vysledek<soubory::Popisovac> f = zaklad::selhani("");
  if (uzivatel) {
    auto r = soubory::JakoUzivateli(*uzivatel, [&] { return soubory::OtevriProCteni(cesta); });
    if (!r) return zaklad::selhani(r.error());
    f = std::move(*r);
  } else {
    f = soubory::OtevriProCteni(cesta);
  }
  if (!f) return zaklad::selhani(f.error());
  Zdroj z{std::move(*f)};
  if (::fstat(z.f.fd(), &z.st) != 0) return zaklad::selhani(soubory::chybaSystemu("stat " + cesta, errno));
  return z;
}

bool jeSlozka(const zaklad::Chyba& e) {
  auto* s = zaklad::jako<soubory::ChybaSystemu>(e);
  return s && s->cislo == EISDIR;
}

bool stejny(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The peer is told, and the failure goes back to the caller.
zaklad::Vysledek<void> posliSelhani(webrtc::DataChannel& kanal, std::string_view text, zaklad::Log& log) {
  if (auto r = kanal.send(prenos::ZabalSelhani(text)); !r) log("soubory: odpověď se neodeslala: {}", r.error());
  return zaklad::selhani(std::string(text));
}

// A send failed because the channel went: no failure of the transfer but its interruption, which
// the channel's end tells both ends about (each keeps what it holds for a continuation).
bool zavreny(webrtc::DataChannel& kanal, zaklad::Log& log) {
  if (kanal.readyState() == webrtc::DataChannelState::open) return false;
  log("soubory: kanál se zavřel uprostřed přenosu");
  return true;
}

ssize_t ctiKus(int fd, std::uint8_t* kam, std::size_t kolik, std::uint64_t odkud) {
  for (;;) {
    const ssize_t r = ::pread(fd, kam, kolik, static_cast<off_t>(odkud));
    if (r >= 0 || errno != EINTR) return r;
  }
}

}  // namespace

zaklad::Vysledek<void> nasypOtiskZdroje(soubory::StavOtisku& otisk, int fd, std::uint64_t n) {
  return soubory::nasypOtisk(fd, n, otisk);
}

void ulozOdesilaneho(const OdchoziPrenos& p, const std::string& slozka, const std::string& jmeno,
                     std::uint64_t velikost, std::int64_t zmeneno, zaklad::Log& log) {
  ZapisPrenosu z;
  z.Id = TextId(p.Id);
  z.Smer = p.Smer;
  z.Prijemce = false;
  z.Stroj = strojRelace();
  z.Organizace = FirmaRelace();
  z.Jmeno = jmeno;
  z.Zdroj = slozka;
  z.Velikost = velikost;
  z.Zmeneno = zmeneno;
  if (auto r = UlozZapisPrenosu(p.NaStroji, z); !r) log("soubory: stav odchozího přenosu se neuložil: {}", r.error());
}

std::pair<Trvani, bool> pockejNaLinku(webrtc::DataChannel& kanal, zaklad::Fronta<char>& budik,
                                      const RizeniPrenosu& rizeni, RizeniPrenosu::Klic k, Trvani najdele,
                                      RizeniOkna& okno, OdezvaSpojeni& odezva, zaklad::Hodiny& hodiny) {
  zaklad::Okamzik prvni{};
  bool cekal = false;
  std::uint64_t strop = 0;
  for (;;) {
    if (kanal.readyState() != webrtc::DataChannelState::open || !rizeni.bezi(k)) return {najdele, false};
    const zaklad::Okamzik ted = hodiny.ted();
    const std::uint64_t naOdeslani = kanal.bufferedAmount();
    okno.Vyrovnavka(naOdeslani, odezva.Ted(kanal, ted), ted);
    strop = okno.Strop(stavLinkyTed(najdele), ted);
    if (strop >= naOdeslani) break;
    if (!cekal) {
      cekal = true;
      prvni = ted;
    }
    // The low-buffer event or a stop ends the wait early; 20 ms is the longest between looks.
    (void)budik.prijmi(20ms, rizeni.kdyzStop(k).token());
  }
  if (cekal) najdele = std::max(najdele, hodiny.ted() - prvni);
  kanal.setBufferedAmountLowThreshold(strop);
  return {najdele, true};
}

namespace {

// One run of posliSoubor once its source is open: what it sends and how far it got.
struct Beh {
  webrtc::DataChannel& kanal;
  RizeniPrenosu& rizeni;
  const RizeniPrenosu::Klic k;
  const std::optional<OdchoziPrenos>& popis;
  const PrubehOdeslani& prubeh;
  const std::function<bool()>& trva;
  const std::function<void()>& poKonci;
  const bool konecVzdy;
  zaklad::Log& log;
  zaklad::Hodiny& hodiny;
  const std::string q, cesta;
  const Zdroj& zdroj;
  std::uint64_t ohlaseno = 0, pozice = 0;
  soubory::StavOtisku otisk;

  void smazZapis() {
    if (popis) SmazZapisPrenosu(popis->NaStroji, popis->Id, log);
  }
  // Its end goes even after a stop: version 1, every announced byte sent (VolbyOdeslani::konecVzdy).
  bool konecPujde() const { return konecVzdy && !popis && pozice >= ohlaseno; }
  // Stopped with reason `d`: a cancelled transfer keeps no record.
  zaklad::Vysledek<void> zastaveno(std::uint8_t d) {
    log("soubory: {} — odesílání zastaveno ({})", q, d == DuvodZrusit ? "zrušeno" : "zastaveno");
    if (d == DuvodZrusit) smazZapis();
    return zaklad::ok();
  }
  // Once started, a failure ends the transfer at both ends when the peer hears of it: it drops what
  // came and its record, this side its own. Unheard (the channel is gone), both keep what they
  // hold for a continuation, unless none can follow (`konecne`: the source changed under it, a
  // resume is refused): this side's record goes then, the peer's part ages out there.
  zaklad::Vysledek<void> selhani(const std::string& text, bool konecne = false) {
    const auto r = kanal.send(prenos::ZabalSelhani(text));
    if (!r) log("soubory: odpověď se neodeslala: {}", r.error());
    if (r || konecne) smazZapis();
    return zaklad::selhani(text);
  }
};

// The start ("FB" from the agreed offset, or "FH"), unless a cancel came first; what posliSoubor
// returns when the run ends here.
std::optional<zaklad::Vysledek<void>> zacniBeh(Beh& b, const std::string& slozka, const std::string& jmeno) {
  const int fd = b.zdroj.f.fd();
  const std::int64_t zmeneno = b.zdroj.st.st_mtim.tv_sec;
  prenos::Manifest m;
  if (b.popis) {
    if (b.popis->Offset != 0) {
      if (auto r = nasypOtiskZdroje(b.otisk, fd, b.popis->Offset); !r) {
        return posliSelhani(b.kanal, r.error().text(), b.log);
      }
      b.pozice = b.popis->Offset;
    }
    m.Id = b.popis->Id;
    m.Smer = b.popis->Smer;
    m.Velikost = b.ohlaseno;
    m.Zmeneno = zmeneno;
    m.Offset = b.popis->Offset;
    m.Jmeno = jmeno;
    m.Cesta = slozka;
  }
  // A cancel that came first, or the transfer's end, leaves nothing to tell: the peer has heard of
  // nothing.
  bool smi = true;
  const auto zacatek = b.rizeni.zacniPokudNezruseno(b.k, [&](std::uint8_t duvod) {
    // A resumable one paused before its start goes out still starts, so both ends keep it paused
    // as its report said, also when that report has already ended it here.
    const bool pozastaven = b.popis && duvod == DuvodPozastavit;
    if (b.trva && !pozastaven && !(smi = b.trva())) return zaklad::ok();
    return b.kanal.send(b.popis ? prenos::ZabalZahajeni(m) : prenos::ZabalZacatek(b.ohlaseno, jmeno));
  });
  if (!zacatek || !smi) {
    b.log("soubory: {} — odesílání zastaveno (zrušeno)", b.q);
    return zaklad::ok();
  }
  if (!*zacatek) {
    if (zavreny(b.kanal, b.log)) return zaklad::ok();
    return posliSelhani(b.kanal, zacatek->error().text(), b.log);
  }
  if (b.popis) ulozOdesilaneho(*b.popis, slozka, jmeno, b.ohlaseno, zmeneno, b.log);
  return std::nullopt;
}

// The chunks, each once the link takes it, until the announced size went or the file ended early
// (`naKonci`); what posliSoubor returns when the run ends here (a stop, a lost channel, a failure).
std::optional<zaklad::Vysledek<void>> posliKusy(Beh& b, bool& naKonci) {
  auto budik = b.rizeni.budik(b.k);
  RizeniOkna okno =
      NoveRizeniOkna([&log = b.log, q = b.q](std::string_view radek) { log("soubory: {} — {}", q, radek); });
  {
    const StavLinky s = stavLinkyTed(0ns);
    const std::uint64_t prvni = VyberOkna(s, 0).first;
    b.log(
        "soubory: {} — okno {} B (režim {}, bez obrazu {}, odezva {}, obraz teče {}, fronta obrazu {} B, "
        "kapacita {} kbit/s, kodek {} kbit/s)",
        b.q, prvni, prenos::JmenoRezimuPrenosu(s.Rezim), s.BezObrazu, zaklad::trvani(s.Odezva), s.ObrazTece,
        s.FrontaObrazu, s.Kapacita, s.Kodek);
    b.kanal.setBufferedAmountLowThreshold(prvni);
    b.rizeni.hlidejVyrovnavku(b.kanal);
  }
  // One buffer for every chunk: the header in front, the file read straight in behind it, so a
  // chunk is neither allocated nor copied before the channel takes it.
  const std::size_t hlavicka = b.popis ? prenos::HlavickaKusuV2 : prenos::HlavickaKusu;
  std::vector<std::uint8_t> zprava(hlavicka + prenos::DelkaKusu);
  OdezvaSpojeni odezva;
  Trvani najdele{};
  for (;;) {
    if (b.ohlaseno > 0 && b.pozice >= b.ohlaseno) return std::nullopt;
    auto [cekani, dal] = pockejNaLinku(b.kanal, *budik, b.rizeni, b.k, najdele, okno, odezva, b.hodiny);
    if (!dal) {
      if (const auto d = b.rizeni.duvod(b.k); d != DuvodZadny) {
        if (b.konecPujde()) return std::nullopt;
        return b.zastaveno(d);
      }
      b.log("soubory: kanál se zavřel uprostřed přenosu");
      return zaklad::ok();
    }
    if (b.trva && !b.trva()) {
      // A pause's report may end it here before this run saw the pause: its record stays.
      if (const auto d = b.rizeni.duvod(b.k); d != DuvodZadny) return b.zastaveno(d);
      b.log("soubory: {} — odesílání zastaveno (přenos skončil)", b.q);
      b.smazZapis();
      return zaklad::ok();
    }
    najdele = cekani;
    std::size_t kolik = prenos::DelkaKusu;
    if (b.ohlaseno > 0) kolik = static_cast<std::size_t>(std::min<std::uint64_t>(kolik, b.ohlaseno - b.pozice));
    const ssize_t n = ctiKus(b.zdroj.f.fd(), zprava.data() + hlavicka, kolik, b.pozice);
    if (n < 0) return b.selhani(soubory::chybaSystemu("read " + b.cesta, errno).text());
    if (n == 0) {
      naKonci = true;
      return std::nullopt;
    }
    if (b.popis) {
      prenos::ZapisHlavickuKusuV2(
          std::span<std::uint8_t, prenos::HlavickaKusuV2>(zprava.data(), prenos::HlavickaKusuV2), b.popis->Id,
          b.pozice);
    } else {
      prenos::ZapisHlavickuKusu(std::span<std::uint8_t, prenos::HlavickaKusu>(zprava.data(), prenos::HlavickaKusu));
    }
    const zaklad::Pohled data(zprava.data() + hlavicka, static_cast<std::size_t>(n));
    const zaklad::Pohled cela(zprava.data(), hlavicka + data.size());
    if (auto r = b.kanal.send(cela); !r) return zavreny(b.kanal, b.log) ? zaklad::ok() : b.selhani(r.error().text());
    okno.Odeslano(b.hodiny.ted(), cela.size());
    b.otisk.pridej(data);
    b.pozice += static_cast<std::uint64_t>(n);
    if (b.prubeh) b.prubeh(b.pozice, b.ohlaseno);
  }
}

// What was read must be one state of the file. When its size or time moved meanwhile, the bytes
// sent are read again: a file that still begins with all of them was only appended to (a log
// being written) or ended early without touching them, and it arrives as it stood (`zmenen`: it
// ended early); otherwise what went may mix old and new data, and the transfer fails (a resume
// would start from byte 0 anyway, so neither end keeps anything of it).
std::optional<zaklad::Vysledek<void>> overZdroj(Beh& b, bool naKonci, bool& zmenen) {
  const int fd = b.zdroj.f.fd();
  struct stat ted {};
  const bool znam = ::fstat(fd, &ted) == 0;
  const bool predcasne = naKonci && b.ohlaseno > 0 && b.pozice < b.ohlaseno;
  if (!predcasne && znam && stejny(b.zdroj.st, ted)) return std::nullopt;
  const bool zkracen = znam && static_cast<std::uint64_t>(ted.st_size) < b.pozice;
  // Version 1 has no way to say that fewer bytes came than announced.
  bool cele = znam && !zkracen && (b.popis || !predcasne);
  if (cele) {
    auto znovu = soubory::OtiskPredponyZe(fd, b.pozice);
    cele = znovu && *znovu == b.otisk.hodnota();
  }
  if (!cele) {
    if (zkracen) b.log("soubory: {} se během přenosu zkrátil ({} B → {} B)", b.q, b.ohlaseno, ted.st_size);
    else b.log("soubory: {} se během přenosu měnil — posláno {} z ohlášených {} B", b.q, b.pozice, b.ohlaseno);
    return b.selhani(zkracen ? "soubor se během přenosu zkrátil (asi se přepisuje) — zkus ho přenést znovu"
                             : "soubor se během přenosu změnil (asi se přepisuje) — zkus ho přenést znovu",
                     true);
  }
  if (predcasne) {
    b.log("soubory: {} se během přenosu měnil — posláno {} z ohlášených {} B", b.q, b.pozice, b.ohlaseno);
    zmenen = true;
  } else {
    b.log("soubory: {} se během přenosu měnil, odeslaná data v něm zůstala — posláno {} B", b.q, b.pozice);
  }
  return std::nullopt;
}

// The end ("FI" with the whole file's hash, or "FK").
zaklad::Vysledek<void> dokonciBeh(Beh& b, bool zmenen) {
  // From here the transfer is the receiver's to finish: a stop that came after the last chunk stops
  // it still (its end never goes), one that comes later finds nothing running.
  if (const auto d = b.rizeni.dokonci(b.k); d != DuvodZadny && !b.konecPujde()) return b.zastaveno(d);
  if (b.poKonci) b.poKonci();
  zaklad::Vysledek<void> konec =
      b.popis ? b.kanal.send(prenos::ZabalDokonceni({b.popis->Id, zmenen, b.pozice, b.otisk.hodnota()}))
              : b.kanal.send(prenos::ZabalKonec());
  if (!konec) return zavreny(b.kanal, b.log) ? zaklad::ok() : b.selhani(konec.error().text());
  // The technician's upload keeps its record until the machine's answer says the file is saved: a
  // channel lost before that leaves both ends able to go on (or to hear that it is saved).
  if (b.popis && b.popis->NaStroji) b.smazZapis();
  b.log("soubory: {} odesláno, {} B", b.q, b.pozice);
  return zaklad::ok();
}

}  // namespace

zaklad::Vysledek<void> posliSoubor(const std::shared_ptr<webrtc::DataChannel>& kanal, const std::string& slozka,
                                   const std::string& jmeno, RizeniPrenosu& rizeni, PrubehOdeslani prubeh,
                                   std::optional<OdchoziPrenos> popis, const VolbyOdeslani& volby) {
  zaklad::Log& log = volby.log ? *volby.log : zaklad::chyby();
  const auto k = rizeni.zacni();
  struct Dobeh {
    RizeniPrenosu& r;
    RizeniPrenosu::Klic k;
    ~Dobeh() { r.dobehl(k); }
  } dobeh{rizeni, k};
  const std::string q = zaklad::uvozovky(jmeno);

  if (!soubory::BezpecneJmeno(jmeno)) { return posliSelhani(*kanal, "jméno " + q + " se nedá použít", log); }
  const std::string cesta = soubory::Krok(slozka, jmeno);
  auto zdroj = otevriZdroj(cesta, volby.uzivatel);
  if (!zdroj) {
    return posliSelhani(*kanal, jeSlozka(zdroj.error()) ? "složky se zatím přenášet nedají" : zdroj.error().text(),
                        log);
  }
  Beh b{.kanal = *kanal,
        .rizeni = rizeni,
        .k = k,
        .popis = popis,
        .prubeh = prubeh,
        .trva = volby.trva,
        .poKonci = volby.poKonci,
        .konecVzdy = volby.konecVzdy,
        .log = log,
        .hodiny = volby.hodiny ? *volby.hodiny : zaklad::skutecneHodiny(),
        .q = q,
        .cesta = cesta,
        .zdroj = *zdroj};
  b.ohlaseno = popis && popis->Obnova ? popis->Velikost : static_cast<std::uint64_t>(zdroj->st.st_size);
  if (auto r = zacniBeh(b, slozka, jmeno)) return std::move(*r);
  bool naKonci = false, zmenen = false;
  if (auto r = posliKusy(b, naKonci)) return std::move(*r);
  // A stop that came with the last chunk ends it as stopped, whatever the source did meanwhile.
  if (const auto d = rizeni.duvod(k); d != DuvodZadny && !b.konecPujde()) return b.zastaveno(d);
  if (auto r = overZdroj(b, naKonci, zmenen)) return std::move(*r);
  return dokonciBeh(b, zmenen);
}

}  // namespace prikazy
