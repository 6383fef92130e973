/*
 * Routes the data channels a technician opens and carries out the control messages arriving on
 * them. PrijmiKanal sorts channels by label; a control channel gets its own kanalTechnika, and
 * zprava acts on nothing from it until ohlaseni has accepted the hello. After that, messages go to
 * the switches, the input path or a background task. Options, channels, picture and sound each
 * have their own mutex, so slow sound work does not hold up sends or rectangle lookups. Picture
 * switches do not restart capture themselves: they post a monitor index to restart_. Nastav has to
 * come before the first channel, which keeps the options it was opened with.
 */
#include "prikazy/vysilac/vysilac_ovladani.hpp"

#include <algorithm>
#include <climits>

#include <fmt/format.h>

#include "prenos/zebricek.hpp"
#include "prikazy/vysilac/vysilac_linka.hpp"
#include "prikazy/soubory/sluzba_souboru.hpp"
#include "pripravenost/pripravenost.hpp"
#include "vstupy/vstupy.hpp"
#include "zaklad/text.hpp"
#include "zvuk/zvuk.hpp"

namespace prikazy {

namespace {

bool jeOtevreny(const webrtc::DataChannel& k) { return k.readyState() == webrtc::DataChannelState::open; }

// Sends on one channel (not whatever the latest control channel is).
PosliOvladani posilaniNa(const std::shared_ptr<webrtc::DataChannel>& kanal) {
  // Held weakly, because tasks may keep this function longer than the channel lives. A vanished
  // channel gives ErrKanalZavreny, unlike Posli, which drops the message without telling the
  // caller.
  return [w = std::weak_ptr<webrtc::DataChannel>(kanal)](zaklad::Pohled z) -> zaklad::Vysledek<void> {
    auto k = w.lock();
    if (!k) return zaklad::selhani(ErrKanalZavreny);
    return k->send(z);
  };
}

prenos::Monitor naDrat(const snimac::Monitor& m) {
  // Narrowed to the widths of the wire message. Positions stay signed because a monitor left of or
  // above the origin has negative ones: X = -1920 fits, while an unsigned field would turn it into
  // 63616.
  return {static_cast<std::uint8_t>(m.Index),
          m.Primarni,
          static_cast<std::uint16_t>(m.Sirka),
          static_cast<std::uint16_t>(m.Vyska),
          static_cast<std::int16_t>(m.X),
          static_cast<std::int16_t>(m.Y),
          m.Jmeno};
}

// Goes out after both kinds of refusal in konecOdTechnika, following the plain "no" answer.
constexpr std::string_view HlaskaKonce = "relaci smí ukončit jen její vlastník, zákazník nebo správce";

}  // namespace

// One control channel: its hello and its clipboard watcher.
struct OvladaniVysilace::kanalTechnika {
  std::shared_ptr<webrtc::DataChannel> kanal;
  // A snapshot from when the channel opened: a later Nastav does not change it, and the reference
  // the dispatcher takes to it stays valid while a message is handled.
  std::shared_ptr<const VolbyOvladani> volby;
  schranka::Hlidac schranka;
  // Set once a hello of the right version came, and not cleared again; until then the next message
  // is judged as the hello.
  bool pozdraveno = false;
  bool odmitnuto = false;  // refused and closing: nothing more is looked at
};

// The options start as a default object, so volby() does not return null even before Nastav, and
// its users need no check.
OvladaniVysilace::OvladaniVysilace(ZavislostiOvladani z)
    : z_(std::move(z)), volby_(std::make_shared<VolbyOvladani>()) {}

OvladaniVysilace::~OvladaniVysilace() {
  // Stopped while the other members still exist, so a running task does not meet a half-destroyed
  // object.
  ulohy_.zastav();
  // Then the listener, if any, stops with its sender.
}

void OvladaniVysilace::Nastav(VolbyOvladani volby) {
  {
    std::lock_guard l(zamekZvuku_);
    // Has to be read before `volby` is moved from below. "ne" gives known = true and muted =
    // false; with any other text known is false, and the muted flag means nothing until prepniZvuk
    // reads the device.
    puvodniZnamo_ = volby.PuvodniTicho == "ano" || volby.PuvodniTicho == "ne";
    puvodniTicho_ = volby.PuvodniTicho == "ano";
  }
  std::lock_guard l(zamekVoleb_);
  // A new object replaces the old one instead of being written over it, so channels holding the
  // earlier snapshot can go on reading it without the lock.
  volby_ = std::make_shared<const VolbyOvladani>(std::move(volby));
}

std::shared_ptr<const VolbyOvladani> OvladaniVysilace::volby() {
  std::lock_guard l(zamekVoleb_);
  return volby_;
}

// A technician sending request after request does not pile up finished threads: the group lets them go.
void OvladaniVysilace::spust(std::function<void(std::stop_token)> f) { ulohy_.spust(std::move(f)); }

// ---- channels ----

void OvladaniVysilace::PrijmiKanal(std::shared_ptr<webrtc::DataChannel> kanal) {
  if (!kanal) return;
  const std::string& jmeno = kanal->label();
  if (jmeno == prenos::KanalPulzu) {
    {
      std::lock_guard l(zamekKanalu_);
      puls_ = kanal;
    }
    RelaceVysilace* relace = z_.relace;
    zaklad::Hodiny* hodiny = z_.hodiny;
    // The channel is captured weakly, since a handler stored in the channel must not be what keeps
    // it alive. The session and the clock are plain pointers and have to outlive the channel.
    kanal->onMessage([w = std::weak_ptr<webrtc::DataChannel>(kanal), relace, hodiny](webrtc::Message& m) {
      // Stored before the reply is tried: a pulse that arrived counts even when sending it back
      // fails.
      relace->PosledniPuls.store(hodiny->unixNs());
      if (auto k = w.lock()) (void)k->send(m.data);
    });
  } else if (jmeno == prenos::KanalSouboru) {
    prijmiKanalSouboru(std::move(kanal), SmiSoubory(), *z_.chyby);
  } else if (jmeno == prenos::KanalOvladani) {
    otevriOvladani(kanal);
  } else {
    // Nothing here reads it: kept open, each such channel (and its label) would stay for the session.
    kanal->close();
  }
}

void OvladaniVysilace::otevriOvladani(const std::shared_ptr<webrtc::DataChannel>& kanal) {
  {
    std::lock_guard l(zamekKanalu_);
    // The newest control channel takes over, so after a restored connection Posli writes to the
    // new one. The notification below wakes a PosilaniNaKonec that waits for the first.
    ovladani_ = kanal;
  }
  ovladaniPrislo_.notify_all();
  zaklad::Log& chyby = *z_.chyby;

  // Bound to this channel and the session's end. The hook goes to the input module, while the task
  // half joins ulohy_ so that the destructor stops it with the rest.
  auto sas = hlaseniSAS(posilaniNa(kanal), z_.relace->Konec());
  vstupy::NastavHlaseniSAS(std::move(sas.hook));
  ulohy_.prevezmi(std::move(sas.uloha));
  spust([kanal, hodiny = z_.hodiny, &chyby](std::stop_token stop) { hlidejObrazovku(kanal, stop, *hodiny, chyby); });

  if (std::string s = PopisStavuKlavesnice(); !s.empty()) chyby.pis(s);
  chyby.pis(popisZapisuVstupu());
  // A missing prerequisite is only logged; the channel is set up and served all the same.
  if (auto chybi = pripravenost::Zkontroluj(); !chybi.empty()) {
    chyby("⚠ ovládání nebude fungovat, {}", pripravenost::Popis(chybi));
  }

  // Shared by the close and message handlers below, which keep it alive between messages.
  auto k = std::make_shared<kanalTechnika>();
  k->kanal = kanal;
  k->volby = volby();
  k->schranka.schranka = z_.schranka;
  k->schranka.hodiny = z_.hodiny;
  // The clipboard writes to its own channel, not to the latest one: a watcher left from an earlier
  // connection must not send into the channel that replaced it.
  k->schranka.Posli = schranka::posilaniTechnikovi(
      [w = std::weak_ptr<webrtc::DataChannel>(kanal)](const prenos::Bajty& z) -> zaklad::Vysledek<void> {
        auto k = w.lock();
        if (!k) return zaklad::selhani(ErrKanalZavreny);
        return k->send(z);
      });
  kanal->onClose([k] { k->schranka.Zastav(); });
  std::weak_ptr<OvladaniVysilace> ja = weak_from_this();
  // Installed last, so the first message finds the options and the clipboard sender already filled
  // in. Locking the weak reference also keeps this object alive until zprava returns; once it is
  // gone, messages are dropped.
  kanal->onMessage([ja, k](webrtc::Message& m) {
    if (auto o = ja.lock()) o->zprava(*k, m.data);
  });
}

void OvladaniVysilace::Posli(zaklad::Pohled zprava) {
  std::shared_ptr<webrtc::DataChannel> k;
  {
    // Only the reference is copied under the lock. The send runs outside it, so it cannot block a
    // new channel from being registered.
    std::lock_guard l(zamekKanalu_);
    k = ovladani_;
  }
  if (!k || !jeOtevreny(*k)) return;
  (void)k->send(zprava);
}

PosliOvladani OvladaniVysilace::Posilani() {
  return [ja = weak_from_this()](zaklad::Pohled z) -> zaklad::Vysledek<void> {
    if (auto o = ja.lock()) o->Posli(z);
    return {};
  };
}

void OvladaniVysilace::HlasStavKvality(const prenos::StavKvality& s) { Posli(prenos::ZabalStavKvality(s)); }

PosliOvladani OvladaniVysilace::PosilaniNaKonec(std::chrono::milliseconds limit) {
  return [ja = weak_from_this(), limit](zaklad::Pohled z) -> zaklad::Vysledek<void> {
    auto o = ja.lock();
    if (!o) return {};
    {
      // The lock must be released before Posli, which takes the same non-recursive mutex. The
      // predicate returns at once if a channel is already there and ignores spurious wakeups; if
      // the limit runs out with none, Posli drops the message.
      std::unique_lock l(o->zamekKanalu_);
      o->ovladaniPrislo_.wait_for(l, limit, [&] { return o->ovladani_ != nullptr; });
    }
    o->Posli(z);
    return {};
  };
}

void OvladaniVysilace::PockejNaOdeslani(std::chrono::milliseconds limit) {
  std::shared_ptr<webrtc::DataChannel> k;
  {
    std::lock_guard l(zamekKanalu_);
    k = ovladani_;
  }
  const auto konec = std::chrono::steady_clock::now() + limit;
  // Polled every 10 ms, so the limit can be overrun by about one step: with 25 ms the checks fall
  // near 0, 10, 20 and 30, and the last one ends the wait. A channel that closes ends it early, as
  // its buffer will not drain any more.
  while (k && jeOtevreny(*k) && k->bufferedAmount() > 0 && std::chrono::steady_clock::now() < konec) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

HlasKvality OvladaniVysilace::HlaseniKvality() {
  return [ja = weak_from_this()](const prenos::StavKvality& s) {
    if (auto o = ja.lock()) o->HlasStavKvality(s);
  };
}

void OvladaniVysilace::NastavPocetKolegu(int pocet) {
  // Stored before sending, so a technician whose channel is not open yet still gets the count from
  // poOhlaseni.
  kolegu_.store(pocet);
  Posli(prenos::ZabalKolegy(std::min(pocet, 255)));
}

// ---- the dispatcher ----

void OvladaniVysilace::zprava(kanalTechnika& k, zaklad::Pohled z) {
  // Messages already under way can still arrive after close() was called; a refused channel must
  // not get another try at the hello.
  if (k.odmitnuto) return;
  const prenos::ZpravaOvladani zprava = prenos::RozbalOvladani(z, prenos::Smer::KeStroji);
  if (!k.pozdraveno) {
    ohlaseni(k, zprava);
    return;
  }
  // Valid for the whole call, because k holds the snapshot.
  const VolbyOvladani& v = *k.volby;
  zaklad::Log& chyby = *z_.chyby;
  // The handlers run one after another on the channel's callback, so a slow one delays the input
  // events behind it. A handler for an exact type wins over the generic one at the end, which
  // means a new message kind without its own handler is silently ignored.
  std::visit(
      prenos::Obsluhy{
          [&](const prenos::JmenoTechnika& t) {
            // The name from the technician's side is only logged: the customer sees the organisation's.
            chyby("ukazatel: technikova strana poslala {}, zákazníkovi ukazuji {}", zaklad::uvozovky(t.Jmeno),
                  zaklad::uvozovky(v.Firma));
          },
          [&](const prenos::Schranka& s) { schranka::prijmiOdTechnika(k.schranka, s.Text, v.Sledovani); },
          [&](const prenos::VolbaKvality& q) {
            const prenos::Pasmo p = prenos::Rozsah(q.Volba);
            chyby("kvalita: technik chce „{}“ — pás R{}–R{}, start R{} ({} kbit/s)", prenos::JmenoStupne(q.Volba),
                  p.Nej, p.Dno, p.Start, prenos::TabulkaRungu[static_cast<std::size_t>(p.Start)].Kbitu);
            // The band above is only for the log; prepniKvalitu works out the starting rung from
            // the choice itself.
            prepniKvalitu(q.Volba);
          },
          [&](const prenos::Telemetrie& t) { prijmiTelemetrii(t.Odezva, t.ZtrataPromile, t.Snimku, *z_.hodiny); },
          [&](const prenos::PraniPrenosu& p) {
            // Tries to force a key frame first and only asks for one when that reports false. Both
            // functions are copied in, so the wrapper does not depend on this call's locals.
            std::function<void()> vynut = [vynutKlicovy = z_.vynutKlicovy, pozadej = z_.pozadejKlicovy] {
              if (!vynutKlicovy()) pozadej();
            };
            prijmiPraniPrenosu(p.Rezim, p.Obraz, vynut, *z_.hodiny, chyby);
          },
          [&](const prenos::UmimKodeky& u) { prepniKodek(u.Kodeky); },
          [&](const prenos::PraniZvuku& p) { prepniZvuk(p.Prani, v.Zvuk ? kanalZDatovehoKanalu(v.Zvuk) : nullptr); },
          [&](const prenos::Nahravani& n) {
            // The copied pointer keeps the recording handler alive while its task waits. The task
            // also takes the plain value, since the message is gone by then, and a sender for the
            // channel that asked, so the answer goes back there.
            if (auto h = v.Nahravani) {
              // A consent question may wait for the customer: the dispatcher goes on meanwhile.
              spust([h, hodnota = static_cast<std::uint8_t>(n.Zacit ? 1 : 0),
                     posli = posilaniNa(k.kanal)](std::stop_token) { h->prijmi(hodnota, posli); });
            }
          },
          [&](const prenos::VyberMonitoru& m) { prepniMonitor(m.Index); },
          [&](const prenos::KonecRelace&) { konecOdTechnika(v); },
          [&](const prenos::ZadostOKlicovy& s) { klicovySnimek(s.PrvniChybejici); },
          [&](const prenos::Udalost& u) { vstup(v, u); },
          // A second hello, the machine's own kinds, unknown and refused messages.
          [](const auto&) {},
      },
      zprava);
}

void OvladaniVysilace::ohlaseni(kanalTechnika& k, const prenos::ZpravaOvladani& z) {
  const auto* ohlaseni = std::get_if<prenos::Ohlaseni>(&z);
  // The versions must be equal; a newer one is refused just like an older one.
  if (ohlaseni && ohlaseni->Verze == prenos::VerzeOvladani) {
    k.pozdraveno = true;
    poOhlaseni(k);
    return;
  }
  if (ohlaseni) {
    (*z_.chyby)("✗ technik má ovládání verze {}, tenhle stroj {} — ovládání odmítnuto", ohlaseni->Verze,
                prenos::VerzeOvladani);
  } else {
    z_.chyby->pis("✗ technik se neohlásil — ovládání odmítnuto");
  }
  // Set before closing, so that zprava ignores whatever is still delivered on this channel.
  k.odmitnuto = true;
  k.kanal->close();
}

void OvladaniVysilace::poOhlaseni(kanalTechnika& k) {
  zaklad::Log& chyby = *z_.chyby;
  zapomenPraniPrenosu();

  // Enumerated once for both the list sent and the rectangle set below, so the technician's
  // picture of the monitors and the placing of input come from the same data.
  auto monitory = z_.seznamMonitoru();
  if (auto seznam = seznamProTechnika(monitory)) {
    // Sent straight on the greeting channel: Posli would use the latest one, which may be another,
    // and would hide the error.
    if (auto r = k.kanal->send(*seznam); !r) chyby("⚠ seznam monitorů se neodeslal: {}", r.error());
  }

  // -1 means no count was ever given and nothing is sent; 0 is a real count and does go out.
  if (const int kolegu = kolegu_.load(); kolegu >= 0) {
    if (auto r = k.kanal->send(prenos::ZabalKolegy(std::min(kolegu, 255))); !r) {
      chyby("⚠ počet techniků v relaci se neodeslal: {}", r.error());
    }
  }

  // The rectangle follows the fresh list; the index is the same, so no restart.
  prepniMonitor(vybranyMonitor(), std::move(monitory));
  // Last step of the hello: the test helper waits for the clipboard's log line as the sign that
  // the rest is done.
  schranka::zapniZrcadleni(k.schranka, k.volby->Sledovani);
}

void OvladaniVysilace::konecOdTechnika(const VolbyOvladani& v) {
  RelaceVysilace& relace = *z_.relace;
  std::string_view odmitnuti;
  // Viewing mode is tested first, so it refuses even a technician who has the right to end the
  // session.
  if (v.Sledovani) {
    odmitnuti = "sledování: přišel pokyn k ukončení podpory, zahozeno";
  } else if (relace.SmiUkoncit.load()) {
    // The answer goes out before Ukonci, while the channel is still in use, and the code is stored
    // before it too, so that whoever reacts to the end finds the reason.
    Posli(prenos::ZabalKonecOdpoved(true));
    z_.chyby->pis("✗ vzdálenou podporu ukončil technik tlačítkem v liště");
    relace.UlozKod(KodTechnikUkoncilPodporu);
    relace.Ukonci();
    return;
  } else {
    odmitnuti = "pokyn k ukončení podpory od technika, který na to nemá právo — zahozeno";
  }
  (*z_.chyby)("⚠ {}", odmitnuti);
  Posli(prenos::ZabalKonecOdpoved(false));
  Posli(prenos::ZabalHlasku(HlaskaKonce));
}

void OvladaniVysilace::klicovySnimek(std::uint32_t chybi) {
  // Counts every request, including those that cannot be met.
  ++zadostiOKlicovy_;
  if (z_.pozadejKlicovy()) {
    (*z_.vystup)("  ↻ klíčový snímek na žádost technika (chybí snímek {})", chybi);
  } else if (!klicovyNeumiHlaseno_.exchange(true)) {
    z_.chyby->pis("⚠ technik žádá klíčový snímek, ale tenhle vysílač ho vynutit neumí");
  }
}

void OvladaniVysilace::vstup(const VolbyOvladani& v, const prenos::Udalost& u) {
  if (v.Sledovani) {
    z_.chyby->pis("⚠ sledování: přišel vstup od technika, zahozeno");
    return;
  }
  // Looked up for each event, so the first event after a monitor switch already lands in the new
  // rectangle.
  const Vyrez r = aktualniVyrez(v.VychoziSirka, v.VychoziVyska);
  const auto [bx, by] = u.NaBodyVeVyrezu(r.Vlevo, r.Nahore, r.Sirka, r.Vyska);
  const double x = bx, y = by;
  zapisVstup(u, x, y, *z_.chyby);
  switch (u.Druh) {
    case prenos::UdalostPohyb: vstupy::MysNa(x, y); break;
    case prenos::UdalostTlacitko:
      // Recorded as well as passed on, so that UvolniDrzene can let go of a button or key still
      // down when the session ends. Moves, wheel turns and characters leave nothing held and are
      // not recorded.
      drzene_.Tlacitko(u.Kod, u.Stisk, x, y);
      vstupy::Tlacitko(u.Kod, u.Stisk, x, y);
      break;
    case prenos::UdalostKolecko: vstupy::Kolecko(u.Svisle, u.Vodorovne); break;
    case prenos::UdalostKlavesa:
      drzene_.Klavesa(u.Kod, u.Stisk);
      vstupy::Klavesa(u.Kod, u.Stisk, u.Modifikatory);
      break;
    case prenos::UdalostZnak:
      if (auto znak = prenos::ZnakZUdalosti(u)) vstupy::Znak(*znak);
      break;
    default: (*z_.chyby)("⚠ vstup: neznámý druh události {}, zahozeno", u.Druh);
  }
}

// ---- the switches ----

int OvladaniVysilace::vybranaKvalita() {
  std::lock_guard l(zamekObrazu_);
  return kvalita_;
}

int OvladaniVysilace::vybranyMonitor() {
  std::lock_guard l(zamekObrazu_);
  return monitor_;
}

Vyrez OvladaniVysilace::aktualniVyrez(int vychoziSirka, int vychoziVyska) {
  std::lock_guard l(zamekObrazu_);
  return vyrez_.value_or(Vyrez{0, 0, vychoziSirka, vychoziVyska});
}

// The functions hold this object weakly. Once it is gone they answer with quality 0, monitor 0 and
// the default rectangle, and nastavMonitor does nothing.
PrepinaceObrazu OvladaniVysilace::Prepinace() {
  std::weak_ptr<OvladaniVysilace> ja = weak_from_this();
  PrepinaceObrazu p;
  p.vybranaKvalita = [ja] {
    auto o = ja.lock();
    return o ? o->vybranaKvalita() : 0;
  };
  p.vybranyMonitor = [ja] {
    auto o = ja.lock();
    return o ? o->vybranyMonitor() : 0;
  };
  p.aktualniVyrez = [ja](int s, int v) {
    auto o = ja.lock();
    return o ? o->aktualniVyrez(s, v) : Vyrez{0, 0, s, v};
  };
  p.nastavMonitor = [ja](int i) {
    if (auto o = ja.lock()) o->nastavMonitor(i);
  };
  return p;
}

void OvladaniVysilace::prepniKvalitu(int volba) {
  int monitor;
  {
    std::lock_guard l(zamekObrazu_);
    kvalita_ = volba;
    monitor = monitor_;
  }
  // Stored before the restart is queued, so that the restarted capture does not begin on the old
  // rung.
  kvalitaVysilace().Rung.store(startovniRung(volba));
  restart_.zkusPoslat(monitor);
}

void OvladaniVysilace::prepniKodek(std::uint8_t kodeky) {
  (*z_.chyby)("kodeky: technik umí rozbalit {}", prenos::PopisKodeku(kodeky));
  // With the HEVC bit set, the flag is not touched. Without it, the first message finds false and
  // goes on, and later ones find true and stop here, so capture restarts once. A later message
  // announcing HEVC does not lift the limit.
  if ((kodeky & prenos::KodekHevc) || hevcOdmitnut_.exchange(true)) return;
  z_.omezKodek(true);
  z_.chyby->pis("kodeky: HEVC zakázán, snímání se rozjede znovu s H.264");
  restart_.zkusPoslat(vybranyMonitor());
}

std::optional<zaklad::Bajty> OvladaniVysilace::seznamProTechnika(
    const std::pair<std::vector<snimac::Monitor>, bool>& monitory) {
  zaklad::Log& chyby = *z_.chyby;
  // The second member tells whether the enumeration worked. A successful but empty one still
  // yields a message; only a failure yields none. The test helper looks for the beginnings of
  // these log lines.
  if (!monitory.second) {
    chyby.pis("obrazovky: výčet se nepovedl, posílá se hlavní");
    return std::nullopt;
  }
  chyby("obrazovky: vyjmenováno {}", monitory.first.size());
  std::vector<prenos::Monitor> seznam;
  for (const auto& m : monitory.first) {
    chyby("obrazovky:   {} · {} · {}×{} na [{},{}]{}", m.Index, m.Jmeno, m.Sirka, m.Vyska, m.X, m.Y,
          m.Primarni ? " (hlavní)" : "");
    seznam.push_back(naDrat(m));
  }
  return prenos::ZabalSeznamMonitoru(seznam);
}

void OvladaniVysilace::ZmenaObrazovky() {
  z_.chyby->pis("obrazovky: změnilo se rozložení obrazovky, snímání se rozjede znovu");
  auto monitory = z_.seznamMonitoru();
  if (auto seznam = seznamProTechnika(monitory)) Posli(*seznam);
  const int monitor = vybranyMonitor();
  // The index is unchanged, so this only recomputes the rectangle and posts no restart; that is
  // why one is posted explicitly below.
  prepniMonitor(monitor, std::move(monitory));
  // A restart already waiting starts on the new layout too.
  restart_.zkusPoslat(monitor);
}

std::function<void()> OvladaniVysilace::HlaseniZmenObrazovky() {
  return [ja = weak_from_this()] {
    if (auto o = ja.lock()) o->ZmenaObrazovky();
  };
}

// The monitors are enumerated before the picture lock is taken, so input events do not wait for
// it.
void OvladaniVysilace::prepniMonitor(int index) { prepniMonitor(index, z_.seznamMonitoru()); }

void OvladaniVysilace::prepniMonitor(int index, std::pair<std::vector<snimac::Monitor>, bool> seznam) {
  auto& [monitory, znamy] = seznam;
  // Whatever a failed enumeration returned is not used; the rectangle then stays empty and input
  // falls back to the primary screen's size.
  if (!znamy) monitory.clear();
  int predtim;
  {
    std::lock_guard l(zamekObrazu_);
    predtim = monitor_;
    monitor_ = index;
    // Cleared first, so an index that is not in the list does not keep the previous monitor's
    // rectangle.
    vyrez_.reset();
    // The smallest rectangle around all monitors. 1920×1080 at [0,0] with 1280×1024 at [-1280,0]
    // gives left -1280, top 0, right 1920, bottom 1080, so 3200×1080 from [-1280,0]. The list must
    // not be empty, or the starting extremes would overflow in the subtraction.
    if (index == prenos::VsechnyMonitory && !monitory.empty()) {
      int vlevo = INT_MAX, nahore = INT_MAX, vpravo = INT_MIN, dole = INT_MIN;
      for (const auto& m : monitory) {
        vlevo = std::min(vlevo, m.X);
        nahore = std::min(nahore, m.Y);
        vpravo = std::max(vpravo, m.X + m.Sirka);
        dole = std::max(dole, m.Y + m.Vyska);
      }
      vyrez_ = Vyrez{vlevo, nahore, vpravo - vlevo, dole - nahore};
    } else {
      auto it = std::find_if(monitory.begin(), monitory.end(), [index](const auto& m) { return m.Index == index; });
      if (it != monitory.end()) vyrez_ = Vyrez{it->X, it->Y, it->Sirka, it->Vyska};
    }
  }
  if (index != predtim) restart_.zkusPoslat(index);
}

void OvladaniVysilace::nastavMonitor(int index) {
  std::lock_guard l(zamekObrazu_);
  monitor_ = index;
}

// ---- sound ----

void OvladaniVysilace::prepniZvuk(int prani, std::shared_ptr<kanalOdesilani> kanal) {
  zaklad::Log& chyby = *z_.chyby;
  // Held across the device calls as well, so that uklidZvuk cannot run in the middle of a start or
  // a mute.
  std::lock_guard l(zamekZvuku_);
  if (prani == 0) {
    if (!posloucha_) return;
    zastavOdposlechZamceno(zvuk::Zastav);
    posloucha_ = false;
    vratTichoZamceno(zvuk::Ztlum);
    chyby.pis("zvuk: odposlech vypnut");
    return;
  }
  if (!kanal) {
    chyby.pis("⚠ technik chce zvuk, ale kanál zvuku nevznikl");
    return;
  }
  if (posloucha_ && !zvuk::Snima()) {
    // The capture ended by itself (the sound server went away): this wish starts it again.
    zastavOdposlechZamceno(zvuk::Zastav);
    posloucha_ = false;
    chyby.pis("zvuk: odposlech mezitím skončil, zapínám ho znovu");
  }
  if (!posloucha_) {
    // Once this session set the mute, the device's state is its own doing, not the one to go back to.
    if (!puvodniZnamo_ && !tichoZmeneno_) {
      // A failed read leaves the state unknown but does not prevent listening; the mute is then
      // left alone further down.
      if (auto [ticho, vime] = z_.jeZtlumeno(); vime) {
        puvodniTicho_ = ticho;
        puvodniZnamo_ = true;
      }
    }
    auto o = spustOdposlech(std::move(kanal), zvuk::Snimej, chyby);
    if (!o) {
      chyby("⚠ odposlech nešel zapnout: {}", o.error());
      return;
    }
    odposlech_ = std::move(*o);
    posloucha_ = true;
    chyby.pis("zvuk: odposlech zapnut");
  }
  // A mute whose earlier state is unknown could not be put back: it is not touched at all.
  if (!puvodniZnamo_) {
    chyby.pis("⚠ ztlumení stroje před relací se nepodařilo zjistit, nechávám ho, jak je");
    return;
  }
  // Set before the call, so putting the state back is tried even when this call reports failure.
  tichoZmeneno_ = true;
  // Wish 1 actively unmutes, which also covers going from 2 back to 1. On a machine muted before
  // the session, wish 1 calls Ztlum(false) and the end calls Ztlum(true).
  if (auto r = zvuk::Ztlum(prani == 2); !r) {
    chyby("⚠ ztlumení stroje se nepovedlo: {}", r.error());
    return;
  }
  if (prani == 2) chyby.pis("zvuk: stroj ztlumen, slyší jen technik");
}

void OvladaniVysilace::uklidZvuk(const std::function<void()>& zastav,
                                 const std::function<zaklad::Vysledek<void>(bool)>& ztlum) {
  std::lock_guard l(zamekZvuku_);
  if (posloucha_) {
    zastavOdposlechZamceno(zastav);
    posloucha_ = false;
  }
  // Called even when nobody is listening, because the mute may still be changed after a capture
  // that failed to start again.
  vratTichoZamceno(ztlum);
}

// Only a mute state this session set is put back (it sets one only over a state known from before):
// a machine whose sound was never touched keeps whatever its user chose.
void OvladaniVysilace::vratTichoZamceno(const std::function<zaklad::Vysledek<void>(bool)>& ztlum) {
  // The flag is cleared as it is read, so a stop followed by uklidZvuk puts the state back once. A
  // failed attempt is logged and not repeated.
  if (!std::exchange(tichoZmeneno_, false)) return;
  if (auto r = ztlum(puvodniTicho_); !r) (*z_.chyby)("⚠ ztlumení stroje se nepodařilo vrátit: {}", r.error());
}

void OvladaniVysilace::zastavOdposlechZamceno(const std::function<void()>& zastav) {
  // The caller holds zamekZvuku_. The capture is stopped before the listener it feeds, and the
  // listener may be absent.
  zastav();
  if (odposlech_) {
    odposlech_->Zastav();
    odposlech_.reset();
  }
}

}  // namespace prikazy
