#include "prikazy/soubory/prijem.hpp"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

#include <utility>

#include <fmt/format.h>

#include "prikazy/soubory/sluzba_souboru.hpp"
#include "zaklad/soubor.hpp"
#include "zaklad/text.hpp"

namespace prikazy {

namespace {

constexpr std::uint64_t UkladatPo = 4 * 1024 * 1024;  // bytes between two saves of a record
constexpr std::size_t NejviceOpustenych = 1024;       // ids whose late chunks are dropped silently

const std::string DataPryc = "rozepsaná data už nejsou, stáhni soubor znovu";

}  // namespace

// ---- relaceSouboru ----

void relaceSouboru::nastavSchopnosti(std::uint8_t verze, std::uint32_t maska) {
  std::lock_guard l(zamek_);
  verze_ = verze;
  maska_ = maska;
}

bool relaceSouboru::umiObnovu() {
  std::lock_guard l(zamek_);
  return verze_ >= 2 && (maska_ & prenos::BitObnovy) != 0;
}

void relaceSouboru::nastavCil(std::string slozka, std::string jmeno) {
  std::lock_guard l(zamek_);
  cil_ = std::move(slozka);
  jmeno_ = std::move(jmeno);
}

std::string relaceSouboru::vezmiCilPro(const std::string& jmeno) {
  std::lock_guard l(zamek_);
  if (cil_.empty() || jmeno_ != jmeno) return {};
  jmeno_.clear();
  return std::exchange(cil_, {});
}

std::optional<std::string> relaceSouboru::cekajici() {
  std::lock_guard l(zamek_);
  if (cil_.empty()) return std::nullopt;
  return jmeno_;
}

zaklad::Vysledek<std::string> kamUlozit(const std::string& slozka) {
  if (slozka.empty()) return zaklad::selhani("není řečeno, kam soubor uložit");
  struct stat st {};
  if (::stat(slozka.c_str(), &st) != 0) return zaklad::selhani(soubory::chybaSystemu(slozka, errno));
  if (!S_ISDIR(st.st_mode)) return zaklad::selhani("cesta nevede na adresář");
  return std::filesystem::path(slozka).lexically_normal().string();
}

// ---- prijemSouboru ----

struct prijemSouboru::Prijem {
  std::optional<soubory::Zapis> zapis;
  DrzeniCasti drzeni;  // tells other processes' cleanup that this part file is alive
  bool v2 = false;
  ZapisPrenosu stav;  // the record; an empty Id: not saved
  std::uint64_t ulozeno = 0;
  CisloPrenosu cislo = 0;  // what this side asked for: its number and whether it replaces a file
  bool prepsat = false;
};

prijemSouboru::prijemSouboru(bool naStroji, PosliSoubory posli, relaceSouboru* relace, zaklad::Log& log,
                             zaklad::Hodiny& hodiny)
    : naStroji_(naStroji), posli_(std::move(posli)), relace_(relace), log_(log), hodiny_(hodiny) {}

prijemSouboru::~prijemSouboru() = default;

template <class F>
auto prijemSouboru::jakoUzivatel(F&& f) -> decltype(f()) {
  return sPravy(relace_ && relace_->uzivatel() ? &*relace_->uzivatel() : nullptr, std::forward<F>(f));
}

void prijemSouboru::posli(const zaklad::Bajty& zprava) {
  if (auto r = posli_(zprava); !r) log_("soubory: odpověď se neodeslala: {}", r.error().text());
}

void prijemSouboru::OcekavejStazeni(std::string jmeno, std::string slozka, std::optional<prenos::IdPrenosu> id,
                                    CisloPrenosu cislo, bool prepsat) {
  std::lock_guard l(zamek_);
  ocekavane_.push_back({std::move(jmeno), std::move(slozka), id, cislo, prepsat});
}

bool prijemSouboru::zapomenOcekavane() {
  std::lock_guard l(zamek_);
  return !std::exchange(ocekavane_, {}).empty();
}

std::optional<prijemSouboru::Zapomenute> prijemSouboru::zapomenPrvniOcekavane() {
  std::lock_guard l(zamek_);
  return zapomenPrvni(false);
}

std::optional<prijemSouboru::Zapomenute> prijemSouboru::zapomenVzdane() {
  std::lock_guard l(zamek_);
  return zapomenPrvni(true);
}

std::optional<prijemSouboru::Zapomenute> prijemSouboru::zapomenPrvni(bool jenVzdane) {
  if (ocekavane_.empty() || (jenVzdane && !ocekavane_.front().vzdano)) return std::nullopt;
  const auto& o = ocekavane_.front();
  Zapomenute z{{o.jmeno, o.cislo}, o.id};
  ocekavane_.erase(ocekavane_.begin());
  return z;
}

void prijemSouboru::vzdejOcekavane() {
  std::lock_guard l(zamek_);
  for (auto& o : ocekavane_) o.vzdano = true;
}

std::vector<prijemSouboru::Ocekavane>::iterator prijemSouboru::ocekavany(std::vector<Ocekavane>::iterator o) {
  if (o == ocekavane_.end() || !o->vzdano) return o;
  ocekavane_.erase(o);
  return ocekavane_.end();
}

zaklad::Vysledek<void> prijemSouboru::pripravPrijem(const std::string& cil, const std::string& jmeno,
                                                    std::uint64_t velikost) {
  if (relace_ && relace_->umiObnovu()) {
    relace_->nastavCil(cil, jmeno);
    std::lock_guard l(zamek_);
    odmitnuteUlozeni_.reset();
    pozastavitPriZacatku_.reset();
    return zaklad::ok();
  }
  std::lock_guard l(zamek_);
  odmitnuteUlozeni_.reset();
  pozastavitPriZacatku_.reset();
  auto u = zacniV1(cil, jmeno, velikost);
  if (u.druh == UdalostPrijmu::Selhalo) return zaklad::selhani(u.text);
  return zaklad::ok();
}

std::optional<UdalostPrijmu> prijemSouboru::prijmi(const prenos::Manifest& m) {
  if (m.Obnova && naStroji_) return std::nullopt;
  std::lock_guard l(zamek_);
  return zahajV2(m);
}

UdalostPrijmu prijemSouboru::prijmi(const prenos::KusV2& k) {
  std::lock_guard l(zamek_);
  return kusV2(k);
}

UdalostPrijmu prijemSouboru::prijmi(const prenos::Dokonceni& d) {
  std::lock_guard l(zamek_);
  return hotove(dokonciV2(d));
}

void prijemSouboru::odmitnutoUlozeni(std::string jmeno) {
  std::lock_guard l(zamek_);
  odmitnuteUlozeni_ = std::move(jmeno);
}

bool prijemSouboru::odmitnuteZahaj(const std::string& jmeno, const Klic& klic) {
  // "FU"/"FO" carry at most 255 bytes of the name.
  if (!naStroji_ || !odmitnuteUlozeni_ || std::string_view(jmeno).substr(0, 255) != *odmitnuteUlozeni_) return false;
  odmitnuteUlozeni_.reset();
  opust(klic);
  log_("soubory: {} — začátek odmítnutého nahrávání, zahazuji", zaklad::uvozovky(jmeno));
  return true;
}

bool prijemSouboru::zahodOdmitnute(const std::string& jmeno) {
  std::lock_guard l(zamek_);
  return odmitnuteZahaj(jmeno, Klic{});
}

bool prijemSouboru::konecZastavenehoV1() {
  std::lock_guard l(zamek_);
  if (naStroji_ || prijmy_.contains(Klic{})) return false;
  const auto d = std::exchange(dohraV1_, std::nullopt);
  if (!d || d->doslo < d->ohlaseno) return false;
  log_("soubory: konec zastaveného stahování, zahazuji");
  return true;
}

std::optional<UdalostPrijmu> prijemSouboru::prijmi(const prenos::Zacatek& z) {
  if (naStroji_) return std::nullopt;  // the machine took name and size from "FU"/"FO"
  std::lock_guard l(zamek_);
  auto o = ocekavany(
      std::find_if(ocekavane_.begin(), ocekavane_.end(), [&](auto& o) { return !o.id && o.jmeno == z.Jmeno; }));
  if (o == ocekavane_.end()) {
    opust(Klic{});  // its chunks and end are dropped without a word
    // Nobody's: an end after it does not count as its own, or a machine pushing starts without an
    // end would take the next refusal from the download it belongs to. Whatever came before it
    // ended before it.
    dohraV1_.reset();
    return nevyzadany(z.Jmeno);
  }
  const Ocekavane cil = *o;
  ocekavane_.erase(o);
  return zacniV1(cil.slozka, cil.jmeno, z.Velikost, &cil);
}

UdalostPrijmu prijemSouboru::prijmi(const prenos::Kus& k) {
  std::lock_guard l(zamek_);
  return kusV1(k.Data);
}

UdalostPrijmu prijemSouboru::prijmi(const prenos::Konec&) {
  std::lock_guard l(zamek_);
  return hotove(dokonciV1());
}

UdalostPrijmu prijemSouboru::hotove(UdalostPrijmu u) {
  if (u.druh == UdalostPrijmu::Hotovo && u.cislo != 0) hotove_ = u.cislo;
  return u;
}

bool prijemSouboru::dokoncil(CisloPrenosu cislo) {
  std::lock_guard l(zamek_);
  return cislo != 0 && hotove_ == cislo;
}

UdalostPrijmu prijemSouboru::prijmi(const prenos::Selhani& s) {
  log_("soubory: protistrana hlásí potíž: {}", zaklad::bezRidicich(s.Text));
  zahodSeZapisy();
  UdalostPrijmu u;
  u.druh = UdalostPrijmu::Selhalo;
  u.text = s.Text;
  return u;
}

// A start is refused: the sender is stopped (the machine explains with "FX", the technician's side
// stops the download with "FY" 1) and nothing is written.
UdalostPrijmu prijemSouboru::odmitni(const std::string& jmeno, const std::string& text, bool dataPryc) {
  log_("soubory: {} nejde uložit: {}", zaklad::uvozovky(jmeno), zaklad::bezRidicich(text));
  if (naStroji_) {
    posli(prenos::ZabalSelhani(dataPryc ? "rozepsaná data na stroji už nejsou, pošli soubor znovu" : text));
  } else {
    posli(prenos::ZabalRizeni(prenos::RizeniZrusit));
    posli(prenos::ZabalSelhani(text));
  }
  UdalostPrijmu u;
  u.druh = UdalostPrijmu::Selhalo;
  u.jmeno = jmeno;
  u.text = text;
  u.dataPryc = dataPryc;
  return u;
}

// A start nobody asked for (technician): refused for itself alone, as a chunk of no transfer is. Its
// chunks and end are dropped (the caller abandons its id) and nothing goes back: a stop ("FY") or a
// complaint ("FX") names no transfer and would end the one that runs. Logged once until one this
// side asked for starts, so a flood of them fills no log. The event carries no number: it is
// nobody's transfer.
UdalostPrijmu prijemSouboru::nevyzadany(const std::string& jmeno) {
  if (std::exchange(nevyzadaneOdmitnuto_, true)) return {};
  const std::string text = fmt::format("o soubor {} nikdo nežádal", zaklad::uvozovky(jmeno));
  log_("soubory: {} nejde uložit: {}", zaklad::uvozovky(jmeno), zaklad::bezRidicich(text));
  return UdalostPrijmu{.druh = UdalostPrijmu::Selhalo, .jmeno = jmeno, .text = text};
}

void prijemSouboru::opust(const Klic& klic) {
  if (!opustene_.insert(klic).second) return;
  poradiOpustenych_.push_back(klic);
  if (poradiOpustenych_.size() > NejviceOpustenych) {
    opustene_.erase(poradiOpustenych_.front());
    poradiOpustenych_.pop_front();
  }
}

UdalostPrijmu prijemSouboru::zahajV2(const prenos::Manifest& m) {
  const Klic klic = m.Id;
  opustene_.erase(klic);
  if (m.Offset == 0 && odmitnuteZahaj(m.Jmeno, klic)) return {};
  if (zrusene_.contains(m.Id)) {
    opust(klic);
    if (naStroji_) return odmitni(m.Jmeno, "přenos byl zrušen");
    // The technician cancelled it and stopped its sender then. Nothing goes back: a stop ("FY")
    // names no transfer and would stop whatever the machine sends now.
    log_("soubory: {} — zahájení zrušeného přenosu, zahazuji", zaklad::uvozovky(m.Jmeno));
    return UdalostPrijmu{.druh = UdalostPrijmu::Selhalo, .jmeno = m.Jmeno, .text = "přenos byl zrušen"};
  }
  if (naStroji_ && !SmiSoubory()) {
    opust(klic);
    return odmitni(m.Jmeno, "zákazník přenos souborů vypnul");
  }
  // Where it goes is this side's choice: what it asked for (technician) or accepted (machine).
  std::string kam, jmeno;
  Ocekavane zadane;
  if (!naStroji_) {
    auto o = std::find_if(ocekavane_.begin(), ocekavane_.end(), [&](auto& o) { return o.id == m.Id; });
    if (o == ocekavane_.end() && m.Offset == 0) {
      o = std::find_if(ocekavane_.begin(), ocekavane_.end(), [&](auto& o) { return !o.id && o.jmeno == m.Jmeno; });
    }
    o = ocekavany(o);
    if (o == ocekavane_.end()) {
      opust(klic);
      return nevyzadany(m.Jmeno);
    }
    kam = o->slozka;
    jmeno = o->jmeno;
    zadane = *o;
    ocekavane_.erase(o);
  } else if (m.Offset == 0) {
    // A continued upload that starts again from byte 0 (what was kept could not be used) goes where
    // it went before: this side's record of it names the folder. Otherwise the folder accepted for
    // it with "FU"/"FO".
    if (auto zaznam = NactiZapisPrenosu(naStroji_, m.Id); zaznam && zaznam->Prijemce && patriTetoRelaci(*zaznam)) {
      kam = zaznam->Kam;
    } else if (relace_) {
      kam = relace_->vezmiCilPro(m.Jmeno);
    }
    if (kam.empty()) {
      opust(klic);
      return odmitni(m.Jmeno, fmt::format("soubor {} nebyl ohlášen", zaklad::uvozovky(m.Jmeno)));
    }
    jmeno = m.Jmeno;
  }

  UdalostPrijmu u;
  u.jmeno = m.Jmeno;
  u.cislo = zadane.cislo;
  const auto odmitniZadane = [&](const std::string& jmeno, const std::string& text, bool dataPryc = false) {
    auto v = odmitni(jmeno, text, dataPryc);
    v.cislo = zadane.cislo;
    return v;
  };
  if (m.Offset != 0) {
    auto zaznam = NactiZapisPrenosu(naStroji_, m.Id);
    std::string chyba;
    if (!zaznam) chyba = DataPryc;
    else if (!zaznam->Prijemce) chyba = "zápis přenosu je z druhé strany";
    else if (naStroji_ && !patriTetoRelaci(*zaznam)) chyba = "přenos patří jiné relaci";
    if (!chyba.empty()) {
      opust(klic);
      return odmitniZadane(m.Jmeno, chyba, !zaznam);
    }
    u.jmeno = zaznam->Jmeno;
    if (auto r = navazV2(m, *zaznam); !r) {
      log_("soubory: {} — navázání selhalo: {}", zaklad::uvozovky(zaznam->Jmeno),
           zaklad::bezRidicich(r.error().text()));
      if (auto p = prijmy_.find(klic); p != prijmy_.end()) {
        zahodJeden(*p->second);
        prijmy_.erase(p);
      }
      SmazZapisPrenosu(naStroji_, m.Id, log_);
      if (!zaznam->Docasny.empty()) {
        (void)jakoUzivatel(
            [&] { return soubory::Smaz(zaznam->Kam, std::filesystem::path(zaznam->Docasny).filename().string()); });
      }
      opust(klic);
      return odmitniZadane(zaznam->Jmeno, DataPryc, true);
    }
  } else {
    zahodPredchozi(m.Id);
    if (auto r = zacniV2(kam, jmeno, m, zadane.prepsat); !r) {
      opust(klic);
      return odmitniZadane(m.Jmeno, r.error().text());
    }
  }
  auto& p = *prijmy_.at(klic);
  p.cislo = zadane.cislo;
  p.prepsat = zadane.prepsat;
  if (naStroji_) log_("soubory: technik posílá {}, {} B, od {}", zaklad::uvozovky(m.Jmeno), m.Velikost, m.Offset);
  if (naStroji_ && m.Offset == 0 && pozastavitPriZacatku_ == m.Jmeno) {
    // Its pause came before it: it stays as it began, resumable on both ends.
    pozastavitPriZacatku_.reset();
    opust(klic);
    const bool obnovitelny = !p.stav.Id.empty();
    if (obnovitelny) ponech(p);
    else zahodJeden(p);
    prijmy_.erase(klic);
    log_("soubory: {} — technik ho pozastavil dřív, než začal: {}", zaklad::uvozovky(m.Jmeno),
         obnovitelny ? "pozastaveno — dá se pokračovat" : "zastaveno");
    return {};
  }
  u.druh = UdalostPrijmu::Zahajeno;
  u.zapsano = p.zapis->Zapsano();
  u.velikost = p.zapis->Velikost();
  u.offset = m.Offset;
  return u;
}

// A transfer that starts again from byte 0 under its id: the part its record names is of no use any
// more, so it does not wait for the cleanup; nor does the record, should the new start fail.
void prijemSouboru::zahodPredchozi(const prenos::IdPrenosu& id) {
  auto z = NactiZapisPrenosu(naStroji_, id);
  if (!z || !z->Prijemce || prijmy_.contains(id)) return;
  if (naStroji_ && !patriTetoRelaci(*z)) return;
  if (!z->Docasny.empty()) {
    (void)jakoUzivatel([&] { return soubory::Smaz(z->Kam, std::filesystem::path(z->Docasny).filename().string()); });
  }
  SmazZapisPrenosu(naStroji_, id, log_);
}

zaklad::Vysledek<void> prijemSouboru::zacniV2(const std::string& kam, const std::string& jmeno,
                                              const prenos::Manifest& m, bool prepsat) {
  if (auto p = prijmy_.find(m.Id); p != prijmy_.end()) {  // the same transfer from the beginning
    zahodJeden(*p->second);
    prijmy_.erase(p);
  }
  auto z = jakoUzivatel([&] { return soubory::Zapis::ZaloziZapisSOtiskem(kam, jmeno, m.Velikost); });
  if (!z) return zaklad::selhani(z.error());
  auto p = std::make_unique<Prijem>();
  p->drzeni = DrzeniCasti(z->Docasny());
  bloudiciOdmitnut_ = false;
  nevyzadaneOdmitnuto_ = false;
  p->v2 = true;
  p->stav.Id = TextId(m.Id);
  p->stav.Smer = m.Smer;
  p->stav.Prijemce = true;
  p->stav.Stroj = naStroji_ ? 0 : strojRelace();
  p->stav.Organizace = naStroji_ ? FirmaRelace() : std::string();
  // A resume goes on under the recorded name: the free one, or the one to overwrite.
  p->stav.Jmeno = prepsat ? jmeno : z->Jmeno();
  p->stav.Prepsat = prepsat;
  p->stav.Kam = kam;
  p->stav.Docasny = z->Docasny();
  p->stav.Velikost = m.Velikost;
  p->stav.Zmeneno = m.Zmeneno;
  p->stav.Algoritmus = m.Algoritmus;
  p->stav.Blok = m.Blok;
  p->zapis = std::move(*z);
  if (auto r = ulozStav(*p); !r) {
    log_("soubory: stav přenosu se neuložil (nepůjde navázat): {}", r.error().text());
    p->stav.Id.clear();
  }
  prijmy_[m.Id] = std::move(p);
  return zaklad::ok();
}

zaklad::Vysledek<void> prijemSouboru::navazV2(const prenos::Manifest& m, ZapisPrenosu zaznam) {
  if (auto p = prijmy_.find(m.Id); p != prijmy_.end()) {
    // Its own part file only closes (the data stay for the continuation).
    if (p->second->zapis && p->second->zapis->Docasny() != zaznam.Docasny) zahodJeden(*p->second);
    prijmy_.erase(p);
  }
  if (!IdZTextu(zaznam.Id)) return zaklad::selhani("zápis přenosu má poškozené id");
  auto z = jakoUzivatel(
      [&] { return soubory::Zapis::NavazZapis(zaznam.Kam, zaznam.Jmeno, zaznam.Docasny, zaznam.Velikost, m.Offset); });
  if (!z) return zaklad::selhani(z.error());
  auto p = std::make_unique<Prijem>();
  p->drzeni = DrzeniCasti(z->Docasny());
  bloudiciOdmitnut_ = false;
  nevyzadaneOdmitnuto_ = false;
  p->v2 = true;
  p->ulozeno = m.Offset;
  p->stav = std::move(zaznam);
  p->zapis = std::move(*z);
  // The data are good: a record that cannot be saved now only leaves its earlier point to go on
  // from (it names a prefix the part still holds), as with a chunk's save.
  if (auto r = ulozStav(*p); !r) log_("soubory: stav přenosu se neuložil: {}", r.error().text());
  prijmy_[m.Id] = std::move(p);
  return zaklad::ok();
}

// A transfer failed on this side (what came cannot be written or placed): it ends on both ends and
// neither keeps anything, as the sender cancels on this side's word. What came goes with its record
// (a part that could not be written further only holds the disk), the sender is stopped once and its
// further chunks are dropped: the machine explains with "FX", the technician's side cancels the
// download ("FY" 1).
UdalostPrijmu prijemSouboru::selhal(const Klic& klic, const std::string& text) {
  log_("soubory: příjem selhal: {}", zaklad::bezRidicich(text));
  opust(klic);
  CisloPrenosu cislo = 0;
  if (auto it = prijmy_.find(klic); it != prijmy_.end()) {
    auto& p = *it->second;
    cislo = p.cislo;
    if (klic && p.v2) SmazZapisPrenosu(naStroji_, *klic, log_);
    if (klic && !naStroji_) zrusene_.insert(*klic);
    zahodJeden(p);
    prijmy_.erase(it);
  }
  posli(naStroji_ ? prenos::ZabalSelhani(text) : prenos::ZabalRizeni(prenos::RizeniZrusit));
  UdalostPrijmu u;
  u.druh = UdalostPrijmu::Selhalo;
  u.text = text;
  u.cislo = cislo;
  return u;
}

// A chunk of no transfer this side knows while another one is received: only logged. A stop would
// stop the running one (neither "FX" nor "FY" carries an id), and the event names no transfer.
UdalostPrijmu prijemSouboru::cizi() {
  log_("soubory: příjem selhal: kus patří jinému přenosu");
  return UdalostPrijmu{.druh = UdalostPrijmu::Selhalo, .text = "kus patří jinému přenosu"};
}

UdalostPrijmu prijemSouboru::kusV2(const prenos::KusV2& k) {
  const Klic klic = k.Id;
  auto it = prijmy_.find(klic);
  if (it == prijmy_.end()) {
    if (opustene_.contains(klic) || std::exchange(bloudiciOdmitnut_, true)) return {};
    // The technician's stop would name no transfer: the machine would end the one it is starting.
    if (!prijmy_.empty() || !naStroji_) return cizi();
    return selhal(klic, "kus dat bez ohlášeného souboru");
  }
  auto& p = *it->second;
  if (auto r = p.zapis->KusNaOffsetu(k.Offset, k.Data); !r) return selhal(klic, r.error().text());
  if (p.zapis->Zapsano() - p.ulozeno >= UkladatPo) {
    p.ulozeno = p.zapis->Zapsano();
    // The data are good: an unsaved record only leaves an earlier point to go on from.
    if (auto r = ulozStav(p); !r) log_("soubory: stav přenosu se neuložil: {}", r.error().text());
  }
  return UdalostPrijmu{.druh = UdalostPrijmu::Kus,
                       .jmeno = p.zapis->Jmeno(),
                       .zapsano = p.zapis->Zapsano(),
                       .velikost = p.zapis->Velikost(),
                       .cislo = p.cislo};
}

UdalostPrijmu prijemSouboru::dokonciV2(const prenos::Dokonceni& d) {
  const Klic klic = d.Id;
  auto it = prijmy_.find(klic);
  if (it == prijmy_.end()) {
    if (opustene_.contains(klic) || std::exchange(bloudiciOdmitnut_, true)) return {};
    const std::string text = prijmy_.empty() ? "konec přenosu bez ohlášeného souboru" : "konec patří jinému přenosu";
    log_("soubory: příjem selhal: {}", text);
    if (naStroji_ && prijmy_.empty()) posli(prenos::ZabalSelhani(text));
    return UdalostPrijmu{.druh = UdalostPrijmu::Selhalo, .text = text};
  }
  auto p = std::move(it->second);
  prijmy_.erase(it);
  opust(klic);
  std::string chyba;
  if (d.Odeslano != p->zapis->Zapsano()) chyba = fmt::format("došlo {} z {} bajtů", p->zapis->Zapsano(), d.Odeslano);
  else if (!p->zapis->SediOtisk(d.Otisk)) chyba = "otisk souboru nesedí — přeneste ho prosím znovu";
  if (!chyba.empty()) zahodJeden(*p);
  SmazZapisPrenosu(naStroji_, d.Id, log_);
  soubory::Dokonceno hotovo;
  if (chyba.empty()) {
    auto r = jakoUzivatel([&] { return dokonci(*p); });
    if (r) hotovo = *r;
    else chyba = r.error().text();
  }
  if (!chyba.empty()) {
    log_("soubory: příjem selhal: {}", zaklad::bezRidicich(chyba));
    if (naStroji_) posli(prenos::ZabalSelhani(chyba));
    return UdalostPrijmu{.druh = UdalostPrijmu::Selhalo, .jmeno = p->stav.Jmeno, .text = chyba, .cislo = p->cislo};
  }
  if (naStroji_) {
    if (d.ZdrojSeZmenil) log_("soubory: {} se během přenosu měnil", zaklad::uvozovky(hotovo.jmeno));
    log_("soubory: uloženo jako {}", zaklad::uvozovky(hotovo.jmeno));
    ulozUlozeny(*p, hotovo.jmeno, d);
    posli(prenos::ZabalDokonceni(d));
  }
  return UdalostPrijmu{.druh = UdalostPrijmu::Hotovo,
                       .jmeno = hotovo.jmeno,
                       .zapsano = d.Odeslano,
                       .velikost = d.Odeslano,
                       .zmenen = d.ZdrojSeZmenil,
                       .cislo = p->cislo};
}

UdalostPrijmu prijemSouboru::zacniV1(const std::string& kam, const std::string& jmeno, std::uint64_t velikost,
                                     const Ocekavane* o) {
  const CisloPrenosu cislo = o ? o->cislo : 0;
  const Klic klic;
  if (auto p = prijmy_.find(klic); p != prijmy_.end()) {
    zahodJeden(*p->second);
    prijmy_.erase(p);
  }
  opustene_.erase(klic);
  dohraV1_.reset();  // what came of the one before came before this start
  auto z = jakoUzivatel([&] { return soubory::Zapis::ZaloziZapis(kam, jmeno, velikost); });
  if (!z) {
    opust(klic);
    if (naStroji_) return UdalostPrijmu{.druh = UdalostPrijmu::Selhalo, .jmeno = jmeno, .text = z.error().text()};
    dohraV1_ = DohraV1{0, velikost};
    auto u = odmitni(jmeno, z.error().text());
    u.cislo = cislo;
    return u;
  }
  auto p = std::make_unique<Prijem>();
  p->drzeni = DrzeniCasti(z->Docasny());
  bloudiciOdmitnut_ = false;
  nevyzadaneOdmitnuto_ = false;
  p->zapis = std::move(*z);
  p->cislo = cislo;
  p->prepsat = o && o->prepsat;
  prijmy_[klic] = std::move(p);
  return UdalostPrijmu{.druh = UdalostPrijmu::Zahajeno, .jmeno = jmeno, .velikost = velikost, .cislo = cislo};
}

UdalostPrijmu prijemSouboru::kusV1(zaklad::Pohled data) {
  const Klic klic;
  auto it = prijmy_.find(klic);
  if (it == prijmy_.end()) {
    if (opustene_.contains(klic)) {
      if (dohraV1_) dohraV1_->doslo += data.size();
      return {};
    }
    if (!prijmy_.empty() || !naStroji_) {
      opust(klic);  // the rest of them are dropped without a word
      return cizi();
    }
    return selhal(klic, "kus dat bez ohlášeného souboru");
  }
  auto& z = *it->second->zapis;
  if (auto r = z.Kus(data); !r) {
    if (!naStroji_) dohraV1_ = DohraV1{z.Zapsano() + data.size(), z.Velikost()};
    return selhal(klic, r.error().text());
  }
  return UdalostPrijmu{.druh = UdalostPrijmu::Kus,
                       .jmeno = z.Jmeno(),
                       .zapsano = z.Zapsano(),
                       .velikost = z.Velikost(),
                       .cislo = it->second->cislo};
}

UdalostPrijmu prijemSouboru::dokonciV1() {
  const Klic klic;
  auto it = prijmy_.find(klic);
  if (it == prijmy_.end()) {
    if (opustene_.contains(klic)) return {};
    log_("soubory: příjem selhal: konec přenosu bez ohlášeného souboru");
    if (naStroji_) posli(prenos::ZabalSelhani("konec přenosu bez ohlášeného souboru"));
    return UdalostPrijmu{.druh = UdalostPrijmu::Selhalo, .text = "konec přenosu bez ohlášeného souboru"};
  }
  auto p = std::move(it->second);
  prijmy_.erase(it);
  opust(klic);
  // A file shorter than announced is not the file: it never takes the final name.
  zaklad::Vysledek<soubory::Dokonceno> r =
      zaklad::selhani(fmt::format("došlo {} z {} bajtů", p->zapis->Zapsano(), p->zapis->Velikost()));
  if (p->zapis->Zapsano() < p->zapis->Velikost()) zahodJeden(*p);
  else r = jakoUzivatel([&] { return dokonci(*p); });
  if (!r) {
    log_("soubory: příjem selhal: {}", zaklad::bezRidicich(r.error().text()));
    if (naStroji_) posli(prenos::ZabalSelhani(r.error().text()));
    return UdalostPrijmu{.druh = UdalostPrijmu::Selhalo,
                         .jmeno = p->zapis ? p->zapis->Jmeno() : std::string(),
                         .text = r.error().text(),
                         .cislo = p->cislo};
  }
  if (naStroji_) {
    log_("soubory: uloženo jako {}", zaklad::uvozovky(r->jmeno));
    posli(prenos::ZabalKonec());
  }
  return UdalostPrijmu{.druh = UdalostPrijmu::Hotovo, .jmeno = r->jmeno, .cislo = p->cislo};
}

// The file moves to its final name; when the technician chose to replace one of that name, in a
// single rename over it (the old file stays whole until then).
zaklad::Vysledek<soubory::Dokonceno> prijemSouboru::dokonci(Prijem& p) {
  return p.prepsat ? p.zapis->DokonciNahrazenim() : p.zapis->Dokonci();
}

// The machine remembers the upload it saved (ZapisPrenosu::Ulozeno) before it answers "FI": the
// answer may be lost with the channel, and a technician who continues the upload then hears it
// again. A record that cannot be written only leaves that technician without the answer ("FJ" 4).
void prijemSouboru::ulozUlozeny(const Prijem& p, const std::string& jmeno, const prenos::Dokonceni& d) {
  if (p.stav.Id.empty()) return;
  ZapisPrenosu z = p.stav;
  z.Jmeno = jmeno;
  z.Docasny.clear();
  z.Zapsano = d.Odeslano;
  z.Ulozeno = true;
  z.Otisk = TextOtisku(d.Otisk);
  if (auto r = UlozZapisPrenosu(naStroji_, z, hodiny_); !r) {
    log_("soubory: zápis o uloženém {} se neuložil: {}", zaklad::uvozovky(jmeno), r.error().text());
  }
}

zaklad::Vysledek<void> prijemSouboru::ulozStav(Prijem& p) {
  if (!p.zapis || p.stav.Id.empty()) return zaklad::ok();
  p.stav.Zapsano = p.zapis->Zapsano();
  return UlozZapisPrenosu(naStroji_, p.stav, hodiny_);
}

void prijemSouboru::ponech(Prijem& p) {
  if (p.zapis) p.zapis->Ponech();
  p.zapis.reset();
  p.drzeni = {};
}

void prijemSouboru::zahodJeden(Prijem& p) {
  if (p.zapis) {
    (void)jakoUzivatel([&] {
      p.zapis->Zahod();
      return zaklad::Vysledek<void>{};
    });
  }
  p.zapis.reset();
  p.drzeni = {};
}

std::string prijemSouboru::naloz(std::uint8_t kod) {
  std::lock_guard l(zamek_);
  std::string text = kod == prenos::RizeniPozastavit ? "zastaveno" : "zrušeno — rozepsaný soubor smazán";
  // Machine: an accepted upload whose start is still on its way (the technician's sender sends it
  // also after a pause): the stop is that upload's. A pause takes hold as it starts, a cancel drops
  // its start without a word (the technician heard of its end already).
  if (const auto jmeno = naStroji_ && relace_ ? relace_->cekajici() : std::nullopt) {
    if (kod == prenos::RizeniPozastavit) {
      pozastavitPriZacatku_ = *jmeno;
      text = "pozastaví se, jakmile začne";
    } else {
      relace_->nastavCil({});
      odmitnuteUlozeni_ = *jmeno;
      pozastavitPriZacatku_.reset();
    }
  }
  bool prvni = true;
  for (auto& [klic, p] : prijmy_) {
    opust(klic);
    if (!klic && !naStroji_ && p->zapis) dohraV1_ = DohraV1{p->zapis->Zapsano(), p->zapis->Velikost()};
    if (kod != prenos::RizeniPozastavit) {
      if (klic) {
        SmazZapisPrenosu(naStroji_, *klic, log_);
        zrusene_.insert(*klic);
      }
      zahodJeden(*p);
      continue;
    }
    bool obnovitelny = p->v2 && !p->stav.Id.empty();
    if (obnovitelny) {
      if (auto r = ulozStav(*p); !r) log_("soubory: stav přenosu se neuložil: {}", r.error().text());
    }
    const std::string docasny = p->zapis ? p->zapis->Docasny() : std::string();
    ponech(*p);
    if (prvni) {
      text = obnovitelny       ? "pozastaveno — dá se pokračovat"
             : docasny.empty() ? "zastaveno"
                               : "zastaveno — rozepsaná data zůstala v " + docasny;
    }
    prvni = false;
  }
  prijmy_.clear();
  return text;
}

void prijemSouboru::prerus() {
  std::lock_guard l(zamek_);
  dohraV1_.reset();  // nothing more of this channel comes
  for (auto& [klic, p] : prijmy_) {
    opust(klic);
    if (p->v2 && !p->stav.Id.empty()) {
      if (auto r = ulozStav(*p); !r) log_("soubory: stav přenosu se neuložil: {}", r.error().text());
      ponech(*p);
    } else {
      zahodJeden(*p);
    }
  }
  prijmy_.clear();
}

void prijemSouboru::zahodSeZapisy() {
  std::lock_guard l(zamek_);
  // Machine: an upload accepted and not started yet will not start either.
  if (relace_) relace_->nastavCil({});
  pozastavitPriZacatku_.reset();
  dohraV1_.reset();  // the sender gave up: nothing more of it comes
  for (auto& [klic, p] : prijmy_) {
    opust(klic);
    if (klic && p->v2) SmazZapisPrenosu(naStroji_, *klic, log_);
    zahodJeden(*p);
  }
  prijmy_.clear();
}

bool prijemSouboru::bezi() {
  std::lock_guard l(zamek_);
  return !prijmy_.empty();
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> prijemSouboru::stavV1() {
  std::lock_guard l(zamek_);
  auto it = prijmy_.find(Klic{});
  if (it == prijmy_.end() || !it->second->zapis) return std::nullopt;
  return std::pair(it->second->zapis->Zapsano(), it->second->zapis->Velikost());
}

std::vector<std::string> prijemSouboru::beziciId() {
  std::lock_guard l(zamek_);
  std::vector<std::string> v;
  for (auto& [klic, p] : prijmy_) {
    if (klic) v.push_back(TextId(*klic));
  }
  return v;
}

std::optional<prenos::IdPrenosu> prijemSouboru::idCisla(CisloPrenosu cislo) {
  std::lock_guard l(zamek_);
  for (auto& [klic, p] : prijmy_) {
    if (klic && cislo != 0 && p->cislo == cislo) return *klic;
  }
  return std::nullopt;
}

}  // namespace prikazy
