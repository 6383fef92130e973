// The transmitter role: the start in order, the real screen or the link test, the end with its
// summary and exit code; around them the connection watch with its restore and the overlay poll.
#include "prikazy/vysilac/vysilac.hpp"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "bdeni/bdeni.hpp"
#include "prenos/rozpad.hpp"
#include "prenos/spojeni.hpp"
#include "prenos/zpravy.hpp"
#include "prikazy/spolecne/diagnostika.hpp"
#include "prikazy/vysilac/nahravani.hpp"
#include "prikazy/spolecne/obnova.hpp"
#include "prikazy/pokyny/pokyny.hpp"
#include "prikazy/pokyny/souhlas.hpp"
#include "prikazy/vysilac/vysilac_pokyny.hpp"
#include "prikazy/vysilac/vysilac_predstih.hpp"
#include "prikazy/spolecne/prepinace_spojeni.hpp"
#include "prikazy/spolecne/spojeni.hpp"
#include "prikazy/spolecne/vymena.hpp"
#include "prikazy/vysilac/vysilac_kanal.hpp"
#include "prikazy/vysilac/vysilac_linka.hpp"
#include "prikazy/vysilac/vysilac_ovladani.hpp"
#include "prikazy/vysilac/vysilac_regulace.hpp"
#include "prikazy/soubory/okno.hpp"
#include "prikazy/soubory/sluzba_souboru.hpp"
#include "prikazy/vysilac/vysilac_stav.hpp"
#include "pripravenost/pripravenost.hpp"
#include "schranka/schranka.hpp"
#include "signalizace/seznameni.hpp"
#include "snimac/kodovac.hpp"
#include "snimac/snimac.hpp"
#include "ukazatel/ukazatel.hpp"
#include "vstupy/vstupy.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/casovac.hpp"
#include "zaklad/pamet.hpp"
#include "zaklad/prepinace.hpp"
#include "zaklad/text.hpp"
#include "zaklad/ulohy.hpp"
#include "zvuk/zvuk.hpp"

namespace prikazy {

using namespace std::chrono_literals;
using zaklad::Vysledek;

namespace {

constexpr zaklad::Trvani Odklad = 35s;          // a disconnected connection's grace period
constexpr zaklad::Trvani CekaniNaObraz = 45s;   // from the applied answer to the open video channel
constexpr zaklad::Trvani PredKoncem = 2s;       // the summary's pause before the process ends
constexpr zaklad::Trvani ZavreniSpojeni = 1s;   // the connection's close on an end with a code
constexpr zaklad::Trvani VraceniPameti = 1min;  // free memory back to the system
// An end asked for before the technician's control channel came waits this long for it, so the reason
// reaches the technician (well inside the service's 10 s for the end).
constexpr std::chrono::milliseconds CekaniNaOvladaniPredKoncem = 3s;
constexpr zaklad::Trvani StariPrenosu = std::chrono::hours(24 * 7);  // unfinished transfers cleaned at start
constexpr std::string_view TextPanelu = "Probíhá vzdálená podpora";

// Closes the connection, so that the technician's side sees the end instead of a silent peer and
// ends too; a close that hangs (a stack that stopped answering) is not waited for past `max`.
void zavriSpojeni(const std::shared_ptr<webrtc::PeerConnection>& spojeni, zaklad::Trvani max) {
  zaklad::Signal hotovo;
  std::thread([spojeni, hotovo]() mutable {
    spojeni->close();
    hotovo.zavri();
  }).detach();
  if (!hotovo.pockej(max)) zaklad::chyby()("⚠ spojení se nezavřelo do {}, končím bez toho", zaklad::trvani(max));
}

// Ends the process at once: the operating system releases the lock, the keep-awake request and
// the sockets.
[[noreturn]] void skonci(int kod) {
  // Only the two output streams: flushing every stream would wait for a thread blocked reading one.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(kod);
}

// The end reason the technician reads (short enough for the portal's reason field).
constexpr std::string_view ChybaRelaceWayland =
    "✗ zákazník je přihlášený v relaci Wayland, obraz ani ovládání nepůjdou — ať se přihlásí do relace „GNOME na Xorg“";

// A start step that failed.
[[noreturn]] void selhalo(std::string_view radek) {
  zaklad::chyby().pis(radek);
  skonci(1);
}

zaklad::Bajty nahodnaData(std::size_t n) {
  zaklad::Bajty b(n);
  std::size_t hotovo = 0;
  while (hotovo < n) {
    const ssize_t r = getrandom(b.data() + hotovo, n - hotovo, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;  // the rest stays zero: the link test measures the link, not the bytes
    hotovo += static_cast<std::size_t>(r);
  }
  return b;
}

// What the session's callbacks share. One per process, never freed: the stack's and the watch's
// threads may still call in while the process ends.
struct stavVysilace {
  VolbyVysilace v;
  std::shared_ptr<webrtc::PeerConnection> spojeni;
  std::shared_ptr<webrtc::DataChannel> obraz;
  std::shared_ptr<prenos::HlidacRozpadu> hlidac;
  std::atomic<std::shared_ptr<obnovaProtejsku>> obnova;
  ukazatel::panelRelace panel;
  std::shared_ptr<OvladaniVysilace> ovladani;
  std::atomic<bool> obnovuje{false};  // a restore of the connection is under way
};

// The technician's side ends with the connection's close: what was said to it goes first, and
// neither waits past its bound.
void zavriPoHlasce(stavVysilace& s) {
  if (s.ovladani) s.ovladani->PockejNaOdeslani(std::chrono::duration_cast<std::chrono::milliseconds>(ZavreniSpojeni));
  zavriSpojeni(s.spojeni, ZavreniSpojeni);
}

// A failure once the technician is connected: the technician reads its line at once instead of
// waiting out a restore of a peer that is gone.
[[noreturn]] void selhaloPoSpojeni(stavVysilace& s, const std::string& radek) {
  zaklad::chyby().pis(radek);
  if (s.ovladani) (void)s.ovladani->PosilaniNaKonec(CekaniNaOvladaniPredKoncem)(prenos::ZabalHlasku(radek));
  zavriPoHlasce(s);
  skonci(1);
}

// The disconnect watch's end: a restore, or the session ends with code 6.
bool poRozpadu(stavVysilace& s, const std::string& duvod) {
  RelaceVysilace& r = relaceVysilace();
  zaklad::vystup()("  spojení ztraceno: {}", duvod);
  if (auto o = s.obnova.load()) {
    const std::stop_token stop = r.Konec().token();
    s.obnovuje = true;
    const bool obnoveno =
        zkusObnovit([&o, &stop] { return o->Nabidni(stop); }, *s.spojeni, zaklad::skutecneHodiny(), stop);
    s.obnovuje = false;
    if (obnoveno) return true;
    // Given up because the session ends anyway: that is no lost connection.
    if (r.Konec().zavreny()) return false;
  }
  r.UlozZtratuSpojeni();
  r.Ukonci();
  return false;
}

void priStavuIce(stavVysilace& s, webrtc::IceConnectionState stav) {
  using S = webrtc::IceConnectionState;
  zaklad::vystup()("  spojení: {}", webrtc::name(stav));
  switch (stav) {
    case S::connected:
    case S::completed: s.hlidac->Spojeno(); break;
    case S::disconnected:
      if (s.hlidac->Vypadlo()) zaklad::vystup()("  čekám na návrat spojení (nejdéle {})", zaklad::trvani(Odklad));
      break;
    case S::failed: s.hlidac->Selhalo(std::string(webrtc::name(stav))); break;
    case S::closed: relaceVysilace().Ukonci(); break;
    default: break;
  }
}

// The candidates of both sides when the video channel did not open.
void vypisObeStrany(const webrtc::PeerConnection& pc, zaklad::Log& log) {
  auto strana = [&log](const std::optional<webrtc::SessionDescription>& d, std::string_view nadpis) {
    if (!d) return;
    log("{}{}", nadpis, shrniKandidaty(d->sdp));
    for (const std::string& radek : vypisKandidaty(d->sdp)) log("    {}", radek);
  };
  strana(pc.localDescription(), "  moje nabídky:  ");
  strana(pc.remoteDescription(), "  jejich:        ");
}

// Software HEVC does not keep up with a full-size screen; without a hardware HEVC encoder the
// picture goes as H.264. A small trial of the hardware encoders alone tells: opening the software
// HEVC encoder only to learn it is one would hold up the first picture.
void bezHardwaruJenH264(zaklad::Log& log) {
  const auto kodek = snimac::kodekZkusebnihoKodovace(true);
  if (kodek && *kodek == "HEVC") return;
  snimac::OmezKodek(true);
  log.pis("kodeky: bez hardwarového kodéru HEVC posílám H.264, softwarový by nestíhal");
}

// A frame travels as one message after its header, and the technician's side takes no message
// longer than it announced: the encoder keeps every frame within that, or the frame is lost whole.
// The capture starts before the peer's description is known, within what this system's receivers
// and browsers announce; a peer that takes less restarts the encoder once the channel is open.
bool snimkyDoZpravy(const webrtc::DataChannel& obraz) {
  const std::size_t strop = stropPoOtevreni(obraz.maxMessageSize());
  if (strop == 0) return false;
  snimac::OmezVelikostSnimku(strop);
  return true;
}

// The one-transmitter lock, unless no screen is sent or the service holds it.
bdeni::Uvolneni zamekVysilace(const VolbyVysilace& v) {
  if (!v.Obrazovka || v.ZamekDrziSluzba) return {};
  auto z = bdeni::zamkniVysilac();
  if (!z) selhalo(fmt::format("✗ {}", z.error()));
  return std::move(*z);
}

// The connection with the channels the transmitter opens: the picture (required) and the sound
// (none when it could not be made).
std::shared_ptr<webrtc::DataChannel> zalozSpojeni(stavVysilace& s, const prenos::NastaveniSpojeni& nastaveni) {
  auto pc = prenos::NoveSpojeni(nastaveni);
  if (!pc) selhalo(fmt::format("✗ spojení nevzniklo: {}", pc.error()));
  s.spojeni = *pc;

  auto obraz = prenos::ZalozKanalObrazu(*s.spojeni);
  if (!obraz) selhalo(fmt::format("✗ kanál nevznikl: {}", obraz.error()));
  s.obraz = *obraz;
  SledujFrontuObrazu([k = s.obraz] { return k->bufferedAmount(); });
  SledujLinku(linkaProSoubory);

  std::shared_ptr<webrtc::DataChannel> zvuk;
  if (auto z = prenos::ZalozKanalZvuku(*s.spojeni)) {
    zvuk = *z;
  } else {
    zaklad::chyby()("⚠ kanál zvuku nevznikl, zvuk nepůjde přenášet: {}", z.error());
  }
  return zvuk;
}

// What the session's wiring hands on to the sending.
struct zapojeniRelace {
  zaklad::Signal otevren;  // the picture channel opened
  std::shared_ptr<obsluhaNahravani> nahravani;
  int sirkaObrazovky = 0;
  int vyskaObrazovky = 0;
};

// Text the technician put on the customer's clipboard outlives the transmitter only with the
// clipboard manager.
void predejSchranku() {
  auto r = schranka::PredejSpravci();
  if (!r) zaklad::chyby()("⚠ schránka: text se nepodařilo předat správci schránky: {}", r.error());
  else if (*r) zaklad::chyby().pis("schránka: text předán správci schránky");
}

// The session's handlers before the exchange: the picture channel's open and close, the overlay,
// the control channel with its end step, recording consent, rights, the instruction reader, the
// incoming channels and the connection watch.
zapojeniRelace zapojRelaci(stavVysilace& s, const VolbyVysilace& v, const std::shared_ptr<webrtc::DataChannel>& zvuk,
                           zaklad::SkupinaUloh& beh) {
  RelaceVysilace& r = relaceVysilace();
  zapojeniRelace z;
  s.obraz->onOpen([otevren = z.otevren]() mutable { otevren.zavri(); });
  s.obraz->onClose([&s] { poZavreniObrazu(relaceVysilace(), *s.spojeni); });
  r.PosledniPuls = zaklad::skutecneHodiny().unixNs();
  s.panel.zapnout = [](std::string_view text, bool sTlacitkem) { ukazatel::Zapni(text, sTlacitkem); };
  s.panel.vypnout = [] { ukazatel::Vypni(); };
  s.ovladani = std::make_shared<OvladaniVysilace>();
  r.NastavKrokKonce(
      [&s] {
        s.ovladani->UvolniDrzene();
        s.ovladani->uklidZvuk(zvuk::Zastav, zvuk::Ztlum);
        predejSchranku();
      },
      [&s] { s.panel.zhasni(); });
  std::tie(z.sirkaObrazovky, z.vyskaObrazovky) = vstupy::RozmeryObrazovky();

  z.nahravani = novaObsluhaNahravani(v.Nahravat, v.Viditelna && v.Obrazovka, v.Jednorazova, r.Konec());

  NastavSmiSoubory(v.Soubory);
  // One-off help: the parent application counts the finished transfers from standard output.
  if (v.Jednorazova) PriDokonceniPrenosu([] { (void)pisVse(STDOUT_FILENO, RadekPrenosuHotovo()); });
  r.SmiUkoncit = v.SmiUkoncit;

  // The parent's request to end by signal: the technician is told why and the end step runs, as
  // after an end line.
  beh.spust([o = s.ovladani](std::stop_token stop) {
    if (const auto kod = cekejNaZadostOKonec(stop))
      ukonciNaZadost(*kod, o->PosilaniNaKonec(CekaniNaOvladaniPredKoncem));
  });

  // In one-off help standard input belongs to the recording-consent dialogue.
  if (v.Pokyny && !v.Jednorazova) {
    beh.spust([o = s.ovladani, nahravani = z.nahravani](std::stop_token stop) {
      ObsluhyPokynu obsluhy = obsluhyPokynuVysilace(
          o->Posilani(), [o](int n) { o->NastavPocetKolegu(n); }, nahravani);
      obsluhy.naKonec = [posli = o->PosilaniNaKonec(CekaniNaOvladaniPredKoncem)](const std::string& duvod) {
        ukonciPokynem(duvod, posli);
      };
      ctiPokynyPrav(0, obsluhy.naPravo, obsluhy.naKonec, obsluhy.naKolegy, stop);
    });
  }

  s.ovladani->Nastav({.Sledovani = v.Sledovani,
                      .Firma = v.Firma,
                      .Zvuk = zvuk,
                      .Nahravani = z.nahravani,
                      .VychoziSirka = z.sirkaObrazovky,
                      .VychoziVyska = z.vyskaObrazovky,
                      .PuvodniTicho = v.PuvodniTicho});
  s.spojeni->onDataChannel([o = s.ovladani](std::shared_ptr<webrtc::DataChannel> k) { o->PrijmiKanal(std::move(k)); });

  s.hlidac = prenos::NovyHlidacRozpadu(Odklad, [&s](const std::string& duvod) { return poRozpadu(s, duvod); });
  s.spojeni->onIceConnectionStateChange([&s](webrtc::IceConnectionState stav) { priStavuIce(s, stav); });
  return z;
}

// The offer through the signalling and the answer back; then a broken connection can be restored.
void seznamSe(stavVysilace& s, const VolbyVysilace& v, const prenos::NastaveniSpojeni& nastaveni) {
  zaklad::Log& chyby = zaklad::chyby();
  zaklad::Hodiny& hodiny = zaklad::skutecneHodiny();
  zaklad::Okamzik nastaveno{};
  Vymena vymena{.nabizi = true,
                .volba = {v.Seznameni, v.Sluzba, v.Relace, v.Klic},
                .cekat = v.Cekat,
                .hodiny = &hodiny,
                .slova = {.sestaveni = "nabídka nevznikla", .ulozeni = "nabídku nelze uložit"}};
  vymena.poKroku = [&](KrokVymeny k) {
    switch (k) {
      case KrokVymeny::Nastaveni: nastaveno = hodiny.ted(); break;
      case KrokVymeny::Sber:
        if (auto mistni = s.spojeni->localDescription()) {
          chyby("ice: adresy posbírány za {} — {}", zaklad::zaokrouhli(hodiny.ted() - nastaveno),
                shrniKandidaty(mistni->sdp));
          for (const std::string& radek : rozborKandidatu(mistni->sdp)) chyby("ice:   {}", radek);
        }
        break;
      case KrokVymeny::Ulozeni: zaklad::vystup().pis("Nabídka uložena, čekám na druhou stranu…"); break;
      default: break;
    }
  };
  auto hotovo = vymenPopisy(s.spojeni, nastaveni, vymena);
  if (!hotovo) selhalo(fmt::format("✗ {}", hotovo.error()));
  s.obnova.store(hotovo->obnova);
}

void pockejNaObraz(stavVysilace& s, zaklad::Signal& otevren) {
  if (!otevren.pockej(CekaniNaObraz)) {
    zaklad::chyby()("✗ kanál se neotevřel do {}", zaklad::trvani(CekaniNaObraz));
    vypisObeStrany(*s.spojeni, zaklad::chyby());
    skonci(1);
  }
  zaklad::vystup().pis("✓ kanál otevřen, posílám");
  zaklad::vystup().pis(prenos::Cesta(*s.spojeni));
}

// The picture path's pieces; they live until the session's tasks are joined.
struct odesilani {
  explicit odesilani(const std::shared_ptr<webrtc::DataChannel>& obraz)
      : kanal(kanalZDatovehoKanalu(obraz)), odesilatel(kanal) {}
  std::shared_ptr<kanalOdesilani> kanal;
  OdesilatelSnimku odesilatel;
  std::shared_ptr<frontaSnimku> fronta = std::make_shared<frontaSnimku>();
  std::shared_ptr<CasySnimku> casy = std::make_shared<CasySnimku>();
  bool panelZapnut = false;
};

// A picture that stopped leaving while ICE stays connected is a break the state events never
// report: the restore is offered from here, and the technician's side, whose picture stands, waits
// to answer it. False when the connection is not up: the disconnect watch has that break.
bool obnovObraz(stavVysilace& s, const std::string& duvod) {
  if (s.spojeni->connectionState() != webrtc::PeerConnectionState::connected) return false;
  s.hlidac->Selhalo(duvod);
  return true;
}

// A picture that stopped for good: the technician is told, and a restore that did not bring the
// picture back ends the session as a lost connection.
KonecObrazu konecObrazu(stavVysilace& s) {
  return [rekni = s.ovladani->PosilaniNaKonec(CekaniNaOvladaniPredKoncem)](bool ztraceno) {
    (void)rekni(prenos::ZabalHlasku("✗ obraz od zákazníka přestal jít, relace končí — připojte se znovu"));
    if (ztraceno) relaceVysilace().UlozZtratuSpojeni();
    relaceVysilace().Ukonci();
  };
}

void hlidejOdtokObrazu(stavVysilace& s, odesilani& o, zaklad::SkupinaUloh& beh) {
  beh.spust([&s, &o, ukonci = konecObrazu(s)](std::stop_token) {
    hlidejOdtok(
        o.odesilatel, [&s] { return s.spojeni->connectionState() == webrtc::PeerConnectionState::connected; },
        [&s](const std::string& duvod) { return obnovObraz(s, duvod); }, ukonci, relaceVysilace().Konec(),
        zaklad::skutecneHodiny(), zaklad::chyby(), [&s] { return s.obnovuje.load(); });
  });
}

// The customer's panel with its watch, or the line that there is none.
void ukazPanel(stavVysilace& s, const VolbyVysilace& v, const zapojeniRelace& z, zaklad::SkupinaUloh& beh,
               odesilani& o) {
  if (!v.Viditelna) {
    zaklad::chyby().pis("upozornění: vypnuté — zákazník neuvidí, že je někdo připojený");
    return;
  }
  ukazatel::SDotazem(!v.Jednorazova);
  o.panelZapnut = s.panel.zapni(TextPanelu, true);
  if (o.panelZapnut && !v.Firma.empty()) {
    ukazatel::Technik(v.Firma);
    z.nahravani->nastavTechnika(v.Firma);
  }
  beh.spust([rekni = s.ovladani->PosilaniNaKonec(CekaniNaOvladaniPredKoncem)](std::stop_token) {
    hlidejPanel(relaceVysilace(), {ukazatel::ChceOdebrat, ukazatel::ChceUkoncit, rekni});
  });
}

// The capture starts while the connection is still being made: its first start (the trial
// encoder, the duplication, the encoder, the first frame) then overlaps the meeting and ICE
// instead of following the open picture channel.
struct predstihSnimani {
  zaklad::Vysledek<void> spusteno = zaklad::ok();
  std::jthread vlakno;
  std::shared_ptr<drzeniSnimku> drzeni;

  // The channel opened and the pump runs: what waits goes first, straight to the sender; without
  // a key frame among it, one is asked for.
  zaklad::Vysledek<void> otevri(OdesilatelSnimku& odesilatel) {
    vlakno = {};
    if (!spusteno) return spusteno;
    if (!drzeni->Otevri([&odesilatel](zaklad::Bajty data, bool klicovy) { odesilatel.Posli(data, klicovy); })) {
      snimac::PozadejOKlicovySnimek();
    }
    return zaklad::ok();
  }
};

void rozjedSnimaniPredem(stavVysilace& s, const VolbyVysilace& v, const zapojeniRelace& z, zaklad::SkupinaUloh& beh,
                         odesilani& o, predstihSnimani& p) {
  const PrepinaceObrazu prepinace = s.ovladani->Prepinace();
  kvalitaVysilace().Rung = startovniRung(prepinace.vybranaKvalita());
  SpousteniSnimani spousteni;
  spousteni.volby = {v.Sirka, v.Kbitu, v.Fps, z.sirkaObrazovky, z.vyskaObrazovky};
  spousteni.prepinace = prepinace;
  snimac::OmezVelikostSnimku(predbeznyStropSnimku());
  p.drzeni = std::make_shared<drzeniSnimku>(zpetneVolaniSnimku(o.casy, o.fronta), StropFronty);
  spousteni.zpetne = [d = p.drzeni](zaklad::Bajty data, bool klicovy) { d->Snimek(std::move(data), klicovy); };
  // A new screen size or layout: the technician's list, then a restart through the one owner.
  snimac::PriZmeneObrazovky(s.ovladani->HlaseniZmenObrazovky());
  p.vlakno = std::jthread([&s, &beh, &p, spousteni = std::move(spousteni)] {
    bezHardwaruJenH264(zaklad::chyby());
    p.spusteno = rozjedSnimani(s.ovladani->FrontaRestartu(), spousteni, beh);
  });
}

// The real screen: the panel, the capture's tasks and regulation, the capture let through to the
// channel, until the session ends or the technician stays silent.
void posilejObrazovku(stavVysilace& s, const VolbyVysilace& v, const zapojeniRelace& z, zaklad::SkupinaUloh& beh,
                      odesilani& o, predstihSnimani& predstih) {
  zaklad::Log& chyby = zaklad::chyby();
  RelaceVysilace& r = relaceVysilace();
  const zaklad::Signal& konec = r.Konec();
  const PrepinaceObrazu prepinace = s.ovladani->Prepinace();
  zaklad::Fronta<int>& restart = s.ovladani->FrontaRestartu();

  const NastaveniStartu n = nastaveniProStart(v.Sirka, v.Kbitu, v.Fps, z.sirkaObrazovky, z.vyskaObrazovky, prepinace);
  zaklad::vystup()("Posílám skutečnou obrazovku (R{}: {}, {} kbit/s, strop {} sn/s)", mezRungu(kvalitaVysilace().Rung),
                   n.Sirka > 0 ? fmt::format("zmenšuji na šířku {}", n.Sirka) : std::string("nezmenšuji"), n.Kbitu,
                   n.Fps);

  ukazPanel(s, v, z, beh, o);

  beh.spust([&o, &konec](std::stop_token) { pumpuj(*o.fronta, o.odesilatel, konec); });
  beh.spust([&o, &konec](std::stop_token) { hlidejZaseknuti(*o.casy, *o.fronta, *o.kanal, konec); });
  // A capture or a sending that stopped ends the session; the technician is told, not left waiting.
  beh.spust([&s, &o, &konec, ukonci = konecObrazu(s)](std::stop_token) {
    hlidejKonecSnimani(
        o.odesilatel, konec, ukonci, zaklad::skutecneHodiny(), zaklad::chyby(), snimac::Skoncilo,
        [&s](const std::string& duvod) { return obnovObraz(s, duvod); }, [&s] { return s.obnovuje.load(); });
  });
  VstupyRegulace regulace;
  regulace.odesilatel = &o.odesilatel;
  regulace.fronta = o.fronta.get();
  regulace.obraz = o.kanal;
  regulace.spojeni = s.spojeni;
  regulace.prepinace = prepinace;
  regulace.restart = &restart;
  regulace.hlas = s.ovladani->HlaseniKvality();
  beh.spust([&konec, regulace](std::stop_token) { regulujZebrik(regulace, konec); });
  beh.spust([&o, &konec](std::stop_token) { doostrujVKlidu(*o.casy, konec); });

  if (auto sp = predstih.otevri(o.odesilatel); !sp) {
    selhaloPoSpojeni(s, fmt::format("✗ snímání se nerozjelo: {}", sp.error()));
  }
  if (snimkyDoZpravy(*s.obraz)) restart.zkusPoslat(prepinace.vybranyMonitor ? prepinace.vybranyMonitor() : 0);
  vypisKoder(chyby);

  if (v.Vterin < 1) {
    konec.pockej();
  } else if (const zaklad::Trvani limit = std::chrono::seconds(v.Vterin);
             cekejNaKonecNeboTicho(konec, r.PosledniPuls, limit, zaklad::skutecneHodiny())) {
    chyby("✗ technik se {} neozval, končím relaci", zaklad::trvani(limit));
  }
  snimac::ZastavVysilani();
  snimac::PriZmeneObrazovky(nullptr);
}

// The summary and the way out: a session that ended with a code ends the process with it at once;
// one that ended with 0 stops its tasks and lets go of the keep-awake request and the lock.
int zakonci(stavVysilace& s, odesilani& o, zaklad::SkupinaUloh& beh, const bdeni::Uvolneni& pustBdeni,
            const bdeni::Uvolneni& pustZamek) {
  RelaceVysilace& r = relaceVysilace();
  // A session that ended closes before the summary's pause: the technician's side ends on the
  // close, and its picture watch would take the pause for a stall. (A link test that ran its time
  // keeps the pause for its last frames.)
  const int kod = r.Kod();
  if (kod != 0 || r.Konec().zavreny()) {
    s.hlidac->Zavri();
    zavriPoHlasce(s);
  }
  zaklad::vystup().pis(souhrnOdeslani(o.odesilatel.Pocitadla(), s.ovladani->ZadostiOKlicovy()));
  std::this_thread::sleep_for(PredKoncem);
  if (kod != 0) skonci(kod);

  if (o.panelZapnut) s.panel.zhasni();
  o.fronta->Zavri();
  s.hlidac->Zavri();
  r.Ukonci();
  s.spojeni->close();
  beh.zastav();
  s.ovladani.reset();  // its own tasks end with it
  pustBdeni();
  if (pustZamek) pustZamek();
  return 0;
}

int vysilej(VolbyVysilace v) {
  zaklad::nastavPametDlouheRelace();
  zaklad::Log& chyby = zaklad::chyby();
  static stavVysilace* const sdileny = new stavVysilace;
  stavVysilace& s = *sdileny;
  s.v = v;
  zaklad::SkupinaUloh beh;  // stopped and joined on the way out of a session that ended with 0
  zachytavejZadostOKonec();

  NastavFirmuRelace(v.Firma);
  UklidStarePrenosy(true, StariPrenosu);
  const bdeni::Uvolneni pustZamek = zamekVysilace(v);
  const bdeni::Uvolneni pustBdeni = bdeni::Drz(bdeni::DuvodPodpory);

  if (const char* k = std::getenv("SEZNAMENI_KLIC"); k && *k) v.Klic = k;
  if (auto chybi = pripravenost::Zkontroluj(); !chybi.empty()) {
    // On a Wayland desktop the technician would get a black screen: the session ends before it
    // begins, and this line is the reason the technician is told.
    const auto w = std::ranges::find(chybi, pripravenost::RelaceWayland().Kod, &pripravenost::Chybejici::Kod);
    if (w != chybi.end()) selhalo(ChybaRelaceWayland);
    chyby("⚠ {}", pripravenost::Popis(chybi));
  }

  const prenos::NastaveniSpojeni nastaveni = nastaveniSpojeni(v.JenIPv4, v.JenRelay);
  nastaveni.OhlasTurn(chyby);
  const std::shared_ptr<webrtc::DataChannel> zvuk = zalozSpojeni(s, nastaveni);
  zapojeniRelace z = zapojRelaci(s, v, zvuk, beh);
  odesilani o(s.obraz);
  predstihSnimani predstih;
  if (v.Obrazovka) rozjedSnimaniPredem(s, v, z, beh, o, predstih);

  seznamSe(s, v, nastaveni);
  pockejNaObraz(s, z.otevren);
  hlidejOdtokObrazu(s, o, beh);
  beh.spust([](std::stop_token) {
    zaklad::vracejVolnouPamet(zaklad::skutecneHodiny(), VraceniPameti, relaceVysilace().Konec().token());
  });

  if (v.Obrazovka) {
    posilejObrazovku(s, v, z, beh, o, predstih);
  } else {
    const zaklad::Bajty data = nahodnaData(static_cast<std::size_t>(v.Velikost) * 1024);
    posilejZkusebne(o.odesilatel, data, v.Fps, v.Vterin, relaceVysilace().Konec(), zaklad::skutecneHodiny());
  }
  return zakonci(s, o, beh, pustBdeni, pustZamek);
}

}  // namespace

std::expected<VolbyVysilace, int> volbyVysilace(const std::vector<std::string>& argumenty, zaklad::Log& log,
                                                zaklad::Log& napoveda) {
  VolbyVysilace v;
  zaklad::Prepinace p("vysilac");
  pridejPrepinaceSpojeni(p, {&v.Seznameni, &v.Sluzba, &v.Relace, &v.Klic, &v.Cekat, &v.JenIPv4, &v.JenRelay});
  p.cele("fps", &v.Fps, 60, "strop snímků za vteřinu (skutečnou hodnotu určuje stupeň kvality)");
  p.cele("velikost", &v.Velikost, 40, "velikost umělého snímku v kB (jen bez -obrazovka)");
  p.cele("vterin", &v.Vterin, 10, "jak dlouho posílat; 0 = dokud technik nepoloží");
  p.logicky("obrazovka", &v.Obrazovka, false, "posílat skutečnou obrazovku místo umělých dat");
  p.cele("sirka", &v.Sirka, 0, "na jakou šířku obraz zmenšit natvrdo (0 = řídí stupeň kvality)");
  p.cele("kbitu", &v.Kbitu, 0, "cílová rychlost kodéru v kbit/s natvrdo (0 = řídí stupeň kvality)");
  p.logicky("pripominat", &v.Pripominat, true, "ukázat uživateli okno, když chybí povolení");
  p.logicky("viditelna", &v.Viditelna, true, "ukázat zákazníkovi, že je někdo připojený");
  p.logicky("soubory", &v.Soubory, true, "povolit technikovi přenos souborů");
  p.logicky("jednorazova", &v.Jednorazova, false, "jde o jednorázovou pomoc; zákazník smí relaci ukončit tlačítkem");
  p.logicky("sledovani", &v.Sledovani, false, "režim sledování: technik jen kouká, žádný vstup se nepoužije");
  p.logicky("smi-ukoncit", &v.SmiUkoncit, false, "technik téhle relace smí ukončit celou vzdálenou podporu");
  p.logicky("nahravat", &v.Nahravat, false, "zákazník povolil nahrávání relace bez potvrzení");
  p.logicky("pokyny", &v.Pokyny, false, "číst na vstupu pokyny rodiče (změny práv za běhu relace)");
  p.text("firma", &v.Firma, "",
         "jméno organizace pro zákazníka, z portálu; jméno od technikovy strany se nepoužije nikdy");
  p.logicky("zamek-drzi-sluzba", &v.ZamekDrziSluzba, false, "zámek jednoho vysílače drží služba (víc techniků naráz)");
  p.text("puvodni-ticho", &v.PuvodniTicho, "", "ztlumení stroje před první relací (ano/ne), od služby");
  if (auto kod = p.zpracuj(argumenty, log, napoveda)) return std::unexpected(*kod);

  // The link test divides a second by -fps (no number of a flag is negative).
  if (!v.Obrazovka && v.Fps < 1) {
    log.pis(fmt::format("neplatná hodnota {} přepínače -fps: bez -obrazovka musí být aspoň 1",
                        zaklad::uvozovky(std::to_string(v.Fps))));
    log.pis(p.pouziti());
    return std::unexpected(2);
  }
  return v;
}

int Vysilac(const std::vector<std::string>& argumenty) {
  auto v = volbyVysilace(argumenty);
  if (!v) return v.error();
  return vysilej(std::move(*v));
}

std::string souhrnOdeslani(const PocitadlaSnimku& p, std::int64_t zadostiOKlicovy) {
  constexpr double MB = 1024.0 * 1024.0;
  const double podil = p.Bajtu > 0 ? 100.0 * static_cast<double>(p.KlicovychBajtu) / static_cast<double>(p.Bajtu) : 0;
  return fmt::format(
      "\nOdesláno {} snímků, {:.2f} MB\n"
      "  z toho klíčových: {} snímků, {:.2f} MB ({:.0f} % objemu)\n"
      "Zahozeno pro plnou frontu: {} z {} snímků (strop {} kB)\n"
      "  z toho klíčových: {} z {} (strop {} kB, dvojnásobný)\n"
      "Žádostí o klíčový snímek: {}\n",
      p.Odeslano, static_cast<double>(p.Bajtu) / MB, p.Klicovych, static_cast<double>(p.KlicovychBajtu) / MB, podil,
      p.Zahozeno, p.Odeslano + p.Zahozeno, StropFronty / 1024, p.ZahozenoKlicovych, p.ZahozenoKlicovych + p.Klicovych,
      StropFrontyKlicovy / 1024, zadostiOKlicovy);
}

void posilejZkusebne(OdesilatelSnimku& odesilatel, zaklad::Pohled data, int fps, int vterin,
                     const zaklad::Signal& konec, zaklad::Hodiny& hodiny) {
  if (vterin <= 0 || fps < 1) return;
  const zaklad::Trvani interval(1'000'000'000LL / fps);
  const zaklad::Okamzik do_ = hodiny.ted() + std::chrono::seconds(vterin);
  const std::stop_token stop = konec.token();
  while (hodiny.ted() < do_) {
    if (konec.zavreny()) return;
    const zaklad::Okamzik t = hodiny.ted();
    odesilatel.Posli(data, false);
    const zaklad::Trvani zbyva = interval - (hodiny.ted() - t);
    if (zbyva > zaklad::Trvani::zero() && !hodiny.spi(zbyva, stop)) return;
  }
}

void hlidejPanel(RelaceVysilace& relace, const RozhodnutiZakaznika& rozhodnuti, zaklad::Hodiny& hodiny,
                 zaklad::Log& log) {
  auto rekni = [&rozhodnuti](std::string_view text) {
    if (rozhodnuti.Rekni) (void)rozhodnuti.Rekni(prenos::ZabalHlasku(text));
  };
  zaklad::tikej(hodiny, 500ms, relace.Konec().token(), [&] {
    // The stronger choice first: it also removes the access.
    if (rozhodnuti.ChceOdebrat && rozhodnuti.ChceOdebrat()) {
      constexpr std::string_view text = "✗ zákazník ukončil relaci a odebral technikovi přístup";
      log.pis(text);
      rekni(text);
      relace.UlozKod(KodZakaznikOdebral);
      relace.Ukonci();
      return false;
    }
    if (rozhodnuti.ChceUkoncit && rozhodnuti.ChceUkoncit()) {
      log.pis("✗ relaci ukončil zákazník tlačítkem v panelu");
      rekni("✗ zákazník relaci ukončil");
      relace.UlozKod(KodZakaznikUkoncil);
      relace.Ukonci();
      return false;
    }
    return true;
  });
}

}  // namespace prikazy
