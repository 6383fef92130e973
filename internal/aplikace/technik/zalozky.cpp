// Session tabs.
#include "aplikace/technik/zalozky.hpp"

#include <utility>

#include "aplikace/aplikace.hpp"
#include "aplikace/soubory/obsluhy.hpp"
#include "aplikace/soubory/panel_souboru.hpp"
#include "aplikace/soubory/soubory_technika.hpp"
#include "aplikace/technik/obsluhy.hpp"
#include "aplikace/technik/technik.hpp"
#include "nastaveni/nastaveni.hpp"
#include "okno/most/obrazovka.hpp"
#include "okno/most/otazky.hpp"
#include "prikazy/soubory/technik_soubory.hpp"
#include "zobrazovac/plocha.hpp"
#include "zvuk/zvuk.hpp"

namespace aplikace {

namespace {

// Selections use −1 for "no tab" and the window passes its own indices, so both ends are checked
// before `zalozky` is indexed.
bool vRozsahu(const StavZalozek& s, int i) { return i >= 0 && i < static_cast<int>(s.zalozky.size()); }

// The caller holds the tab lock. The file tab carries its owner's pointer too, so it is skipped
// here; otherwise a lookup could return the file tab instead of the session's own tab.
int indexRelaceBezZamku(const StavZalozek& s, const RelacePtr& r) {
  for (std::size_t i = 0; i < s.zalozky.size(); ++i) {
    if (!s.zalozky[i].soubory && s.zalozky[i].relace == r) return static_cast<int>(i);
  }
  return -1;
}

// The caller holds the tab lock. The first match is enough, because `otevriZalozkuSouboru` inserts
// a file tab only when this returns −1.
int indexSouboru(const StavZalozek& s) {
  for (std::size_t i = 0; i < s.zalozky.size(); ++i) {
    if (s.zalozky[i].soubory) return static_cast<int>(i);
  }
  return -1;
}

// The last tab that is not the file tab, −1 when there is none.
int posledniRelace(const StavZalozek& s) {
  for (int i = static_cast<int>(s.zalozky.size()) - 1; i >= 0; --i) {
    if (!s.zalozky[i].soubory) return i;
  }
  return -1;
}

// Removes the file tab at `i` and lets both selections follow.
void odeberZalozkuSouboru(StavZalozek& s, int i) {
  s.zalozky.erase(s.zalozky.begin() + i);
  s.vybrana = posunutyPoOdebrani(s.vybrana, i);
  s.vybranaVytrzena = posunutyPoOdebrani(s.vybranaVytrzena, i);
}

}  // namespace

std::string textStavuRelace(const std::string& spolu, const std::string& stav) {
  if (spolu.empty()) return stav;
  if (stav.empty()) return spolu;
  return fmt::format("{} · {}", spolu, stav);
}

// Mirrors an erase at `z` followed by an insert at `na`: the moved tab lands on `na` and the tabs
// between the two places shift by one towards the gap. Moving 0 to 2 turns indices 0, 1, 2 into 2,
// 0, 1; moving 2 to 0 turns them into 1, 2, 0. Indices outside that range keep their value.
int posunutyIndex(int i, int z, int na) {
  if (i < 0) return i;
  if (i == z) return na;
  if (z < na && i > z && i <= na) return i - 1;
  if (na < z && i >= na && i < z) return i + 1;
  return i;
}

// An index of −1 stays −1, since it is not above any removed position. With tab 1 removed, 0 stays
// 0, 1 becomes −1 and 2 becomes 1.
int posunutyPoOdebrani(int i, int odebrany) {
  if (i == odebrany) return -1;
  return i > odebrany ? i - 1 : i;
}

// The caller holds the tab lock. A detached session wins over the main window's selection. With
// the file tab selected the result is the panel's owner, because that tab holds the owner's
// pointer; the console home gives null.
RelacePtr videtRelaceBezZamku(const StavZalozek& s) {
  if (s.vytrzena) return s.vytrzena;
  if (!vRozsahu(s, s.vybrana)) return nullptr;
  return s.zalozky[s.vybrana].relace;
}

// Stricter than `videtRelaceBezZamku`: a session whose file tab is in front is still the visible
// session, but its picture is not shown. For the detached session a selection of −1 counts as the
// picture.
bool obrazJeVidetBezZamku(const StavZalozek& s, const RelacePtr& r) {
  if (!r) return false;
  if (r == s.vytrzena) return !(vRozsahu(s, s.vybranaVytrzena) && s.zalozky[s.vybranaVytrzena].soubory);
  return vRozsahu(s, s.vybrana) && s.zalozky[s.vybrana].relace == r && !s.zalozky[s.vybrana].soubory;
}

RelacePtr relaceProPlochu(Aplikace& a, const zobrazovac::Plocha* plocha) {
  // Without this check a null argument would match a session that has no view.
  if (!plocha) return nullptr;
  std::lock_guard z(a.technik->zalozky.zamek);
  for (auto& t : a.technik->zalozky.zalozky) {
    if (!t.soubory && t.relace->plocha.get() == plocha) return t.relace;
  }
  return nullptr;
}

int indexRelace(Aplikace& a, const RelacePtr& r) {
  std::lock_guard z(a.technik->zalozky.zamek);
  return indexRelaceBezZamku(a.technik->zalozky, r);
}

RelacePtr videtRelace(Aplikace& a) {
  std::lock_guard z(a.technik->zalozky.zamek);
  return videtRelaceBezZamku(a.technik->zalozky);
}

bool relaceJeVidet(Aplikace& a, const RelacePtr& r) {
  // On the console home the visible session is null, so a null `r` would compare equal and be
  // reported as visible.
  if (!r) return false;
  std::lock_guard z(a.technik->zalozky.zamek);
  return videtRelaceBezZamku(a.technik->zalozky) == r;
}

// Counts session tabs, so a session that was told to close still counts until `zavriZalozkuRelace`
// removes its tab.
int pocetBezicichRelaci(Aplikace& a) {
  std::lock_guard z(a.technik->zalozky.zamek);
  int n = 0;
  for (auto& t : a.technik->zalozky.zalozky) n += t.soubory ? 0 : 1;
  return n;
}

void ukazPlochy(Aplikace& a) {
  auto& s = a.technik->zalozky;
  // The views are copied out as shared pointers, which keeps them alive after the lock is released
  // and lets `Viditelny` run without it.
  std::vector<std::pair<std::shared_ptr<zobrazovac::Plocha>, bool>> plochy;
  {
    std::lock_guard z(s.zamek);
    for (auto& t : s.zalozky) {
      if (!t.soubory) plochy.emplace_back(t.relace->plocha, obrazJeVidetBezZamku(s, t.relace));
    }
  }
  // Hidden first, so two views never cover the area at once.
  for (auto& [p, vidim] : plochy) {
    if (!vidim && p) p->Viditelny(false);
  }
  for (auto& [p, vidim] : plochy) {
    if (vidim && p) p->Viditelny(true);
  }
}

// Takes a snapshot under the lock and talks to the window and the sound after releasing it. The
// mutex is not recursive and is taken here and again in `ukazPlochy`, so callers must have
// released it first.
void ukazZalozky(Aplikace& a) {
  auto& s = a.technik->zalozky;
  std::vector<okno::PolozkaZalozky> polozky;
  RelacePtr videt;
  StavListy lista;
  std::string spolu;
  bool zastavitZvuk = false, vytrzeno = false;
  int vybrana = -1, vybranaVytrzena = -1;
  {
    std::lock_guard z(s.zamek);
    for (auto& t : s.zalozky) {
      // The file tab is filled from its owner as well, so it carries the same name and flags and
      // differs only in `Soubory`.
      auto& r = *t.relace;
      okno::PolozkaZalozky p;
      p.Nazev = r.nazev;
      p.Sledovani = r.sledovani;
      p.SmimUkoncit = r.smimUkoncit;
      p.Kolegu = r.kolegu;
      if (auto od = r.odKdy.load(); od != 0) p.OdKdy = zaklad::Cas(std::chrono::seconds(od));
      p.Soubory = t.soubory;
      polozky.push_back(std::move(p));
    }
    videt = videtRelaceBezZamku(s);
    if (videt) {
      lista = videt->stavListy;
      spolu = videt->spolu;
      s.nazevProSoubory = videt->nazev;
    }
    // Sound belongs to the visible session alone. When that session changes, the old flag is saved
    // before it is cleared, so playback is stopped once, after the lock is released. A refresh
    // with the same session leaves the sound running.
    if (videt != s.hrajiciRelace) {
      zastavitZvuk = s.zvukHraje;
      s.hrajiciRelace = videt;
      s.zvukHraje = false;
    }
    vytrzeno = s.vytrzena != nullptr;
    vybrana = s.vybrana;
    vybranaVytrzena = s.vybranaVytrzena;
  }
  if (zastavitZvuk) zvuk::PrestanPrehravat();
  // Only one of the two windows holds the tabs at a time; the other gets an empty list with
  // nothing selected.
  if (vytrzeno) {
    okno::NastavZalozky({}, -1);
    okno::NastavZalozkyVytrzene(polozky, vybranaVytrzena);
  } else {
    okno::NastavZalozkyVytrzene({}, -1);
    okno::NastavZalozky(polozky, vybrana);
  }
  ukazPlochy(a);
  // On the console home the bar keeps its last texts, which is why `zavriZalozkuRelace` clears
  // them itself after the last session.
  if (!videt) return;
  okno::StavRelace(textStavuRelace(spolu, lista.stav));
  okno::CekaniRelace(lista.cekaniPopis, lista.cekaniKrok);
  okno::MonitoryRelace(lista.monitoru, lista.monitorVidet);
  okno::KvalitaRelace(std::to_underlying(lista.kvalita));
  okno::ZvukRelace(std::to_underlying(lista.zvukPrani));
  okno::KlavesniceRelace(lista.klavesnice);
  okno::RoztazeniRelace(lista.roztazeno);
  ukazNahravaniVListe(a, videt);
}

RelacePtr pridejZalozkuRelace(Aplikace& a, int stroj, const std::string& nazev, bool sledovani) {
  bool vytrzeno;
  {
    std::lock_guard z(a.technik->zalozky.zamek);
    vytrzeno = a.technik->zalozky.vytrzena != nullptr;
  }
  // Done before the new tab is added, because a detached session takes precedence over the
  // selection and the new session would not become the visible one. The flag is read in its own
  // block so that the call runs without the lock.
  if (vytrzeno) prepniVytrzeni(a);
  auto r = std::make_shared<RelaceTechnika>();
  r->stroj = stroj;
  r->nazev = nazev;
  r->sledovani = sledovani;
  r->plocha = zobrazovac::NovaPlocha();
  // The bar's state is filled without the lock because no other thread can reach `r` before it is
  // listed below. A settings value outside 0 to 2 falls back to Auto.
  r->stavListy.kvalita = kvalitaZVolby(nastaveni::Ted().Kvalita).value_or(KvalitaObrazu::Auto);
  // A choice the window does not know goes out as the technician's alone.
  r->stavListy.zvukPrani = zvukZVolby(okno::JeZvukRelace()).value_or(PraniZvuku::JenTechnik);
  {
    std::lock_guard z(a.technik->zalozky.zamek);
    a.technik->zalozky.zalozky.push_back({r, false});
    a.technik->zalozky.vybrana = static_cast<int>(a.technik->zalozky.zalozky.size()) - 1;
  }
  okno::CelaObrazovka(false);
  ukazZalozky(a);
  return r;
}

// Only asks the session to end; its tab stays listed until `zavriZalozkuRelace` runs. May be
// called repeatedly and from several places.
void zavriRelaci(Aplikace& a, const RelacePtr& r) {
  if (!r) return;
  // Set before anything is closed, so that code reacting to the closing already finds it.
  r->koncimSam = true;
  bool uz;
  {
    std::lock_guard z(a.technik->zalozky.zamek);
    // The exchange under the lock lets exactly one caller see false, and only that caller closes
    // the view.
    uz = std::exchange(r->zaviraSe, true);
  }
  r->zavrena.zavri();
  if (!uz && r->plocha) r->plocha->Zavri();
}

// Everything that depends on the session is detached from the shared state in one locked step, and
// the window, sound and file channel follow from the flags collected there.
void zavriZalozkuRelace(Aplikace& a, const RelacePtr& r) {
  if (!r) return;
  auto& s = a.technik->zalozky;
  bool bylVidet, vlastnilSoubory, bylVytrzeny, zastavitZvuk = false;
  int zbyva = 0;
  {
    std::lock_guard z(s.zamek);
    // Read before the detached session and the tabs change, since afterwards the same call would
    // name a different session.
    auto v = videtRelaceBezZamku(s);
    bylVidet = v == r;
    bylVytrzeny = s.vytrzena == r;
    if (bylVytrzeny) {
      s.vytrzena = nullptr;
      s.vybranaVytrzena = -1;
    }
    // The session followed by the selection, so that removing a tab before it keeps it selected.
    RelacePtr vybranaRelace = vRozsahu(s, s.vybrana) ? s.zalozky[s.vybrana].relace : nullptr;
    bool vybranySoubory = vRozsahu(s, s.vybrana) && s.zalozky[s.vybrana].soubory;
    // Matches by session and not by kind, so the session's file tab goes together with its own tab
    // and none is left without its session.
    std::erase_if(s.zalozky, [&](const Zalozka& t) { return t.relace == r; });
    if (!bylVidet && s.vybrana < 0) {
      // the console home stays
    } else if (bylVidet || vybranaRelace == r || !vybranaRelace) {
      // The closed session was in front, so the last remaining session tab is selected, or the
      // console home when there is none. In ABC with B selected, closing B leaves AC with C
      // selected at 1.
      s.vybrana = posledniRelace(s);
    } else {
      s.vybrana = -1;
      for (std::size_t i = 0; i < s.zalozky.size(); ++i) {
        // The kind is compared too, because a session tab and its file tab share one pointer. In
        // ABCD with C selected at 2, closing A leaves BCD and C is found at 1.
        if (s.zalozky[i].relace == vybranaRelace && s.zalozky[i].soubory == vybranySoubory) {
          s.vybrana = static_cast<int>(i);
        }
      }
      if (s.vybrana < 0) s.vybrana = posledniRelace(s);
    }
    vlastnilSoubory = s.vlastnikSouboru == r;
    if (vlastnilSoubory) s.vlastnikSouboru = nullptr;
    // The flag is cleared here, so `ukazZalozky` below finds no playback to stop and the stop
    // comes from this function.
    if (s.hrajiciRelace == r) {
      zastavitZvuk = s.zvukHraje;
      s.hrajiciRelace = nullptr;
      s.zvukHraje = false;
    }
    for (auto& t : s.zalozky) zbyva += t.soubory ? 0 : 1;
  }
  if (zastavitZvuk) zvuk::PrestanPrehravat();
  if (vlastnilSoubory) {
    prikazy::AktivujKanalSouboru(*a.soubory->stav, nullptr);
    okno::ZavriSoubory();
  }
  if (bylVytrzeny) {
    okno::ZavriVytrzenou();
    okno::Vytrzeno(false);
  }
  if (bylVidet) okno::CelaObrazovka(false);
  ukazZalozky(a);
  // With no session visible `ukazZalozky` returns before it fills the bar, so the last session's
  // texts, monitors and recording state are cleared here.
  if (zbyva == 0) {
    okno::CelaObrazovka(false);
    okno::Vytrzeno(false);
    okno::StavRelace("");
    okno::MonitoryRelace(0, 0);
    okno::Nahravani(0, "");
  }
}

// True means that a session of the machine was found and asked to close, not that it has already
// ended. The pointer is copied out because `zavriRelaci` takes the lock itself.
bool ukonciPlochuStroje(Aplikace& a, int stroj) {
  RelacePtr r;
  {
    std::lock_guard z(a.technik->zalozky.zamek);
    for (auto& t : a.technik->zalozky.zalozky) {
      if (!t.soubory && t.relace->stroj == stroj) {
        r = t.relace;
        break;
      }
    }
  }
  if (!r) return false;
  zavriRelaci(a, r);
  return true;
}

void ukazBezici(Aplikace& a, int stroj) {
  bool vytrzena = false;
  {
    std::lock_guard z(a.technik->zalozky.zamek);
    auto& s = a.technik->zalozky;
    int i = -1;
    for (std::size_t j = 0; j < s.zalozky.size() && i < 0; ++j) {
      if (!s.zalozky[j].soubory && s.zalozky[j].relace->stroj == stroj) i = static_cast<int>(j);
    }
    if (i < 0) return;
    // A detached session is already on screen in its own window, so that window is raised and the
    // main selection stays as it was.
    vytrzena = s.zalozky[i].relace == s.vytrzena;
    if (!vytrzena) s.vybrana = i;
  }
  if (vytrzena) {
    okno::VytrzenouDoPopredi();
  } else {
    ukazZalozky(a);
  }
}

// The sessions are collected first because `zavriRelaci` takes the same lock. Their tabs may still
// be listed when this returns.
void zavriVsechnyRelace(Aplikace& a) {
  std::vector<RelacePtr> vsechny;
  {
    std::lock_guard z(a.technik->zalozky.zamek);
    for (auto& t : a.technik->zalozky.zalozky) {
      if (!t.soubory) vsechny.push_back(t.relace);
    }
  }
  for (auto& r : vsechny) zavriRelaci(a, r);
}

// The index is stored unchecked: a negative one means the console home, and the readers check the
// range before they use it. While a session is detached only that window's selection changes.
void prepniZalozku(Aplikace& a, int zalozka) {
  bool bezCele;
  {
    std::lock_guard z(a.technik->zalozky.zamek);
    auto& s = a.technik->zalozky;
    (s.vytrzena ? s.vybranaVytrzena : s.vybrana) = zalozka;
    // Full screen makes sense only over a session's picture, so it is left for the console home
    // and for the file tab.
    bezCele = zalozka < 0 || (vRozsahu(s, zalozka) && s.zalozky[zalozka].soubory);
  }
  if (bezCele) okno::CelaObrazovka(false);
  ukazZalozky(a);
}

void presunZalozku(Aplikace& a, int z, int na) {
  {
    std::lock_guard l(a.technik->zalozky.zamek);
    auto& s = a.technik->zalozky;
    if (z == na || !vRozsahu(s, z) || !vRozsahu(s, na)) return;
    auto t = std::move(s.zalozky[z]);
    s.zalozky.erase(s.zalozky.begin() + z);
    // After the erase, `na` is already the final position and needs no correction: moving 0 to 2
    // in ABC leaves BC, and inserting at 2 gives BCA.
    s.zalozky.insert(s.zalozky.begin() + na, std::move(t));
    s.vybrana = posunutyIndex(s.vybrana, z, na);
    s.vybranaVytrzena = posunutyIndex(s.vybranaVytrzena, z, na);
  }
  ukazZalozky(a);
}

void zavriZalozku(Aplikace& a, int index) {
  Zalozka t;
  {
    std::lock_guard z(a.technik->zalozky.zamek);
    if (!vRozsahu(a.technik->zalozky, index)) return;
    // The tab is copied because the list may change once the lock is released, and the question
    // below must run without it.
    t = a.technik->zalozky.zalozky[index];
  }
  // Closing the file tab closes the panel and leaves its session running.
  if (t.soubory) {
    zavriSoubory(a);
  } else if (potvrdKdyzPrenasi(a, t.relace)) {
    zavriRelaci(a, t.relace);
  }
}

bool potvrdKdyzPrenasi(Aplikace& a, const RelacePtr& r) {
  {
    std::lock_guard z(a.technik->zalozky.zamek);
    if (!r || a.technik->zalozky.vlastnikSouboru != r) return true;
  }
  // The panel's question is asked without the lock. With no panel there is nothing to confirm.
  const auto p = a.soubory->panel;
  return !p || p->potvrdUkonceni();
}

// Binds the file panel to the visible session and makes that session's channel current. True means
// that the session still owned the panel after its channel was activated; false means that the
// panel must not open for it.
bool pripravSouboryRelace(Aplikace& a) {
  auto& s = a.technik->zalozky;
  RelacePtr p, q;
  std::string nazevQ;
  {
    std::lock_guard z(s.zamek);
    p = videtRelaceBezZamku(s);
    q = s.vlastnikSouboru;
    if (q) nazevQ = q->nazev;
  }
  if (!p) return false;
  // The hook runs without the lock, since it may itself lead to a tab being closed. An unset hook
  // counts as no transfer running.
  if (q && q != p && a.technik->prenosSouboruBezi && a.technik->prenosSouboruBezi()) {
    okno::HlaskaRelace(
        fmt::format("Soubory jsou otevřené u „{}“ a běží přenos. Až doběhne, půjdou otevřít tady.", nazevQ));
    return false;
  }
  // Moved and bound in one step, and only to a session that still has its tab: one whose receiver
  // ended meanwhile has had its tabs closed and would keep the panel for good.
  std::shared_ptr<webrtc::DataChannel> kanal;
  bool odjinud;
  {
    std::lock_guard z(s.zamek);
    if (indexRelaceBezZamku(s, p) < 0) return false;
    // The owner is read again, because it may have changed or gone since the first block.
    odjinud = s.vlastnikSouboru && s.vlastnikSouboru != p;
    if (odjinud) {
      // Only the old owner's file tab is removed and the selections follow: in ABbC with C
      // selected at 3, the result is ABC with C at 2.
      if (int i = indexSouboru(s); i >= 0) odeberZalozkuSouboru(s, i);
    }
    s.vlastnikSouboru = p;
    s.nazevProSoubory = p->nazev;
    kanal = p->kanalSouboru;
  }
  // The remembered remote places belong to the previous owner's machine, so they are dropped only
  // when the panel changes sessions.
  if (odjinud && a.technik->zapomenVzdalenaMista) a.technik->zapomenVzdalenaMista();
  // A session without the machine's id (by a support number) finds no record again later.
  prikazy::AktivujKanalSouboru(*a.soubory->stav, std::move(kanal), p->stroj != 0);
  // A tab closed since has taken the panel from p (and cleared the channel, perhaps before p's was
  // made current): the current owner's channel is the one, and the panel does not open.
  RelacePtr ted;
  {
    std::lock_guard z(s.zamek);
    ted = s.vlastnikSouboru;
    kanal = ted ? ted->kanalSouboru : nullptr;
  }
  if (ted == p) return true;
  prikazy::AktivujKanalSouboru(*a.soubory->stav, std::move(kanal), !ted || ted->stroj != 0);
  return false;
}

// 0 stands both for no owner and for an owner whose machine id is not known.
int strojSouboru(Aplikace& a) {
  std::lock_guard z(a.technik->zalozky.zamek);
  return a.technik->zalozky.vlastnikSouboru ? a.technik->zalozky.vlastnikSouboru->stroj : 0;
}

std::int64_t relaceSouboru(Aplikace& a) {
  std::lock_guard z(a.technik->zalozky.zamek);
  return a.technik->zalozky.vlastnikSouboru ? a.technik->zalozky.vlastnikSouboru->zaznam : 0;
}

void otevriZalozkuSouboru(Aplikace& a, const std::string& /*nazev*/) {
  {
    std::lock_guard z(a.technik->zalozky.zamek);
    auto& s = a.technik->zalozky;
    // Without an owner, for example when the owner ended while the files were being opened, the
    // visible session takes the panel.
    if (!s.vlastnikSouboru) s.vlastnikSouboru = videtRelaceBezZamku(s);
    auto vlastnik = s.vlastnikSouboru;
    if (!vlastnik) return;
    int i = indexSouboru(s);
    if (i < 0) {
      i = indexRelaceBezZamku(s, vlastnik) + 1;  // 0 when the owner has no tab
      s.zalozky.insert(s.zalozky.begin() + i, Zalozka{vlastnik, true});
      // The insert pushes later tabs one place right, so both selections move with their tabs: in
      // ABC with owner B the file tab goes to 2 and a selection of C moves from 2 to 3. The
      // owner's window then selects the file tab.
      for (int* v : {&s.vybrana, &s.vybranaVytrzena}) {
        if (*v >= i) ++*v;
      }
    }
    (vlastnik == s.vytrzena ? s.vybranaVytrzena : s.vybrana) = i;
  }
  okno::CelaObrazovka(false);
  ukazZalozky(a);
}

// Removes only the tab; the session keeps its ownership of the panel, so `strojSouboru` still
// names its machine.
void zavriZalozkuSouboru(Aplikace& a) {
  {
    std::lock_guard z(a.technik->zalozky.zamek);
    auto& s = a.technik->zalozky;
    int i = indexSouboru(s);
    if (i < 0) return;
    auto vlastnik = s.zalozky[i].relace;
    s.zalozky.erase(s.zalozky.begin() + i);
    if (vlastnik == s.vytrzena) {
      s.vybranaVytrzena = indexRelaceBezZamku(s, vlastnik);
    } else if (s.vybrana == i) {
      // Looked up after the erase, so the index is already the new one: closing the selected file
      // tab of ABbC at 2 returns to B at 1.
      s.vybrana = indexRelaceBezZamku(s, vlastnik);
    } else if (s.vybrana > i) {
      --s.vybrana;
    }
  }
  ukazZalozky(a);
}

}  // namespace aplikace
