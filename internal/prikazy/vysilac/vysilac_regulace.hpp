// Quality regulation of the transmitter: every 2 s a measurement window over what the frame
// sender did moves the quality ladder by at most one step; around it the helpers it feeds on
// (send-buffer samples, round-trip baseline, metered connection, relayed path), the settings
// every capture (re)start begins with, the quality state for the technician, the sharpening of
// a still picture and the encoder report.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "prenos/zebricek.hpp"
#include "prenos/zpravy.hpp"
#include "prikazy/vysilac/vysilac_kanal.hpp"
#include "prikazy/vysilac/vysilac_snimky.hpp"
#include "prikazy/vysilac/vysilac_stav.hpp"
#include "snimac/snimac.hpp"
#include "webrtc/webrtc.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/fronta.hpp"
#include "zaklad/log.hpp"
#include "zaklad/signal.hpp"

namespace prikazy {

// ---- send-buffer samples ----

class sberacFronty {
 public:
  void vzorek(std::uint64_t bajtu);
  // The 90th percentile of the samples since the previous call (0 without any); empties the collector.
  std::uint64_t p90();

 private:
  std::mutex zamek_;
  std::vector<std::uint64_t> vzorky_;
};

// Every 100 ms until `stop`: the video channel's buffered amount into the collector.
void sbirejFrontu(const kanalOdesilani& obraz, sberacFronty& sberac, const zaklad::Signal& stop,
                  zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());

// ---- round-trip baseline ----

class odezvoveZaklady {
 public:
  // Ignores a round trip of 0 or less; drops samples that arrived more than 30 s before `ted`.
  void pridej(zaklad::Trvani odezva, zaklad::Okamzik ted);
  // The upper median; 0 without samples.
  zaklad::Trvani median() const;

 private:
  friend struct Vynulovani;  // tests start from a fresh process's state
  mutable std::mutex zamek_;
  std::deque<zaklad::Trvani> vzorky_;
  std::deque<zaklad::Okamzik> kdy_;
};

// The process's baseline.
odezvoveZaklady& zakladyOdezvy();

// The receiver's "SL": round trip, loss per mille, frames per second (unused).
void prijmiTelemetrii(zaklad::Trvani odezva, std::uint16_t ztrataPromile, std::uint8_t snimku,
                      zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());

// ---- metered connection and relayed path ----

// Connection cost flags (as the operating system's network cost API numbers them).
inline constexpr std::uint32_t NakladBezOmezeni = 0x1;
inline constexpr std::uint32_t NakladPevny = 0x2;
inline constexpr std::uint32_t NakladPromenny = 0x4;
inline constexpr std::uint32_t NakladPresLimit = 0x10000;
inline constexpr std::uint32_t NakladPretizeny = 0x20000;
inline constexpr std::uint32_t NakladRoaming = 0x40000;
inline constexpr std::uint32_t NakladBlizkoLimitu = 0x80000;

// (metered, known) for cost flags and whether the probe answered.
std::pair<bool, bool> mereniZNakladu(std::uint32_t priznaky, bool ok);
// The machine-wide cost: (flags, answered). Here from NetworkManager's Metered property.
std::pair<std::uint32_t, bool> nakladSpojeni();
// (metered, known)
std::pair<bool, bool> MereneSpojeni();

// The environment of the link: metered (probed at most once per 15 s) and relayed (decided once).
class sberacProstredi {
 public:
  explicit sberacProstredi(std::shared_ptr<webrtc::PeerConnection> spojeni,
                           zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());

  void obnov();
  // (metered, known)
  std::pair<bool, bool> mereno();
  bool presRelay();

  std::function<std::pair<bool, bool>()> Mereni = MereneSpojeni;  // the probe

 private:
  std::shared_ptr<webrtc::PeerConnection> spojeni_;
  zaklad::Hodiny& hodiny_;
  std::mutex zamek_;
  zaklad::Okamzik kdy_{};
  bool jeMereno_ = false;
  bool vime_ = false;
  bool jeRelay_ = false;
  bool znameCest_ = false;
};

// ---- settings and state ----

struct NastaveniStartu {
  std::int64_t Pixelu = 0;  // pixel budget of the rung
  int FpsRungu = 0;
  int Kbitu = 0;
  int Sirka = 0;  // 0 = not scaled
  int Fps = 0;
};

// From -sirka, -kbitu and -fps, the primary screen's size and the current rung.
NastaveniStartu nastaveniProStart(int sirka, int kbitu, int fps, int vychoziSirka, int vychoziVyska,
                                  const PrepinaceObrazu& prepinace);

// The rectangle's height scaled to `sirka`, rounded down to a multiple of 16.
int vyskaProSirku(const Vyrez& v, int sirka);

// The state the technician is told; `zjisteno` is what the encoder reported (snimac::ZjistenyObraz).
prenos::StavKvality stavKvalityZKoderu(const prenos::Zebricek& zebricek, zaklad::Okamzik ted, const prenos::Okno& okno,
                                       const PrepinaceObrazu& prepinace, const snimac::FaktaObrazu& zjisteno);

// The reason text of a rung change in the log.
std::string_view popisDuvoduDoLogu(std::uint8_t duvod);

// ---- the loop ----

using HlasKvality = std::function<void(const prenos::StavKvality&)>;

// What the loop reads and where it reports.
struct VstupyRegulace {
  OdesilatelSnimku* odesilatel = nullptr;
  frontaSnimku* fronta = nullptr;
  std::shared_ptr<kanalOdesilani> obraz;
  std::shared_ptr<webrtc::PeerConnection> spojeni;
  HlasKvality hlas;  // may be empty
  PrepinaceObrazu prepinace;
  zaklad::Fronta<int>* restart = nullptr;  // the capture-restart queue
  std::function<snimac::FaktaObrazu()> zjistenyObraz = snimac::ZjistenyObraz;
};

// One regulation: the ladder, the baselines of the previous window and the last reported state.
class regulaceZebriku {
 public:
  regulaceZebriku(VstupyRegulace vstupy, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny(),
                  zaklad::Log& log = zaklad::chyby());

  // One 2 s tick.
  void okno(zaklad::Okamzik ted);

  const prenos::Zebricek& Zebricek() const { return zebricek_; }
  sberacFronty& Sberac() { return sberac_; }
  sberacProstredi& Prostredi() { return prostredi_; }

 private:
  void zaklady(zaklad::Okamzik ted);

  VstupyRegulace v_;
  zaklad::Log& log_;
  int volba_ = 0;
  prenos::Zebricek zebricek_;
  sberacFronty sberac_;
  sberacProstredi prostredi_;
  PocitadlaSnimku minule_;
  std::int64_t minuleZahozeno_ = 0;
  zaklad::Okamzik minuleKdy_{};
  prenos::StavKvality nahlaseno_{};
  bool hlaseno_ = false;
};

// The loop with its sampler, every 2 s until `stop`.
void regulujZebrik(VstupyRegulace vstupy, const zaklad::Signal& stop, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny(),
                   zaklad::Log& log = zaklad::chyby());

// ---- a still picture sharpened ----

// An encoded frame of at least 1024 bytes shows motion.
inline bool jePohyb(std::size_t bajtu) { return bajtu >= 1024; }

// The sharpening's memory: when it last sharpened and how often in this session.
class doostrovac {
 public:
  doostrovac(const CasySnimku& casy, zaklad::Log& log, std::function<bool()> vynut)
      : casy_(casy), log_(log), vynut_(std::move(vynut)) {}
  // One 200 ms tick at `tedUnixNs`; true when a key frame was asked for.
  bool tik(std::int64_t tedUnixNs);
  std::int64_t Pocet() const { return pocet_; }

 private:
  const CasySnimku& casy_;
  zaklad::Log& log_;
  std::function<bool()> vynut_;
  std::int64_t doostreno_ = 0;  // Unix ns of the previous sharpening
  std::int64_t pocet_ = 0;
};

// Every 200 ms until `stop`: once per still period, a key frame; the desktop repeater is armed
// with it, since a still screen gives the encoder no new picture to make it from.
void doostrujVKlidu(const CasySnimku& casy, const zaklad::Signal& stop,
                    zaklad::Hodiny& hodiny = zaklad::skutecneHodiny(), zaklad::Log& log = zaklad::chyby(),
                    const std::function<bool()>& vynut = snimac::PozadejOKlicovySnimek);

// ---- the encoder report ----

// Decimal, or "nevím" when negative.
std::string cisloNeboNevim(std::int64_t n);
std::string_view jmenoRezimuRegulace(int rezim);
// "kodér: … na … · R… · …" from what the encoder reported.
std::string popisKoderu(const snimac::FaktaStroje& stroj, int rung, const snimac::FaktaObrazu& obraz,
                        const snimac::FaktaRegulace& regulace, std::pair<int, int> rozestup);
void vypisKoder(zaklad::Log& log = zaklad::chyby());

}  // namespace prikazy
