/*
 * Turns the application's screen calls into messages for the installed window and passes its
 * questions straight to that window. Updates go through posli, which copies the current window
 * pointer and hands over a message owning its data; questions go through zeptej and fall back to a
 * zero value when no window is installed. Where one call posts several messages, their order
 * matters, because the window applies them as posted. Opening and closing the files view also runs
 * handlers registered in the shared Balik, and the loading screen keeps a background task until it
 * is ended.
 */
#include "okno/most/obrazovka.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <algorithm>

#include "okno/most/balik.hpp"
#include "okno/most/popisy.hpp"
#include "zaklad/casovac.hpp"
#include "zaklad/signal.hpp"

namespace okno {

namespace detail {

namespace {
// Guards only the pointer below. Callers take a shared copy and use the window after the lock is
// released, so a slow answer blocks nobody else and a window replaced meanwhile lives until its
// last caller is done.
std::mutex mOkna;
std::shared_ptr<NativniOkno> nativni;
}  // namespace

std::shared_ptr<NativniOkno> okno() {
  std::lock_guard z(mOkna);
  return nativni;
}

// The message is taken by value, so without a window it is destroyed here; an answer end it
// carries goes with it and wakes the task waiting for the answer.
bool posli(Zprava z) {
  auto o = okno();
  return o && o->posli(std::move(z));
}

}  // namespace detail

// A null pointer takes the window down: later updates are dropped, questions get their fallback,
// and PockejNaOtevreni notices that the pointer changed.
void NastavNativniOkno(std::shared_ptr<NativniOkno> o) {
  std::lock_guard z(detail::mOkna);
  detail::nativni = std::move(o);
}

namespace {

using detail::okno;
using detail::posli;

// A question for the window answered on this thread; `jinak` without a window.
template <class T, class F>
T zeptej(F dotaz, T jinak = T{}) {
  auto o = okno();
  return o ? dotaz(*o) : jinak;
}

}  // namespace

// Polls every 10 ms until the main window exists or `cekani` runs out on `hodiny`. With no window
// installed there is nothing to wait for, so the answer is true at once. A zero wait skips the
// loop and just asks once.
bool PockejNaOtevreni(zaklad::Trvani cekani, zaklad::Hodiny& hodiny) {
  auto o = okno();
  if (!o) return true;
  const zaklad::Okamzik konec = hodiny.ted() + cekani;
  while (hodiny.ted() < konec) {
    if (o->existuje()) return true;
    if (okno() != o) return false;  // the window was taken down without ever opening
    hodiny.spi(std::chrono::milliseconds(10), {});
  }
  // One last question after the deadline, for a window that opened during the final sleep.
  return o->existuje();
}

void Stav(const std::string& text) { posli(zpravy::Stav{text}); }
// Only this variant puts a sign before the text; the others send it unchanged. The window chooses
// the presentation by the kind, so a new variant needs the right DruhStavu, not a special wording.
void StavSelhani(const std::string& text) { posli(zpravy::Stav{"✗ " + text, DruhStavu::Selhani}); }
void StavVarovani(const std::string& text) { posli(zpravy::Stav{text, DruhStavu::Varovani}); }
void Upozorni(const std::string& text) { posli(zpravy::Stav{text, DruhStavu::Upozorneni}); }
void StavZakaznika(const std::string& text) { posli(zpravy::Stav{text, DruhStavu::Zakaznik}); }
void CisloObnoveno(const std::string& text) { posli(zpravy::Stav{text, DruhStavu::NoveCislo}); }
void UkazHlavni() { posli(zpravy::UkazHlavni{}); }
void UkonciAplikaci() { posli(zpravy::Ukonci{}); }
namespace {
// Kept here and not sent to the window; atomic, so it can be set and read from different threads
// without a lock.
std::atomic<bool> odesel{false};
}  // namespace
void OznacOdchodDispeje(bool o) { odesel = o; }
bool DispejOdesel() { return odesel; }
bool HlavniOknoVidet() {
  return zeptej<bool>([](NativniOkno& o) { return o.hlavniVidet(); });
}
Popisovac PopisovacOkna() {
  return zeptej<Popisovac>([](NativniOkno& o) { return o.popisovac(); });
}
void PrijimatPredani(bool ano) {
  if (auto o = okno()) o->prijimatPredani(ano);
}
void DoSchranky(const std::string& text) { posli(zpravy::DoSchranky{text}); }
void Prekresli() { posli(zpravy::Prekresli{}); }

void UkazKod(const std::string& cislo) { posli(zpravy::UkazKod{cislo}); }
void VyprazdniKod() { posli(zpravy::VyprazdniKod{}); }
void ZapniRamecek(const std::string& technik) { posli(zpravy::RamecekZakaznika{true, technik}); }
void VypniRamecek() { posli(zpravy::RamecekZakaznika{false, {}}); }
void UkazZadost(const std::string& kdo, std::uint64_t cislo) { posli(zpravy::UkazZadost{kdo, cislo}); }
void SkryjZadost() { posli(zpravy::SkryjZadost{}); }
void PopisTechnika(const std::string& technik, const std::string& odkud) {
  posli(zpravy::PopisTechnika{technik, odkud});
}
void ZvukZadosti() { posli(zpravy::ZvukZadosti{}); }
void UkazSouhrnRelace(const SouhrnRelace& s) {
  // Spares composing the texts when nobody would show them. A window that disappears after this
  // check does no harm, since posli looks again.
  if (!okno()) return;
  posli(zpravy::SouhrnRelace{s.Nadpis(), s.Veta()});
}
void NastavSpojeni(bool odpovida) { posli(zpravy::NastavSpojeni{odpovida}); }
void NastavStavServeru(int stav) { posli(zpravy::StavServeru{stav}); }
void UkazBezSite(const Vypadek& v) {
  // The window receives the texts by position, so this order is part of the agreement with the
  // code that draws them.
  posli(zpravy::BezSite{true, {v.Nadpis, v.Vysvetleni, v.Rada, v.Dopad, v.StariSeznamu}});
}
void SkryjBezSite() { posli(zpravy::BezSite{false, {}}); }

void UkazPozvanku(const std::string& text) { posli(zpravy::UkazPozvanku{text}); }
void StavPozvanky(const std::string& text) { posli(zpravy::StavPozvanky{text}); }
void UkazKodPozvanky(bool pozdeji) { posli(zpravy::UkazKodPozvanky{pozdeji}); }
void TrvalyCeka(bool ceka) { posli(zpravy::TrvalyCeka{ceka}); }
void NastavTrvaly(bool zapnuto) { posli(zpravy::NastavTrvaly{zapnuto}); }
void UkazPristup(const std::vector<Pravo>& prava) { posli(zpravy::UkazPristup{prava}); }
void UkazPristupProZapnuti(const std::vector<Pravo>& prava) {
  // The mode must go first: the next message shows the screen, which would otherwise appear in the
  // previous mode.
  posli(zpravy::RezimPristupu{true});
  UkazPristup(prava);
}
void PristupProUpravu() { posli(zpravy::RezimPristupu{false}); }
void PristupHlaska(const std::string& text, bool priznak) { posli(zpravy::PristupHlaska{text, priznak}); }
void UkazZadostNavic(const std::string& nadpis, const std::vector<PravoNavic>& prava) {
  posli(zpravy::ZadostNavic{nadpis, prava});
}
void UkazKdoMaPristup(const std::string& hlavicka1, const std::string& hlavicka2,
                      const std::vector<PristupTechnik>& technici) {
  zpravy::KdoMaPristup z{hlavicka1, hlavicka2, {}};
  for (const auto& t : technici) {
    std::uint64_t prava = 0;
    // Right i becomes bit i, so the rights yes, no, yes give 1 + 4 = 5. Entries past the 64th are
    // left out, because shifting a 64-bit value by 64 or more is undefined; the one is 64 bits
    // wide for the same reason.
    for (std::size_t i = 0; i < t.Prava.size() && i < 64; ++i) {
      if (t.Prava[i]) prava |= std::uint64_t{1} << i;
    }
    z.technici.push_back({t.Jmeno, t.Naposledy, t.Odebrano, prava});
  }
  posli(std::move(z));
}
void UkazNastaveni(bool poPrihlaseni, bool nainstalovano, const std::string& pristup) {
  posli(zpravy::UkazNastaveni{poPrihlaseni, nainstalovano, pristup});
}

void NabidniInstalaci(bool nabidnuta) { posli(zpravy::NabidniInstalaci{nabidnuta}); }
void OtevriInstalaci(bool kTrvalemu) { posli(zpravy::OtevriInstalaci{kTrvalemu}); }
void JmenoStroje(const std::string& jmeno) { posli(zpravy::JmenoStroje{jmeno}); }
void InstalaceKrok(const std::string& text) { posli(zpravy::InstalaceKrok{text}); }
void InstalaceHotova(const std::string& slozka, const std::string& veta) {
  posli(zpravy::InstalaceHotova{slozka, veta});
}
void InstalaceNezdar(const VysledekInstalace& v) {
  posli(zpravy::InstalaceNezdar{v.Nadpis, v.Vysvetleni, v.Rada, v.Detail, v.NaMiste, v.Castecne});
}

// Shows the loading screen and returns the function that ends it; without a window that function
// does nothing. `hodiny` is captured by reference and must outlive the background task. Throwing
// the returned function away does not stop the animation, since the task holds its own share of
// the state.
std::function<void()> UkazNacitani(const std::string& nadpis, const std::string& text, zaklad::Hodiny& hodiny) {
  if (!okno()) return [] {};
  posli(zpravy::Nacitani{nadpis, text});
  struct Beh {
    zaklad::Signal stop;
    std::once_flag jednou;
  };
  auto beh = std::make_shared<Beh>();
  detail::ulohy().spust([beh, &hodiny](std::stop_token skupina) {
    // Stopping the task group closes the same signal as the returned function, so the animation
    // ends at shutdown even when nobody called that function.
    std::stop_callback konecSkupiny(skupina, [beh] { beh->stop.zavri(); });
    int krok = 0;
    zaklad::tikej(hodiny, std::chrono::milliseconds(120), beh->stop.token(), [&] {
      posli(zpravy::KrokNacitani{++krok});
      return true;
    });
  });
  return [beh] {
    // The returned function may be copied and called repeatedly, even from several threads: the
    // signal is closed and the screen's end posted once, so a late second call cannot close a
    // loading screen shown since.
    std::call_once(beh->jednou, [&] {
      beh->stop.zavri();
      posli(zpravy::KonecNacitani{});
    });
  };
}

void UkazParovani(const std::string& kod) { posli(zpravy::UkazParovani{kod}); }
void OdkazParovani(const std::string& odkaz) { posli(zpravy::OdkazParovani{odkaz}); }
void PlatnostParovani(const std::string& text) { posli(zpravy::PlatnostParovani{text}); }
void StavPrihlaseni(const std::string& text) { posli(zpravy::StavPrihlaseni{text}); }
void PrihlasovaniBezi(bool bezi) { posli(zpravy::PrihlasovaniBezi{bezi}); }
void UkazSeznam(const std::string& titulek) { posli(zpravy::UkazSeznam{titulek}); }
void ZamkniSeznam() { posli(zpravy::ZamkniSeznam{}); }
void NastavUcet(const std::string& jmeno, const std::string& organizace) {
  posli(zpravy::NastavUcet{jmeno, organizace});
}
void NastavSpravce(bool spravce) { posli(zpravy::NastavSpravce{spravce}); }
void NastavSmiPozvat(bool smi) { posli(zpravy::NastavSmiPozvat{smi}); }
void Odhlas() { posli(zpravy::Odhlas{}); }

void NastavStroje(const std::vector<Stroj>& stroje, zaklad::Cas ted) {
  // Checked before StrojeProOkno converts the whole list, work that would be thrown away without a
  // window.
  if (!okno()) return;
  posli(zpravy::NabidkaStavu{StavyStroju});
  posli(zpravy::Stroje{StrojeProOkno(stroje, ted)});
}
void NastavPrehled(const Prehled& p) {
  posli(zpravy::NastavPrehled{p.RelaciDnes, p.RelaciVcera, p.Cas, p.StrojuDostupnych, p.StrojuCelkem});
}
void NastavPosledni(const std::vector<int>& id) { posli(zpravy::Posledni{id}); }
void ZobrazeniStroju(bool skupiny, bool dlazdice) { posli(zpravy::ZobrazeniStroju{skupiny, dlazdice}); }
void NastavStrojuNaStrance(int n) { posli(zpravy::StrojuNaStrance{n}); }
void NastavRelace(const std::vector<MinulaRelace>& relace, zaklad::Cas ted) {
  if (!okno()) return;
  posli(zpravy::Relace{RelaceProOknoVPoradi(relace, ted)});
}
void NastavStrankuRelaci(const std::vector<MinulaRelace>& relace, int celkem, const std::vector<std::string>& zakaznici,
                         const std::vector<std::string>& technici, zaklad::Cas ted) {
  // The rows go first, then the filter choices, then the total. The rows are skipped without a
  // window, and the other two messages are then dropped by posli.
  NastavRelace(relace, ted);
  posli(zpravy::VolbyFiltru{zakaznici, technici});
  posli(zpravy::CelkemRelaci{celkem, celkem > 0});
}

DotazRelaci VyberRelaci() {
  // Without a window the defaults of VolbyRelaciOkna come back, and the query below becomes page
  // 1, 10 rows, date "7" and no filter by end.
  const VolbyRelaciOkna v = zeptej<VolbyRelaciOkna>([](NativniOkno& o) { return o.volbyRelaci(); });
  // Indexed by the window's choice, so the order must follow the choices it offers: date choice 0
  // is "7" and 1 is "dnes". An index outside the table gives an empty string below.
  static constexpr std::array<const char*, 4> kdy{"7", "dnes", "30", "vse"};
  static constexpr std::array<const char*, 5> konec{"", "dokoncene", "nepovedene", "bez_odezvy", "probiha"};
  DotazRelaci d;
  // The window counts pages from 0, the query from 1.
  d.Stranka = v.stranka + 1;
  // Only the offered sizes pass; anything else, including the zero of a missing window, becomes
  // 10.
  d.NaStranku = v.naStranku == 10 || v.naStranku == 20 || v.naStranku == 50 || v.naStranku == 100 ? v.naStranku : 10;
  d.Kdy = v.kdy >= 0 && v.kdy < 4 ? kdy[v.kdy] : "";
  d.Konec = v.konec >= 0 && v.konec < 5 ? konec[v.konec] : "";
  d.Zakaznik = detail::zUtf16(v.zakaznik);
  d.Technik = detail::zUtf16(v.technik);
  // The buffer has no terminator when all 256 bytes are used. The search stays within the array
  // and then returns its end, so the whole text is taken without reading past it.
  const auto nula = std::find(v.hledani.begin(), v.hledani.end(), '\0');
  d.Hledani.assign(v.hledani.begin(), nula);
  return d;
}

// Same order as the choices in volby_nastaveni::Stranky, so the two must change together: choice 2
// is "50" and gives 50. An index outside the table gives 0.
int PocetNaStrance(int volba) {
  static constexpr int pocty[] = {10, 20, 50, 100};
  return volba >= 0 && volba < 4 ? pocty[volba] : 0;
}
void NastavRelaciNaStrance(int n) { posli(zpravy::RelaciNaStrance{n}); }

void NastavVerzi(const std::string& text) { posli(zpravy::NastavVerzi{text}); }
void NastavStavVerze(int stav) { posli(zpravy::StavVerze{stav}); }
void NastavAutoAktualizace(bool znama, bool zapnuta) { posli(zpravy::AutoAktualizace{znama, zapnuta}); }
void NastavZarizeni(const std::string& a, const std::string& b, const std::string& c) {
  posli(zpravy::Zarizeni{{a, b, c}});
}
void NastavPredvolby(const zpravy::Predvolby& p) { posli(p); }
void NastavZkratku(int slot, bool ctrl, bool shift, bool alt, int klavesa, int druh, bool zmenena) {
  posli(zpravy::Zkratka{slot, ctrl, shift, alt, klavesa, druh, zmenena});
}
void NastavVolbuOrganizace(const std::string& klic, bool hodnota, const std::string& puvod, bool smiZmenit) {
  // Only these two keys have a switch in the window; without this check any other key would be
  // taken for the files switch, because the message tells them apart by a single flag.
  if (klic != "soubory_vsude" && klic != "nahravani_vsude") return;
  posli(zpravy::VolbaOrganizace{klic == "nahravani_vsude", hodnota, !smiZmenit, puvod});
}

void NastavZalozky(const std::vector<PolozkaZalozky>& zalozky, int aktivni) {
  if (!okno()) return;
  posli(zpravy::Zalozky{ZalozkyProOkno(zalozky), aktivni});
  // Posted after the tabs, so the window handles it with the new tabs already in place.
  posli(zpravy::UmistiPilulku{});
}
void NastavZalozkyVytrzene(const std::vector<PolozkaZalozky>& zalozky, int aktivni) {
  if (!okno()) return;
  posli(zpravy::ZalozkyVytrzene{ZalozkyProOkno(zalozky), aktivni});
}
void StavRelace(const std::string& text) { posli(zpravy::StavRelace{text}); }
void CekaniRelace(const std::string& text, int krok) { posli(zpravy::CekaniRelace{text, krok}); }
void MonitoryRelace(int pocet, int zobrazeny) { posli(zpravy::MonitoryRelace{pocet, zobrazeny}); }
void HlaskaRelace(const std::string& text) { posli(zpravy::HlaskaRelace{text}); }
void KlavesniceRelace(bool vzdalena) { posli(zpravy::KlavesniceRelace{vzdalena}); }
void KvalitaRelace(int volba) { posli(zpravy::KvalitaRelace{volba}); }
void ZvukRelace(int volba) { posli(zpravy::ZvukRelace{volba}); }
int JeZvukRelace() {
  return zeptej<int>([](NativniOkno& o) { return o.zvukRelace(); });
}
void RoztazeniRelace(bool roztazeno) { posli(zpravy::RoztazeniRelace{roztazeno}); }
void CelaObrazovka(bool zapnout) { posli(zpravy::CelaObrazovka{zapnout}); }
bool JeCelaObrazovka() {
  return zeptej<bool>([](NativniOkno& o) { return o.celaObrazovka(); });
}
ObdelnikOkna MistoProRelaci() {
  return zeptej<ObdelnikOkna>([](NativniOkno& o) { return o.mistoProRelaci(); });
}

void PozadejOVytrzeni(const std::string& titulek, int sirka, int vyska) {
  posli(zpravy::PozadejOVytrzeni{titulek, sirka, vyska});
}
void VytrzenaRelace(const std::string& titulek, bool sledovani, bool smimUkoncit, int kolegu, zaklad::Cas odKdy) {
  // The window gets finished decisions about its buttons, not the right and the number of
  // colleagues they follow from.
  posli(zpravy::VytrzenaRelace{doPole(titulek, sirka::ZalozkaNazev), sledovani, MaUkoncit(smimUkoncit, kolegu),
                               MaOdejit(kolegu), vterinyOdKdy(odKdy)});
}
void Vytrzeno(bool vytrzeno) { posli(zpravy::Vytrzeno{vytrzeno}); }
void ZavriVytrzenou() { posli(zpravy::ZavriVytrzenou{}); }
void VytrzenouDoPopredi() { posli(zpravy::VytrzenouDoPopredi{}); }
bool VytrzeneOknoVidet() {
  return zeptej<bool>([](NativniOkno& o) { return o.vytrzeneVidet(); });
}
// With colleagues present and the right to end the session there is a real choice: (true, 2) asks,
// while (true, 0) and (false, 2) do not.
bool ChceDialogPriOdchodu(bool smimUkoncit, int kolegu) { return kolegu != 0 && smimUkoncit; }

// Replaces both handlers under one lock; an empty function switches its handler off. A call that
// has already copied the old handler may still run it once after this returns.
void PriZalozceSouboru(std::function<void(std::string)> otevreni, std::function<void()> zavreni) {
  auto& b = detail::balik();
  std::lock_guard z(b.m);
  b.otevreniSouboru = std::move(otevreni);
  b.zavreniSouboru = std::move(zavreni);
}

// The handler runs on the caller's thread, after the message was posted and even when no window
// took it, so this call lasts as long as the handler does.
void OtevriSoubory(const std::string& stroj) {
  posli(zpravy::OtevriSoubory{stroj});
  auto& b = detail::balik();
  std::function<void(std::string)> f;
  {
    // Only the copy is made under the lock. The mutex is not recursive, so a handler that called
    // PriZalozceSouboru or ZavriSoubory would deadlock if it ran inside.
    std::lock_guard z(b.m);
    f = b.otevreniSouboru;
  }
  if (f) f(stroj);
}

void ZavriSoubory() {
  posli(zpravy::ZavriSoubory{});
  auto& b = detail::balik();
  std::function<void()> f;
  {
    std::lock_guard z(b.m);
    f = b.zavreniSouboru;
  }
  if (f) f();
}

// Packs the list into one string: a row per entry, fields split by tabs, the kind "a" for a
// directory and "s" for anything else. An empty list gives an empty string. The size and date are
// only displayed, so separators in them simply become spaces.
std::string RadkyPanelu(const std::vector<PolozkaSouboru>& polozky) {
  const auto pole = [](std::string s) {
    for (char& c : s) {
      if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return s;
  };
  // The name goes whole, as on disk: the window sends it back for the row's actions.
  const auto jmeno = [](std::string& r, std::string_view s) {
    for (char c : s) {
      switch (c) {
        // The backslash is escaped too, otherwise a name containing a backslash followed by t
        // would look the same as one containing a tab, and the window could not restore it.
        case '\\': r += "\\\\"; break;
        case '\t': r += "\\t"; break;
        case '\n': r += "\\n"; break;
        case '\r': r += "\\r"; break;
        default: r += c;
      }
    }
  };
  std::string r;
  for (const auto& p : polozky) {
    // The separator goes between rows and not after the last, so the receiver sees no empty row at
    // the end.
    if (!r.empty()) r += '\n';
    r += p.Adresar ? "a\t" : "s\t";
    jmeno(r, p.Jmeno);
    r += '\t' + pole(p.Velikost) + '\t' + pole(p.Datum);
  }
  return r;
}

void NastavPanelSouboru(bool vzdaleny, const std::string& cesta, const std::vector<PolozkaSouboru>& polozky,
                        const std::string& oznameni) {
  if (!okno()) return;
  posli(zpravy::PanelSouboru{vzdaleny, cesta, RadkyPanelu(polozky), oznameni});
}
void Prenos(const std::string& soubor, const std::string& detail, double zlomek) {
  // Sent in thousandths, rounded down: 0.5 gives 500 and 0.9996 gives 999, so 1000 appears only
  // once the fraction reaches 1. Any negative fraction means unknown and becomes -1.
  posli(zpravy::Prenos{soubor, detail, zlomek < 0 ? -1 : static_cast<int>(zlomek * 1000)});
}
void AktivniMisto(bool vzdaleny, int misto) { posli(zpravy::AktivniMisto{vzdaleny, misto}); }
void VolnoSouboru(bool vzdaleny, const std::string& text) { posli(zpravy::VolnoSouboru{vzdaleny, text}); }
void RychlostSouboru(const std::string& text) { posli(zpravy::RychlostSouboru{text}); }
void StavPrenosu(int stav) { posli(zpravy::StavPrenosu{stav}); }
void ObnovaPrenosu(bool mozna) { posli(zpravy::ObnovaPrenosu{mozna}); }
void RazeniSouboru(bool vzdaleny, bool podleData) { posli(zpravy::RazeniSouboru{vzdaleny, podleData}); }
void SmazHledaniSouboru(bool vzdaleny) { posli(zpravy::SmazHledaniSouboru{vzdaleny}); }
void MazatBezPtani(bool zapnuto) { posli(zpravy::MazatBezPtani{zapnuto}); }

}  // namespace okno
