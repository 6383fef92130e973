/*
 * Carries events from the window to the application's handlers. Most of the functions ending in
 * ZOkna copy their arguments into owned values and start a task, which looks up the handler in the
 * shared table and calls it, so the window's thread goes on at once. Nastav fills that table; it
 * and the two separately kept callbacks live in one Balik behind one mutex. Writing a log line and
 * extracting an invitation code are done directly on the calling thread. ZastavUlohy calls its
 * callback first and then stops the task group.
 */
#include <string_view>
#include <utility>

#include "kod/kod.hpp"
#include "okno/most/balik.hpp"
#include "okno/most/nastaveni_technika.hpp"
#include "okno/most/zokna.hpp"
#include "zaklad/log.hpp"
#include "zaklad/utf8.hpp"

namespace okno {

namespace detail {

Balik& balik() {
  static Balik b;
  return b;
}

zaklad::SkupinaUloh& ulohy() {
  balik();  // made first, so it outlives the tasks the group joins at exit
  static zaklad::SkupinaUloh u;
  return u;
}

// Joins surrogate pairs and replaces a lone half with U+FFFD, so broken input never stops the
// conversion. For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
std::string zUtf16(std::u16string_view s) {
  std::string v;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char32_t j = s[i];
    if (j >= 0xD800 && j <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      zaklad::pridejZnak(v, 0x10000 + ((j - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      // The second half of the pair is used up; without this step it would be seen again as a lone
      // half and add a U+FFFD.
      ++i;
    } else {
      // A first half at the end of the text, or one followed by something else, ends up here too;
      // the unit after it is then read on its own.
      zaklad::pridejZnak(v, j >= 0xD800 && j <= 0xDFFF ? 0xFFFD : j);
    }
  }
  return v;
}

}  // namespace detail

namespace {

using detail::balik;

// Starts a task that reads field `pole` of the table (under the package mutex, on the task) and
// calls it with the copied arguments: the window thread neither waits for the lock holder's handler
// nor for the handler itself.
template <class... P, class... A>
void spustPole(std::function<void(P...)> Obsluha::*pole, A&&... argumenty) {
  // The capture stores each argument as it was passed, so a pointer or a view would stay a pointer
  // or a view to the window's memory. Callers must therefore hand over owned strings. `mutable`
  // lets the task move them on into the handler.
  detail::ulohy().spust([pole, ... a = std::forward<A>(argumenty)]() mutable {
    std::function<void(P...)> f;
    {
      // The lock covers just the copying of the handler. It is called after the lock is released,
      // so a handler may itself call Nastav, which takes the same mutex, and a slow one holds up
      // nobody else.
      std::lock_guard z(balik().m);
      f = balik().obsluha.*pole;
    }
    // An event whose field is empty is dropped silently. The table is read when the task runs, so
    // an event raised before Nastav may already reach the new handler.
    if (f) f(std::move(a)...);
  });
}

// Building a std::string from a null pointer is undefined, so null becomes an empty text; handlers
// cannot tell the two apart.
std::string zUtf8(const char* s) { return s ? std::string(s) : std::string(); }

std::string zUtf16(const char16_t* s) { return s ? detail::zUtf16(std::u16string_view(s)) : std::string(); }

// Every non-zero value counts as true, negative ones included.
bool ano(int i) { return i != 0; }

}  // namespace

// Replaces the whole table, so a field left empty in `o` switches its event off. A task that has
// already copied an old handler still calls that one.
void Nastav(Obsluha o) {
  std::lock_guard z(balik().m);
  balik().obsluha = std::move(o);
}

// Kept outside the Obsluha table, so a later Nastav does not remove it.
void PriZmeneZobrazeniStroju(std::function<void(bool, bool)> f) {
  std::lock_guard z(balik().m);
  balik().zobrazeniStroju = std::move(f);
}

void PriZastaveniUloh(std::function<void()> f) {
  std::lock_guard z(balik().m);
  balik().priZastaveni = std::move(f);
}

// The callback runs on the caller's thread, before the group is stopped and without the mutex, so
// it may register handlers again. It stays stored, and a second call of ZastavUlohy would call it
// again.
void ZastavUlohy() {
  std::function<void()> f;
  {
    std::lock_guard z(balik().m);
    f = balik().priZastaveni;
  }
  if (f) f();
  detail::ulohy().zastav();
}

void strojVybranZOkna(int id) { spustPole(&Obsluha::Vybral, id); }
void chceSledovatZOkna(int id) { spustPole(&Obsluha::ChceSledovat, id); }
void chceTrvalyZOkna() { spustPole(&Obsluha::ChceTrvaly); }
// The id is translated before any task starts; an id for which zmenaZId has no change ends here
// without an event.
void nastaveniZOkna(int idZasahu) {
  if (const auto z = zmenaZId(idZasahu)) spustPole(&Obsluha::ZmenaNastaveni, *z);
}
void chceZrusitTrvalyZOkna() { spustPole(&Obsluha::ChceZrusitTrvaly); }
void chcePrihlasitZOkna() { spustPole(&Obsluha::ChcePrihlasit); }
// Both texts are copied before the return, so the window may reuse its buffers straight away.
// Unlike the other flags, `drzet` counts as true only when it is exactly 1.
void chcePrihlasitHeslemZOkna(const char* email, const char* heslo, int drzet) {
  spustPole(&Obsluha::ChcePrihlasitHeslem, zUtf8(email), zUtf8(heslo), drzet == 1);
}
void opustilParovaniZOkna() { spustPole(&Obsluha::OpustilParovani); }
void chceNovyKodZOkna() { spustPole(&Obsluha::ChceNovyKod); }
void chceKodPozvankyZOkna(const char* kod) { spustPole(&Obsluha::ChceKodPozvanky, zUtf8(kod)); }
void chceNovouVerziZOkna() { spustPole(&Obsluha::ChceNovouVerzi); }
void chceKdoMaPristupZOkna() { spustPole(&Obsluha::ChceKdoMaPristup); }
void kdoTechnikZOkna(int radek, int pravo) { spustPole(&Obsluha::ChceZmenitTechnika, radek, pravo); }
void odkazZOkna(const char* odkaz) { spustPole(&Obsluha::PrisloOdkazem, zUtf8(odkaz)); }
void chcePreskocitPozvankuZOkna() { spustPole(&Obsluha::ChcePreskocitPozvanku); }
void chceNavicZOkna(int povolit) { spustPole(&Obsluha::ChceNavic, ano(povolit)); }
void chceOtevritPristupZOkna() { spustPole(&Obsluha::ChceOtevritPristup); }
void chceNastaveniZOkna() { spustPole(&Obsluha::ChceNastaveni); }
void chceNapoveduZOkna() { spustPole(&Obsluha::ChceNapovedu); }
void chcePrepnoutSpousteniZOkna() { spustPole(&Obsluha::ChcePrepnoutSpousteni); }
void chceOdinstalovatZOkna() { spustPole(&Obsluha::ChceOdinstalovat); }
// The mask goes on as the plain number, without a check of its bits; just the second argument is
// turned into a bool.
void chcePristupZOkna(int maska, int proZapnuti) { spustPole(&Obsluha::ChceUlozitPristup, maska, ano(proZapnuti)); }
void chceKodZOkna(const char* kod) { spustPole(&Obsluha::ChceKod, zUtf8(kod)); }
void chceZkusitSpojeniZOkna() { spustPole(&Obsluha::ChceZkusitSpojeni); }
void velikostRelaceZOkna(int x, int y, int w, int h) { spustPole(&Obsluha::ZmenilaSeVelikostRelace, x, y, w, h); }
void zalozkaZOkna(int index) { spustPole(&Obsluha::ChceZalozku, index); }
void sekceZmenenaZOkna(int sekce) { spustPole(&Obsluha::ChceSekci, sekce); }
void poznamkaZOkna(int id, const char* text) { spustPole(&Obsluha::ZmenilPoznamku, id, zUtf8(text)); }
void chcePozvatZOkna() { spustPole(&Obsluha::ChcePozvat); }
// All three arguments are flags of one type, so a swapped order would still compile; it has to
// match the parameters of ChceInstalovat.
void chceInstalovatZOkna(int plocha, int nabidka, int poPrihlaseni) {
  spustPole(&Obsluha::ChceInstalovat, ano(plocha), ano(nabidka), ano(poPrihlaseni));
}
void dokonciInstalaciZOkna() { spustPole(&Obsluha::DokoncilInstalaci); }
void chceUkoncitZOkna() { spustPole(&Obsluha::ChceUkoncit); }
void chceUkoncitRelaciZOkna() { spustPole(&Obsluha::ChceUkoncitRelaci); }
void chceUkoncitPodporuZOkna() { spustPole(&Obsluha::ChceUkoncitPodporu); }
void chceOdejitZRelaceZOkna() { spustPole(&Obsluha::ChceOdejitZRelace); }
void chceCtrlAltDelZOkna() { spustPole(&Obsluha::ChceCtrlAltDel); }
void chceMonitorZOkna(int index) { spustPole(&Obsluha::ChceMonitor, index); }
void chcePrepnoutKlavesniciZOkna() { spustPole(&Obsluha::ChcePrepnoutKlavesnici); }
void chceKvalituZOkna(int volba) { spustPole(&Obsluha::ChceKvalitu, volba); }
void chceZvukZOkna(int volba) { spustPole(&Obsluha::ChceZvuk, volba); }
void chceRoztazeniZOkna(int roztahnout) { spustPole(&Obsluha::ChceRoztazeni, ano(roztahnout)); }
void relaceNaStranceZOkna(int n) { spustPole(&Obsluha::ChceRelaciNaStrance, n); }
void strojeNaStranceZOkna(int n) { spustPole(&Obsluha::ChceStrojuNaStrance, n); }
void relaceZnovuZOkna() { spustPole(&Obsluha::ChceStrankuRelaci); }
void velikostVytrzeneZOkna(int x, int y, int w, int h) { spustPole(&Obsluha::ZmenilaSeVelikostVytrzene, x, y, w, h); }
void vytrzenoZOkna(Popisovac okno, int x, int y, int w, int h) {
  spustPole(&Obsluha::ChceObrazDoVytrzeneho, okno, x, y, w, h);
}
void chcePrepnoutKioskZOkna() { spustPole(&Obsluha::ChcePrepnoutKiosk); }
void chceSouboryZOkna() { spustPole(&Obsluha::ChceSoubory); }
// The name is copied by its length, byte for byte: it needs no terminating zero and is not
// converted, so a name that is not valid UTF-8 reaches the handler intact.
void chceSlozkuZOkna(int vzdaleny, std::string_view jmeno) {
  spustPole(&Obsluha::ChceSlozku, ano(vzdaleny), std::string(jmeno));
}
void chcePrenosZOkna(int zVzdaleneho, std::string_view jmeno, std::string_view slozka) {
  spustPole(&Obsluha::ChcePrenos, ano(zVzdaleneho), std::string(jmeno), std::string(slozka));
}
void chceSkryteZOkna(int ukazat) { spustPole(&Obsluha::ChceSkryte, ano(ukazat)); }
void chceMistoZOkna(int vzdaleny, int misto) { spustPole(&Obsluha::ChceMisto, ano(vzdaleny), misto); }
// Typed text arrives as UTF-16 and is converted here, on the calling thread, because the pointer
// may not outlive the call.
void chceCestuZOkna(int vzdaleny, const char16_t* cesta) {
  spustPole(&Obsluha::ChceCestu, ano(vzdaleny), zUtf16(cesta));
}
void chceHledatSouboryZOkna(int vzdaleny, const char16_t* text) {
  spustPole(&Obsluha::ChceHledatSoubory, ano(vzdaleny), zUtf16(text));
}
void chceRaditSouboryZOkna(int vzdaleny, int podleData) {
  spustPole(&Obsluha::ChceRaditSoubory, ano(vzdaleny), ano(podleData));
}
void chceZavritSouboryZOkna() { spustPole(&Obsluha::ChceZavritSoubory); }
// Stopping and cancelling share one handler, told apart by its argument: false stops, true
// cancels.
void chceZastavitPrenosZOkna() { spustPole(&Obsluha::ChceRidicPrenosu, false); }
void chceZrusitPrenosZOkna() { spustPole(&Obsluha::ChceRidicPrenosu, true); }
void chcePokracovatPrenosZOkna() { spustPole(&Obsluha::ChcePokracovatVPrenosu); }
// The span and the views in it are both borrowed, so the list and every name are copied before the
// task starts.
void chceSmazatZOkna(int vzdaleny, std::span<const std::string_view> jmena) {
  spustPole(&Obsluha::ChceSmazat, ano(vzdaleny), std::vector<std::string>(jmena.begin(), jmena.end()));
}
void chcePrejmenovatZOkna(int vzdaleny, std::string_view stare, std::string_view nove) {
  spustPole(&Obsluha::ChcePrejmenovat, ano(vzdaleny), std::string(stare), std::string(nove));
}
void chceMazatBezPtaniZOkna(int bezPtani) { spustPole(&Obsluha::ChceMazatBezPtani, ano(bezPtani)); }
// Here the key comes before the three modifiers, while NastavZkratku takes it after them. Since
// int and bool convert to each other, mixing up the two orders would compile without an error.
void zkratkaZachycenaZOkna(int slot, int klavesa, int ctrl, int shift, int alt) {
  spustPole(&Obsluha::ChceZkratku, slot, klavesa, ano(ctrl), ano(shift), ano(alt));
}
void chceVytrhnoutZOkna() { spustPole(&Obsluha::ChceVytrhnout); }
void chceUkoncitStrojZOkna(int id) { spustPole(&Obsluha::ChceUkoncitStroj, id); }
// `cislo` goes back unchanged, so that the answer can be matched to the request it was given for.
void rozhodlZOkna(int povolit, int navrat, std::uint64_t cislo) {
  spustPole(&Obsluha::Rozhodl, ano(povolit), ano(navrat), cislo);
}
// This callback is not a field of Obsluha, so spustPole cannot reach it; the mutex and the
// function are passed to spustZeZamku directly.
void zmenaZobrazeniZOkna(int skupiny, int dlazdice) {
  detail::spustZeZamku(balik().m, balik().zobrazeniStroju, ano(skupiny), ano(dlazdice));
}

// Written on the calling thread, not in a task; a null line is written as an empty one.
void zapisZOkna(const char* radek) { zaklad::chyby().pis(zUtf8(radek)); }

// The caller needs the result, so this cannot become a task. Null is searched as an empty text.
std::string vytahniKodPozvankyZOkna(const char* text) { return kod::VytahniKodPozvanky(zUtf8(text)); }

}  // namespace okno
