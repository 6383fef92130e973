#include "okno/skorapka/spust.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <variant>

#include "okno/most/obrazovka.hpp"
#include "okno/most/zokna.hpp"
#include "okno/skorapka/anone.hpp"
#include "okno/skorapka/lista.hpp"
#include "okno/skorapka/napojeni.hpp"
#include "okno/skorapka/predani.hpp"
#include "okno/skorapka/vstup_x11.hpp"
#include "okno/stav/zmeny.hpp"
#include "zaklad/signal.hpp"
#include "zaklad/utf8.hpp"

namespace okno {

namespace {

template <class... T>
bool jeZ(const Zprava& z) {
  return (std::holds_alternative<T>(z) || ...);
}

// The state a post replaces whole (a listing, a progress, a status), so that only its newest copy
// waits for the window thread; 0 for a post of its own.
std::uint32_t druhZmeny(const Zprava& z) {
  namespace zp = zpravy;
  const auto druh = static_cast<std::uint32_t>(z.index() + 1) * 2;
  if (const auto* p = std::get_if<zp::PanelSouboru>(&z)) return druh + (p->vzdaleny ? 1 : 0);
  if (const auto* v = std::get_if<zp::VolnoSouboru>(&z)) return druh + (v->vzdaleny ? 1 : 0);
  if (jeZ<zp::Stroje, zp::Relace, zp::NastavPrehled, zp::VolbyFiltru, zp::Prenos, zp::RychlostSouboru, zp::StavPrenosu,
          zp::ObnovaPrenosu, zp::StavRelace, zp::CekaniRelace, zp::MonitoryRelace, zp::Nahravani, zp::StavPrihlaseni,
          zp::StavPozvanky, zp::PlatnostParovani>(z))
    return druh;
  return 0;
}

}  // namespace

// The window thread's objects, and what the shell asks of the window on X.
struct OknoAplikace::Jadro final : SystemOken {
  std::unique_ptr<HlavniOkno> hlavni;
  std::unique_ptr<Skorapka> skorapka;
  std::unique_ptr<SpojenaSkorapka> spojena;  // the whole shell, when the start paints no frame of its own
  FrontaZmen fronta{[this] { hlavni->smycka().probud(); }};
  std::unique_ptr<PrijemPredani> predani;
  std::unique_ptr<Lista> lista;
  std::unique_ptr<OknoAnoNe> otazky;
  std::unique_ptr<StavyOkna> stavy;  // _NET_WM_STATE of the main window
  x11::Obdelnik ulozeneTechnik_, ulozeneCela_;
  bool technik_ = false, cela_ = false;
  bool zavreno = false;  // the loop ended: changes still queued are dropped

  Display* d() const { return hlavni->displej(); }
  Window w() const { return hlavni->okno(); }

  void presun(const x11::Obdelnik& o) {
    if (o.sirka > 0 && o.vyska > 0) XMoveResizeWindow(d(), w(), o.x, o.y, o.sirka, o.vyska);
  }

  float meritkoKonzole() const { return static_cast<float>(hlavni->dpi()) / 96; }

  void pevneRozmery() {
    const Umisteni& u = hlavni->umisteni();
    hlavni->pevnaVelikost(u.sirka, u.vyska);
  }

  bool maximalizovano() const { return stavy->ma(StavOkna::Maximalizovano); }

  // The client area changed size or the window was minimised: logged, kept for the caption
  // painter, then the session area follows.
  void poZmene(bool zmenseno) {
    const bool max = !zmenseno && maximalizovano();
    hlavni->stav().kresleniMaximalizovano(max);
    zaloguj(fmt::format("okno: velikost {}, klient {}x{}",
                        zmenseno ? "minimalizace"
                        : max    ? "maximalizace"
                                 : "změna",
                        hlavni->sirka(), hlavni->vyska()));
    if (!zmenseno) skorapka->poZmeneVelikosti();
  }

  // ---- SystemOken
  void ukaz() override { hlavni->ukaz(); }
  void skryj() override { hlavni->skryj(); }
  void doPopredi() override { hlavni->doPopredi(); }
  bool vPopredi() override {
    Window f = None;
    int r = 0;
    XGetInputFocus(d(), &f, &r);
    return f != None && f == w();
  }
  void upozorni() override {
    if (w() == None) return;
    XWMHints* h = XGetWMHints(d(), w());
    XWMHints prazdne{};
    XWMHints* kam = h ? h : &prazdne;
    kam->flags |= XUrgencyHint;
    XSetWMHints(d(), w(), kam);
    if (h) XFree(h);
    stavy->nastav(StavOkna::Pozornost, true);
  }
  // In front again: the attention request has done its work.
  void vpredu() {
    XWMHints* h = XGetWMHints(d(), w());
    if (h && (h->flags & XUrgencyHint)) {
      h->flags &= ~XUrgencyHint;
      XSetWMHints(d(), w(), h);
      stavy->nastav(StavOkna::Pozornost, false);
    }
    if (h) XFree(h);
  }
  void pipni() override { XBell(d(), 0); }
  bool zmenseno() override { return w() != None && x11::zmenseno(d(), w()); }
  bool videt() override { return hlavni->videt(); }
  void zmensi() override {
    if (w() != None) XIconifyWindow(d(), w(), DefaultScreen(d()));
  }
  void navrchu(bool ano) override {
    stavy->nastav(StavOkna::Navrchu, ano);
    if (ano && !hlavni->spravceOken() && w() != None) XRaiseWindow(d(), w());
  }
  void rozlozeniTechnika(bool zapnout) override {
    if (w() == None || zapnout == technik_) return;
    technik_ = zapnout;
    if (zapnout) {
      ulozeneTechnik_ = hlavni->misto();
      ramKonzole(d(), w(), true, meritkoKonzole());  // the console draws its own caption
      stavy->nastav(StavOkna::Maximalizovano, true);
    } else {
      stavy->nastav(StavOkna::Maximalizovano, false);
      ramKonzole(d(), w(), false, 1);
      pevneRozmery();
      presun(ulozeneTechnik_);
    }
  }
  void celaObrazovka(bool zapnout) override {
    if (w() == None || zapnout == cela_) return;
    cela_ = zapnout;
    if (zapnout) {
      ulozeneCela_ = hlavni->misto();
      hlavni->velikosti(1, 1, 0, 0);
      stavy->nastav(StavOkna::CelaObrazovka, true);
    } else {
      stavy->nastav(StavOkna::CelaObrazovka, false);
      if (technik_) {
        ramKonzole(d(), w(), true, meritkoKonzole());
      } else {
        pevneRozmery();
      }
      presun(ulozeneCela_);
    }
  }
  bool pridejIkonu() override { return lista && lista->pridej(); }
  void odeberIkonu() override {
    if (lista) lista->odeber();
  }
  void doSchranky(std::string_view text) override { hlavni->schranka().nastav(text); }
  void znic() override { hlavni->znic(); }
  void casovac(int id, zaklad::Trvani za, bool opakovat) override {
    hlavni->smycka().spustCasovac(id, za, opakovat, [this, id] {
      skorapka->casovacVyprsel(id);
      // Once a second: a later start that stalls mid-block is let go.
      if (id == casovac::Hodiny && predani) {
        predani->zahodStare(zaklad::skutecneHodiny().ted(), [this](int f, bool a) { sledujSpojeni(f, a); });
      }
    });
  }
  void zrusCasovac(int id) override { hlavni->smycka().zrusCasovac(id); }
  void obnov() override { hlavni->obnov(); }
  int sirka() override { return hlavni->sirka(); }
  int vyska() override { return hlavni->vyska(); }
  void anoNe(zpravy::AnoNe otazka) override {
    if (otazky && w() != None) otazky->zeptej(std::move(otazka));  // else its end wakes the asker
  }

  // Later starts heard at `cesta` from the loop, or no longer (nobody listens there then).
  void prijimej(bool ano, const std::string& cesta) {
    if (!ano) {
      if (!predani) return;
      predani->zavriSpojeni([this](int f, bool a) { sledujSpojeni(f, a); });
      hlavni->smycka().odeberFd(predani->fd());
      predani.reset();
      return;
    }
    if (!predani && !cesta.empty()) {
      if (auto p = PrijemPredani::otevri(cesta)) {
        predani = std::move(*p);
      } else {
        zaloguj(fmt::format("okno: další spuštění nemohou předávat odkazy: {}", p.error().text()));
      }
    }
    if (!predani) return;
    hlavni->smycka().pridejFd(predani->fd(),
                              [this] { predani->prijmi([this](int fd, bool a) { sledujSpojeni(fd, a); }); });
  }

  // A later start's hand-off.
  void sledujSpojeni(int fd, bool ano) {
    if (!ano) {
      hlavni->smycka().odeberFd(fd);
      return;
    }
    hlavni->smycka().pridejFd(fd, [this, fd] {
      predani->cti(
          fd,
          [this](const PrijemPredani::Prislo& p) {
            if (p.odkaz) odkazZOkna(p.odkaz->c_str());
            skorapka->doPopredi();
          },
          [this](int f, bool a) { sledujSpojeni(f, a); });
    });
  }
};

OknoAplikace::OknoAplikace(std::string cestaPredani) : cestaPredani_(std::move(cestaPredani)) {}
OknoAplikace::~OknoAplikace() = default;

bool OknoAplikace::skoncilo() {
  std::lock_guard l(m_);
  return zivot_ == Zivot::Po;
}

bool OknoAplikace::neotevreno() {
  std::lock_guard l(m_);
  return neotevreno_;
}

HlavniOkno* OknoAplikace::hlavni() {
  std::lock_guard l(m_);
  return jadro_ && zivot_ == Zivot::Bezi ? jadro_->hlavni.get() : nullptr;
}

SpojenaSkorapka* OknoAplikace::spojena() {
  std::lock_guard l(m_);
  return jadro_ && zivot_ == Zivot::Bezi ? jadro_->spojena.get() : nullptr;
}

Skorapka* OknoAplikace::skorapka() {
  std::lock_guard l(m_);
  return jadro_ && zivot_ == Zivot::Bezi ? jadro_->skorapka.get() : nullptr;
}

int OknoAplikace::spust(VolbySpusteni v) {
  auto j = std::make_shared<Jadro>();
  const bool celaSkorapka = !v.kresli;
  j->hlavni = HlavniOkno::vytvor({.displej = v.displej, .hodiny = v.hodiny, .kresli = std::move(v.kresli)});
  if (!j->hlavni) {
    // No window will come: whoever waits for an answer of a kept post is woken without one.
    std::vector<Zprava> zahodit;
    std::lock_guard l(m_);
    zivot_ = Zivot::Po;
    neotevreno_ = true;
    zahodit.swap(predOknem_);
    for (const auto& z : zahodit)
      if (std::holds_alternative<zpravy::OtazkaPanelu>(z)) --neprovedeneOtazky_;
    return 0;
  }
  HlavniOkno& h = *j->hlavni;
  StavKresleni& s = h.stav();
  j->stavy = std::make_unique<StavyOkna>(h.displej(), h.okno(), h.spravceOken());
  j->skorapka = std::make_unique<Skorapka>(s, h.zasahy(), *j);
  Skorapka& sk = *j->skorapka;
  if (celaSkorapka) j->spojena = std::make_unique<SpojenaSkorapka>(h, sk, *j, *j->stavy);
  j->lista = std::make_unique<Lista>(
      h.displej(), [&sk] { sk.listaOtevrit(); }, [&sk] { sk.listaUkoncit(); },
      [jp = j.get()](std::function<void()> f) {
        jp->fronta.posli([jp, f = std::move(f)](StavKresleni&) {
          if (!jp->zavreno) f();
        });
      });
  j->otazky = std::make_unique<OknoAnoNe>(h.displej(), h.okno());
  j->casovac(casovac::Hodiny, casovac::Tik, true);

  // From here posts queue for the loop, behind those kept before: the loop's first turn applies
  // them in the order they came.
  {
    std::lock_guard l(m_);
    for (auto& z : predOknem_) {
      const bool otazka = std::holds_alternative<zpravy::OtazkaPanelu>(z);
      if (!zarad(*j, std::move(z), std::nullopt) && otazka) --neprovedeneOtazky_;
    }
    predOknem_.clear();
    jadro_ = j;
    vlakno_ = std::this_thread::get_id();
    zivot_ = Zivot::Bezi;
  }
  std::unique_lock stavovy(h.zamekStavu());

  h.pridejObsluhu([l = j->lista.get()](XEvent& e) { return l->udalost(e); });
  h.pridejObsluhu([o = j->otazky.get()](XEvent& e) { return o->udalost(e); });
  h.pridejObsluhu([jp = j.get()](XEvent& e) {
    if (e.type == FocusIn && e.xfocus.window == jp->w()) jp->vpredu();
    return false;
  });
  h.priZavreni([&sk] { sk.zavreni(); });
  h.priZmeneVelikosti([jp = j.get()] { jp->poZmene(false); });
  h.pridejObsluhu([jp = j.get(), wmStav = XInternAtom(h.displej(), "WM_STATE", False)](XEvent& e) {
    if (e.type == PropertyNotify && e.xproperty.window == jp->w() && e.xproperty.atom == wmStav &&
        e.xproperty.state == PropertyNewValue && jp->zmenseno()) {
      jp->poZmene(true);
    }
    return false;
  });
  h.priProbuzeni([jp = j.get()] { jp->fronta.proved(jp->hlavni->stav()); });

  j->predani = std::move(v.prijem);
  if (j->predani || v.predani) j->prijimej(true, cestaPredani_);

  if (v.konec >= 0) {
    h.smycka().pridejFd(v.konec, [jp = j.get(), fd = v.konec] {
      unsigned char signal = 0;
      while (::read(fd, &signal, 1) == 1) zaloguj(fmt::format("okno: konec na signál {}", signal));
      jp->skorapka->listaUkoncit();
    });
  }
  sk.ukazDomov(false);
  j->casovac(casovac::PrvniUkazani, casovac::DoPrvnihoUkazani, false);
  if (v.pripravene) v.pripravene(h, sk);
  stavovy.unlock();

  h.bez();
  OznacOdchodDispeje(h.displejOdesel());

  {
    std::lock_guard l(m_);
    zivot_ = Zivot::Po;
  }
  // Whoever still waits for an answer of this window is woken without one.
  j->zavreno = true;
  j->fronta.proved(s);
  sk.pustOtazky();
  // The joined parts' windows go on this thread, while the connection is surely open.
  sk.napojeni = {};
  j->spojena.reset();
  j->otazky.reset();
  j->odeberIkonu();
  // Other threads may still hold the core for a query; the window thread's objects go with the
  // last of them, the window itself is already gone.
  return 0;
}

bool OknoAplikace::posli(Zprava z) {
  // A listing of up to 120 MiB is parsed before the lock, which every post and query takes.
  std::optional<VypisPanelu> vypis;
  if (auto* p = std::get_if<zpravy::PanelSouboru>(&z)) vypis = VypisPanelu::rozeber(p->polozky);
  const bool otazka = std::holds_alternative<zpravy::OtazkaPanelu>(z);
  std::lock_guard l(m_);
  if (zivot_ == Zivot::Pred) {
    if (otazka) ++neprovedeneOtazky_;
    predOknem_.push_back(std::move(z));
    return true;
  }
  if (zivot_ == Zivot::Po || !jadro_) return false;
  if (otazka) ++neprovedeneOtazky_;
  if (zarad(*jadro_, std::move(z), std::move(vypis))) return true;
  if (otazka) --neprovedeneOtazky_;
  return false;
}

// A question is counted by whoever took it; it stops counting once the loop applied it. A refused
// post is dropped here with what it carries: an asker's end wakes the asker without an answer.
bool OknoAplikace::zarad(Jadro& jadro, Zprava z, std::optional<VypisPanelu> vypis) {
  Jadro* j = &jadro;
  const std::uint32_t druh = druhZmeny(z);
  if (auto* p = std::get_if<zpravy::PanelSouboru>(&z)) {
    if (!vypis) vypis = VypisPanelu::rozeber(p->polozky);
    // Parsed off the window thread; the window swaps it in between paints.
    return j->fronta.posli(
        [j, panel = p->vzdaleny ? 1 : 0, cesta = std::move(p->cesta), vypis = std::move(*vypis),
         hlaska = std::move(p->oznameni)](StavKresleni& s) mutable {
          if (j->zavreno) return;
          s.kresleniSouboryPanel(panel, cesta, std::move(vypis), hlaska);
          j->skorapka->obnovOkno();
        },
        druh);
  }
  const bool otazka = std::holds_alternative<zpravy::OtazkaPanelu>(z);
  return j->fronta.posli(
      [this, j, otazka, z = std::move(z)](StavKresleni&) mutable {
        if (!j->zavreno) j->skorapka->proved(std::move(z));
        if (otazka) --neprovedeneOtazky_;
      },
      druh);
}

template <class T, class F>
T OknoAplikace::dotaz(F f, T jinak) {
  std::shared_ptr<Jadro> j;
  bool svoje = false;
  {
    std::lock_guard l(m_);
    if (zivot_ != Zivot::Bezi) return jinak;
    j = jadro_;
    svoje = vlakno_ == std::this_thread::get_id();
  }
  if (svoje) return f(*j);
  std::lock_guard l(j->hlavni->zamekStavu());
  if (j->hlavni->znicene()) return jinak;
  return f(*j);
}

bool OknoAplikace::existuje() {
  return dotaz<bool>([](Jadro& j) { return !j.hlavni->znicene(); }, false);
}
// The two visibilities are flags the window thread keeps: no state mutex, no X round trip, so a
// session's watcher asking often never waits for a paint.
bool OknoAplikace::hlavniVidet() {
  std::lock_guard l(m_);
  return zivot_ == Zivot::Bezi && jadro_->hlavni->videt();
}
Popisovac OknoAplikace::popisovac() {
  return dotaz<Popisovac>([](Jadro& j) { return static_cast<Popisovac>(j.hlavni->okno()); }, 0);
}
bool OknoAplikace::predejOdkaz(const std::string& odkaz) { return okno::predejOdkaz(cestaPredani_, odkaz); }

void OknoAplikace::prijimatPredani(bool ano) {
  std::shared_ptr<Jadro> j;
  bool svoje = false;
  {
    std::lock_guard l(m_);
    if (zivot_ != Zivot::Bezi) return;
    j = jadro_;
    svoje = vlakno_ == std::this_thread::get_id();
  }
  if (svoje) {
    j->prijimej(ano, cestaPredani_);
    return;
  }
  // The loop's descriptors are the window thread's: it is done there, and waited for. The signal
  // closes when the change ran or was dropped unrun.
  struct Hotovo {
    zaklad::Signal s;
    ~Hotovo() { s.zavri(); }
  };
  auto hotovo = std::make_shared<Hotovo>();
  const zaklad::Signal s = hotovo->s;
  Jadro* jp = j.get();
  const bool poslano =
      j->fronta.posli([jp, ano, cesta = cestaPredani_, hotovo = std::move(hotovo)](StavKresleni&) mutable {
        if (!jp->zavreno) jp->prijimej(ano, cesta);
        hotovo.reset();
      });
  if (poslano) s.pockej(LimitPredani);
}
ObdelnikOkna OknoAplikace::mistoProRelaci() {
  return dotaz<ObdelnikOkna>([](Jadro& j) { return j.skorapka->mistoProRelaci(); }, {});
}
int OknoAplikace::zvukRelace() {
  return dotaz<int>([](Jadro& j) { return j.hlavni->stav().kresleniJeZvukRelace(); }, 0);
}
bool OknoAplikace::celaObrazovka() {
  return dotaz<bool>([](Jadro& j) { return j.hlavni->stav().kresleniJeCelaObrazovka(); }, false);
}
bool OknoAplikace::vytrzeneVidet() {
  std::lock_guard l(m_);
  return zivot_ == Zivot::Bezi && jadro_->spojena && jadro_->spojena->vytrzene().videt();
}
VolbyRelaciOkna OknoAplikace::volbyRelaci() {
  return dotaz<VolbyRelaciOkna>(
      [](Jadro& j) {
        const StavKresleni& s = j.hlavni->stav();
        VolbyRelaciOkna v;
        v.stranka = s.stranaRelaci;
        v.naStranku = s.relaciNaStranku;
        v.kdy = s.filtrKdy;
        v.konec = s.filtrKonce;
        v.zakaznik = zaklad::naUtf16(s.kresleniFiltrZakaznikaRelace());
        v.technik = zaklad::naUtf16(s.kresleniFiltrTechnikaRelace());
        // The search text goes to the portal with the page; cut whole characters, zero-terminated.
        const std::string_view hledani = zaklad::orizniNaHraniciZnaku(s.kresleniHledaniText(), v.hledani.size() - 1);
        std::copy(hledani.begin(), hledani.end(), v.hledani.begin());
        return v;
      },
      {});
}
bool OknoAplikace::otazkaOtevrena() {
  if (neprovedeneOtazky_ > 0) return true;
  return dotaz<bool>([](Jadro& j) { return j.hlavni->stav().kresleniSouboryJeOtazka(); }, false);
}

}  // namespace okno
