// One recording of one technician session: received frames and sound go through a bounded queue to
// a writer task that grows the Matroska file, and an uploader task sends the file to the portal in
// numbered pieces while it grows, then finishes the recording there. The upload state lives in a
// JSON file beside the video file, so an upload cut off by the application's end is finished at its
// next start (ObnovNedokoncene).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nahravani/zapisovac.hpp"
#include "portal/klient.hpp"
#include "zaklad/bajty.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/json.hpp"
#include "zaklad/signal.hpp"
#include "zaklad/ulohy.hpp"

namespace nahravani {

// The largest piece the portal may ask for: a piece is read whole into memory to be sent.
inline constexpr std::int64_t NejvetsiKus = 64ll << 20;

// The portal as the recording reaches it. A call breaks off when `stop` is requested.
class Portal {
 public:
  virtual ~Portal() = default;
  // The portal's calls are broken off for good (the client's own stop: the application ends); a
  // call that failed then is no failure of the portal.
  virtual bool Zastaveno() const { return false; }
  virtual zaklad::Vysledek<portal::NovyZaznam> ZalozZaznam(std::int64_t relace, std::string_view souhlas,
                                                           std::string_view kodek, bool zvuk,
                                                           std::stop_token stop = {}) = 0;
  virtual zaklad::Vysledek<void> PosliKusZaznamu(std::int64_t zaznam, std::int64_t kus, std::string_view bajty,
                                                 std::stop_token stop = {}) = 0;
  // A ChybiKousky detail names the pieces the portal misses.
  virtual zaklad::Vysledek<void> UkonciZaznam(std::int64_t zaznam, std::int64_t kusu, zaklad::Trvani delka,
                                              std::stop_token stop = {}) = 0;
};

// The technician's portal client as that portal.
std::shared_ptr<Portal> PortalKlienta(portal::Klient klient);

// The folder of the user's recordings (cesty::ZaznamyUzivatele).
zaklad::Vysledek<std::string> VychoziSlozka();
// Moves the recordings of `stara` into `nova`, each under its lock (one another process holds stays
// for a later start), its state only after its video, nothing replaced (zaklad::presunDoSlozky): a
// recording whose file cannot move, or whose name is taken there by other bytes, stays whole in
// `stara`. The emptied `stara` goes, failures go to the log. PresunDoVychoziSlozky: from where earlier versions
// kept them (cesty::StareZaznamyUzivatele) into VychoziSlozka.
void PresunNahravky(const std::string& stara, const std::string& nova);
void PresunDoVychoziSlozky();

// The state file's record; every key is written, in this order.
struct StavNahravky {
  std::int64_t relace = 0;
  std::string souhlas;  // "pravo" or "zakaznik"
  std::string kodek;    // empty until the video file is opened
  std::int64_t zaznam = 0;
  std::int64_t kusBajtu = 0;
  std::int64_t odeslano = 0;
  bool zastaveno = false;
  std::int64_t delkaMs = 0;
  std::int64_t zapsano = 0;
  std::int64_t zahozenoObrazu = 0;
  std::int64_t zahozenoZvuku = 0;
  // The header got its length after piece 0 may have been read: piece 0 goes again before the finish.
  bool hlavickaZnovu = false;
  // Whose it is: the account that recorded it (its e-mail in lower case) and the profile it was
  // recorded in (its folder; empty: the user's own). Empty in what earlier versions wrote, and the
  // account when the sign-in named none.
  std::string ucet;
  std::string profil;
};
// Whether a state read from disk can be sent as it is, with `video` bytes in its video file: every
// count in its range (so no product of them overflows) and a piece the portal could have asked for.
// The reason when not.
zaklad::Vysledek<void> zkontroluj(const StavNahravky& s, std::int64_t video);
void dekoduj(zaklad::JsonCtenar& r, StavNahravky& s);
void to_json(zaklad::Json& j, const StavNahravky& s);

// One item of the write queue; only the first video item of a recording carries the codec.
struct PolozkaZapisu {
  bool zvuk = false;
  std::int64_t cas = 0;
  bool klicovy = false;
  zaklad::Bajty data;
  std::string kodek;
};

// The write queue: at most 600 items and 8 MiB (a single larger item stays); the oldest give way.
class FrontaZapisu {
 public:
  // Appends and wakes the writer; the video frames and sound batches this call dropped.
  std::pair<std::int64_t, std::int64_t> Vloz(PolozkaZapisu p);
  std::optional<PolozkaZapisu> Vyber();
  // Totals dropped (video, sound).
  std::pair<std::int64_t, std::int64_t> Zahozeno();
  // Wakes the writer without an item (a pending wake is kept, at most one).
  void Probud();
  // Waits for an item or a wake (or the stop).
  void Cekej(std::stop_token stop);

 private:
  std::mutex m_;
  std::condition_variable_any cv_;
  std::deque<PolozkaZapisu> polozky_;
  std::size_t bajtu_ = 0;
  bool buzeni_ = false;
  std::int64_t zahozenoObrazu_ = 0, zahozenoZvuku_ = 0;
};

// The session facts a recording starts with.
struct ZacatekNahravky {
  std::string slozka;  // the profile's recordings folder in the application
  std::int64_t relace = 0;
  std::string souhlas;       // "pravo" or "zakaznik"
  std::string ucet, profil;  // whose it is (StavNahravky)
};

// Who resumes unfinished recordings: the signed-in account (its e-mail in lower case, empty when
// the sign-in named none) and the profile (its folder, empty: the user's own).
struct Vlastnik {
  std::string ucet, profil;
};

class Nahravka {
 public:
  // Creates the folder (0700) and starts the writer and uploader tasks; nothing is written before
  // the first key frame. "záznam: složka nevznikla: …" when the folder cannot be made.
  static zaklad::Vysledek<std::unique_ptr<Nahravka>> Zacni(std::shared_ptr<Portal> portal, ZacatekNahravky z,
                                                           zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());
  // Stops both tasks and waits for them. An unfinished recording stays on disk for ObnovNedokoncene.
  ~Nahravka();
  Nahravka(const Nahravka&) = delete;
  Nahravka& operator=(const Nahravka&) = delete;

  // The receiver's callbacks: copy and queue, never wait for the disk or the network.
  void Snimek(zaklad::Pohled data, bool klicovy);
  void Zvuk(std::uint32_t poradi, zaklad::Pohled data);
  // Ends the recording: what is queued is written, the rest is uploaded and the recording finished.
  void Zastav();
  // Waits up to `max` for the writer to end; true once it has (after Zastav: what was queued, the
  // last cluster, the length and the state are on disk) and for a resumed upload, which has none.
  bool Dopsano(zaklad::Trvani max) const;
  // Ends the upload now and waits for it; the files stay for the next start.
  void ZastavOdesilani();
  // The writer stops at its next item instead of writing the rest of the queue; what it wrote stays,
  // and the state with it.
  void ZrusZapis();
  std::int64_t Relace();

  zaklad::Trvani Trvani();
  // The text to show the technician, or empty.
  std::string Problem();
  // Run on a task of their own when the recording is given up (a colleague records: PriKolegovi
  // when set).
  void NastavPriSelhani(std::function<void(std::string)> f);
  void NastavPriKolegovi(std::function<void(std::string)> f);
  // Run with a sentence for the technician when the recording will never reach the portal and its
  // files are set aside (named there).
  void NastavPriOdlozeni(std::function<void(std::string)> f);

  // The uploader ended: everything was sent and finished, the recording was given up, or the portal
  // refused the technician's sign-in (the files stay for the next start).
  bool Skoncila() const { return skoncila_.zavreny(); }

 private:
  friend std::vector<std::unique_ptr<Nahravka>> ObnovNedokoncene(const std::string&, std::shared_ptr<Portal>,
                                                                 const Vlastnik&, zaklad::Hodiny&,
                                                                 const std::function<void(std::string)>&);
  enum class Krok { Hotovo, Postup, Nic };

  Nahravka(std::shared_ptr<Portal> portal, std::string kmen, zaklad::Hodiny& hodiny, bool sPisarem);

  void pis(std::stop_token stop);
  // `zapsano` is the writer's own count, which the last cluster's write still moves; `cely` the end
  // of its last whole cluster before that (-1: none), to which a failed last write is cut back.
  void dokonci(std::optional<Zapisovac>& zapisovac, const std::int64_t& zapsano, const std::int64_t& cely, int fd);
  // A write that failed once the header was out: the recording ends with its whole clusters; the
  // technician is told unless it is the last cluster after the stop (`naKonci`).
  void zastavNaDisku(const Zapisovac& zapisovac, int fd, std::int64_t cely, const zaklad::Chyba& chyba, bool naKonci);
  void odesilej(std::stop_token stop);
  zaklad::Vysledek<Krok> krok(std::stop_token stop);
  zaklad::Vysledek<void> posliKus(std::int64_t zaznam, std::int64_t kus, std::int64_t od, std::int64_t delka,
                                  std::stop_token stop);
  // Gives the recording up. Its files go (a colleague records, nothing of it could be written) or,
  // with `odlozit` (the portal refused it for good), the video stays and its state is set aside:
  // never deleted unsent.
  void ukonciPredcasne(const std::string& text, bool kolega, bool odlozit = false);
  void zaznamenejZahozene(std::pair<std::int64_t, std::int64_t> zahozeno);
  void uloz();
  void smazSoubory();
  void odlozSoubory();
  // What giving up leaves: the files deleted or set aside (once).
  void uklid();
  std::int64_t msOdZacatku();  // under zamek_
  void probudOdesilani();
  void cekejNaProbuzeni(zaklad::Trvani max, std::stop_token stop);

  std::shared_ptr<Portal> portal_;
  std::string cestaObrazu_, cestaStavu_;
  // The recording's lock (flock on "<kmen>.zamek", held while this object lives): a resume, of this
  // process or another one, takes only recordings nobody holds, never one still being written.
  std::string cestaZamku_;
  int zamek_fd_ = -1;
  zaklad::Hodiny& hodiny_;
  const bool sPisarem_;

  std::mutex zamek_;
  StavNahravky s_;
  bool zahajeno_ = false;
  zaklad::Okamzik zacatek_{};
  bool zvukZna_ = false;
  std::int64_t zvukKotvaCas_ = 0;
  std::uint32_t zvukKotvaPoradi_ = 0;
  std::string problem_;
  bool vzdano_ = false, kolega_ = false, odlozit_ = false;
  std::function<void(std::string)> priSelhani_, priKolegovi_, priOdlozeni_;

  // Saves and the deletion one at a time, so an older state never lands after a newer one and
  // nothing is written back after the files went (deleted or set aside).
  std::mutex zamekUlozeni_;
  bool uklizeno_ = false;

  FrontaZapisu pisu_;
  zaklad::Signal dokoncit_, zrusit_, zapisHotov_, skoncila_;

  std::mutex zamekBuzeni_;
  bool buzeni_ = false;
  std::stop_source budic_;

  zaklad::SkupinaUloh ulohy_;
  // The uploader alone, so the application's end can stop it before the writer is done.
  zaklad::SkupinaUloh odesilac_;
};

// Resumes the upload of every recording of `kdo` whose state file ("relace-*.json") is in `slozka`:
// those of another account or profile stay for theirs (one that names none is anyone's). A state
// that cannot be read, is out of range or whose video is missing is set aside with a log line
// naming the video, which stays; `priOdlozeni` gets a sentence for the technician about each one set
// aside, now or later (a resumed one the portal refuses). The resumed recordings (their count is
// the size).
std::vector<std::unique_ptr<Nahravka>> ObnovNedokoncene(const std::string& slozka, std::shared_ptr<Portal> portal,
                                                        const Vlastnik& kdo,
                                                        zaklad::Hodiny& hodiny = zaklad::skutecneHodiny(),
                                                        const std::function<void(std::string)>& priOdlozeni = {});

}  // namespace nahravani
