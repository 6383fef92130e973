// The transmitter's picture path from the capture thread to "obraz": the frame callback, the
// one-slot mailbox, the pump, the frame sender with its drop rules and counters, the send
// watchdog, and the tasks that end a dead session, restart capture and report a stopped picture.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "prikazy/spolecne/diagnostika.hpp"
#include "prikazy/vysilac/vysilac_kanal.hpp"
#include "prikazy/vysilac/vysilac_stav.hpp"
#include "snimac/snimac.hpp"
#include "zaklad/bajty.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/fronta.hpp"
#include "zaklad/log.hpp"
#include "zaklad/signal.hpp"
#include "zaklad/ulohy.hpp"

namespace prikazy {

// One encoded frame (Annex B).
struct Snimek {
  zaklad::Bajty Data;
  bool Klicovy = false;
};

// Holds at most one frame: a newer frame always replaces a waiting one, so a slow link gets
// the newest picture rather than a backlog.
class frontaSnimku {
 public:
  // True when a waiting frame was displaced; a closed mailbox drops the frame.
  bool Vloz(zaklad::Bajty data, bool klicovy);
  std::optional<Snimek> Vyber();
  bool Ceka() const;
  std::int64_t Zahozeno() const;
  zaklad::Fronta<char>& Probuzeni() { return probuz_; }
  void Zavri();

 private:
  mutable std::mutex zamek_;
  Snimek ceka_;
  bool maCeka_ = false;
  bool zavreno_ = false;
  std::int64_t zahozeno_ = 0;
  zaklad::Fronta<char> probuz_{1};
};

// Records a run of send failures; 10 s of nothing else means the picture no longer leaves.
class hlidacOdesilani {
 public:
  zaklad::Trvani Trpelivost = std::chrono::seconds(10);

  // (reason, dead)
  std::pair<std::string, bool> Mrtve(zaklad::Okamzik ted) const;
  // Records a failure only when none is recorded.
  void Neuspech(zaklad::Okamzik ted, std::string duvod);
  // A frame left: the failures and a restore asked for them are forgotten.
  void Uspech();
  // A restore of the connection was asked for: a run of failures counts anew from `ted`.
  void PoObnove(zaklad::Okamzik ted);
  // A restore was asked for since the last frame that left: the next one would not help either.
  bool Obnovovano() const;

 private:
  mutable std::mutex zamek_;
  zaklad::Okamzik prvniNeuspech_{};
  std::string duvod_;
  bool obnovovano_ = false;
};

struct PocitadlaSnimku {
  std::int64_t Odeslano = 0;
  std::int64_t Bajtu = 0;  // 17-byte headers included
  std::int64_t Klicovych = 0;
  std::int64_t KlicovychBajtu = 0;
  std::int64_t Zahozeno = 0;  // for a full send buffer
  std::int64_t ZahozenoKlicovych = 0;
  std::uint32_t Poradi = 0;  // of the next frame
};

// Above these many buffered bytes an ordinary frame, or a key frame, is dropped.
inline constexpr std::uint64_t StropFronty = 524'288;
inline constexpr std::uint64_t StropFrontyKlicovy = 1'048'576;

// Sends frames on "obraz" behind the video header. The pump is its only caller in real-screen
// mode, the link test in the other.
class OdesilatelSnimku {
 public:
  explicit OdesilatelSnimku(std::shared_ptr<kanalOdesilani> kanal, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny(),
                            zaklad::Log& log = zaklad::chyby());

  void Posli(zaklad::Pohled data, bool klicovy);

  // All counters read together under the counter lock.
  PocitadlaSnimku Pocitadla() const;
  hlidacOdesilani& Hlidac() { return hlidac_; }
  kanalOdesilani& Kanal() const { return *kanal_; }

  // A frame dropped for a full buffer leaves no gap in the sequence numbers the receiver could
  // notice, so a key frame is asked for, as after a displacement in the mailbox.
  std::function<bool()> PozadejKlicovy = snimac::PozadejOKlicovySnimek;
  std::function<snimac::CasyStartuSnimani()> CasyStartu = snimac::CasyStartu;

 private:
  std::shared_ptr<kanalOdesilani> kanal_;
  zaklad::Hodiny& hodiny_;
  zaklad::Log& log_;
  mutable std::mutex zamek_;
  PocitadlaSnimku pocitadla_;
  bool cekaNaKlicovy_ = false;  // a key frame was asked for after a drop and has not left yet
  hlidacOdesilani hlidac_;
};

// "snímání: první obraz za … — duplikace …, kodér …, první snímek …"
std::string popisStartuSnimani(const snimac::CasyStartuSnimani& c);

// The callback given to the capture: stamps the frame times, drops frames while the picture is
// paused or held back after a resume, and puts the rest into the mailbox, asking for a key
// frame when it displaced one.
snimac::ZpetneVolaniSnimku zpetneVolaniSnimku(std::shared_ptr<CasySnimku> casy, std::shared_ptr<frontaSnimku> fronta,
                                              zaklad::Hodiny& hodiny = zaklad::skutecneHodiny(),
                                              std::function<bool()> pozadej = snimac::PozadejOKlicovySnimek);

// The pump: hands every frame of the mailbox to the sender until the end signal.
void pumpuj(frontaSnimku& fronta, OdesilatelSnimku& odesilatel, const zaklad::Signal& konec);

// A picture that no longer leaves handed to a restore of the connection (given the reason); false
// when none can take it (the connection is not up), and the session ends.
using ObnovaObrazu = std::function<bool(const std::string& duvod)>;
// Ends the session; `ztraceno`: as a connection lost and not restored (the restore did not bring
// the picture back).
using KonecObrazu = std::function<void(bool ztraceno)>;

// Whether a restore of the connection is under way (whoever asked for it).
using ObnovaBezi = std::function<bool()>;

// Every second until the end signal: ends the session (`ukonci`) when the capture stopped by
// itself or sending has been failing for the watchdog's patience. Sending that fails while the
// connection is up goes to `obnov` instead, once per stall: the watchdog's patience starts anew
// once no restore is under way (`bezi`), and when it runs out again with no frame gone since, the
// session ends as a lost connection.
void hlidejKonecSnimani(OdesilatelSnimku& odesilatel, const zaklad::Signal& konec, const KonecObrazu& ukonci,
                        zaklad::Hodiny& hodiny = zaklad::skutecneHodiny(), zaklad::Log& log = zaklad::chyby(),
                        const std::function<std::pair<std::string, bool>()>& skoncilo = snimac::Skoncilo,
                        const ObnovaObrazu& obnov = {}, const ObnovaBezi& bezi = {});

// The transmitter's picture flags: -sirka, -kbitu, -fps, and the primary screen's size.
struct VolbyObrazu {
  int Sirka = 0;
  int Kbitu = 0;
  int Fps = 60;
  int VychoziSirka = 0;
  int VychoziVyska = 0;
};

using SpustSnimani = std::function<zaklad::Vysledek<void>(int fps, int kbitu, int sirka, int monitor,
                                                          snimac::ZpetneVolaniSnimku zpetne)>;

// How capture is started and restarted.
struct SpousteniSnimani {
  VolbyObrazu volby;
  PrepinaceObrazu prepinace;
  snimac::ZpetneVolaniSnimku zpetne;
  SpustSnimani spust = snimac::SpustVysilani;
  std::function<void()> zastav = snimac::ZastavVysilani;
  std::function<void(zaklad::Log&)> vypisKoder;  // after a restart; empty: the encoder report

  // The start settings, stored as the running values, and the capture started on the selected
  // monitor.
  zaklad::Vysledek<void> Spust() const;
};

// At most 4 tries, 250 ms apart; the last try's error.
zaklad::Vysledek<void> spustOpakovane(const std::function<zaklad::Vysledek<void>()>& start,
                                      zaklad::Hodiny& hodiny = zaklad::skutecneHodiny(),
                                      zaklad::Log& log = zaklad::chyby(), std::stop_token stop = {});

// The capture restarter: one stop-then-start for each monitor index from the restart queue,
// back to the previous monitor when the new one does not start. Lives as long as the process
// (or until `stop`).
void restartujSnimani(zaklad::Fronta<int>& fronta, const SpousteniSnimani& spousteni, std::stop_token stop,
                      zaklad::Hodiny& hodiny = zaklad::skutecneHodiny(), zaklad::Log& log = zaklad::chyby());

// The capture's one owner, a task of `beh`: the first start on the selected monitor (a restart
// asked for before it is folded into it, the switches being read as they are then), then the
// restarter. Returns the first start's result.
zaklad::Vysledek<void> rozjedSnimani(zaklad::Fronta<int>& fronta, const SpousteniSnimani& spousteni,
                                     zaklad::SkupinaUloh& beh, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny(),
                                     zaklad::Log& log = zaklad::chyby());

using FazeSnimani = std::function<std::pair<std::string, zaklad::Trvani>()>;

// The stall watch between its ticks: the last frame time it saw and the stall record.
class hlidkaZaseknuti {
 public:
  hlidkaZaseknuti(const CasySnimku& casy, const frontaSnimku& fronta, const kanalOdesilani& obraz, zaklad::Log& log,
                  FazeSnimani faze)
      : casy_(casy), fronta_(fronta), obraz_(obraz), log_(log), faze_(std::move(faze)) {}
  // One tick at `tedUnixNs`; true when it wrote the stall report.
  bool tik(std::int64_t tedUnixNs);

 private:
  const CasySnimku& casy_;
  const frontaSnimku& fronta_;
  const kanalOdesilani& obraz_;
  zaklad::Log& log_;
  FazeSnimani faze_;
  hlidacZaseknuti hlidac_;
  std::int64_t videno_ = 0;
};

// Tells when the picture stopped leaving while the connection says it is up: frames are still
// handed to "obraz" (sent or dropped for a full buffer) and not one byte of them left for `Prah`
// (what was handed over minus what is still buffered did not grow), the connection up all along.
// ICE may stay connected through such a stall, so the disconnect watch never sees it; only a
// restore of the connection helps. `Prah` stays above what the transport mends by itself: after
// a short break SCTP retransmits only when its timer fires, up to 5 s apart, so the picture may
// stand nearly 10 s after a break ICE did not even notice. Asks once per stall, and again after
// `Znovu` while the stall goes on.
class hlidacOdtoku {
 public:
  zaklad::Trvani Prah = std::chrono::seconds(10);
  zaklad::Trvani Znovu = std::chrono::seconds(30);

  // One look: bytes handed to the channel and frames offered to it so far, its buffered amount
  // (read after the counters), whether the connection is up. True: restore now.
  bool Tik(zaklad::Okamzik ted, std::int64_t predano, std::int64_t nabidnuto, std::uint64_t vKanalu, bool spojeno);
  // How long nothing has left.
  zaklad::Trvani Stoji(zaklad::Okamzik ted) const { return ted - od_; }

 private:
  bool znamo_ = false;
  std::int64_t odteklo_ = 0;      // the most bytes known to have left
  std::int64_t nabidnutoOd_ = 0;  // frames offered when the stall began
  zaklad::Okamzik od_{};          // since when nothing has left, the connection up
  zaklad::Okamzik pozadano_{};    // the last restore asked for in this stall (zero: none)
};

// Every second until the end signal: when the picture stopped leaving while `spojeno` says the
// connection is up (hlidacOdtoku), logs it and hands it to `obnov`; when a restore was asked for
// already with no frame gone since and none is under way (`bezi`), ends the session as a lost
// connection (`ukonci`) instead.
void hlidejOdtok(OdesilatelSnimku& odesilatel, const std::function<bool()>& spojeno, const ObnovaObrazu& obnov,
                 const KonecObrazu& ukonci, const zaklad::Signal& konec,
                 zaklad::Hodiny& hodiny = zaklad::skutecneHodiny(), zaklad::Log& log = zaklad::chyby(),
                 const ObnovaBezi& bezi = {});

// Every second until the end signal: reports once when no encoded frame came for 3 s.
void hlidejZaseknuti(const CasySnimku& casy, const frontaSnimku& fronta, const kanalOdesilani& obraz,
                     const zaklad::Signal& konec, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny(),
                     zaklad::Log& log = zaklad::chyby(), FazeSnimani faze = snimac::Faze);

}  // namespace prikazy
