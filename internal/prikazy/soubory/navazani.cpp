/*
 * Picks up interrupted file transfers again, for both ends of a channel. The technician starts it:
 * PokracujVPrenosu either sends the offset and hash of its own part file (a download), or sends a
 * start marked Obnova, which the machine answers with the offset and hash of its part (an upload).
 * Whoever holds the source compares that prefix in odpovezNaOvereni, answers with a code, and
 * sends on from the offset or from zero. What is left of a transfer is known from the records each
 * end keeps; the technician's running state is shared under its `zamek`. Hashing runs on tasks
 * that carry a copy of KanalNavazani.
 */
#include "prikazy/soubory/navazani.hpp"
#include "prikazy/soubory/technik_soubory.hpp"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>

#include <fmt/format.h>

#include "prikazy/soubory/prubeh_souboru.hpp"
#include "prikazy/soubory/sluzba_souboru.hpp"
#include "soubory/soubory.hpp"
#include "soubory/uzivatel.hpp"
#include "zaklad/text.hpp"

namespace prikazy {

using namespace std::chrono_literals;

namespace {

const std::string NavazujiText = "ověřuji, co už došlo";
const std::string PozastavenoText = "pozastaveno — dá se pokračovat";

zaklad::Log& logZ(const KanalNavazani& k) { return k.log ? *k.log : zaklad::chyby(); }

// File work on the machine goes with the console user's rights (sPravy), so a part file or source
// the user swapped for someone else's file is read no further than the user could.
const soubory::Uzivatel* uzivatelZ(const KanalNavazani& k) {
  // Null when there is no session or it has no user; the technician's calls pass null as well.
  return k.relace && k.relace->uzivatel() ? &*k.relace->uzivatel() : nullptr;
}

void posli(const KanalNavazani& k, const zaklad::Bajty& zprava) {
  if (!k.kanal) return;
  if (auto r = k.kanal->send(zprava); !r) logZ(k)("soubory: odpověď se neodeslala: {}", r.error().text());
}

// The offset means something only with PredponaNavaz; the other answers leave it at 0.
void odpovez(const KanalNavazani& k, const prenos::IdPrenosu& id, std::uint8_t kod, std::uint64_t offset = 0) {
  posli(k, prenos::ZabalOdpovedPredpony({id, kod, offset}));
}

// A receiver's part file that is still there to go on with.
bool castJe(const ZapisPrenosu& z, const soubory::Uzivatel* u = nullptr) {
  // The file is really opened, so a part that exists but cannot be read counts as gone too.
  if (z.Docasny.empty()) return false;
  return sPravy(u, [&] { return soubory::OtevriProCteni(z.Docasny); }).has_value();
}

// Hashes the first `offset` bytes of the part file; the other end hashes as many bytes of its
// source and compares.
zaklad::Vysledek<prenos::Sha256> otiskCasti(const ZapisPrenosu& z, std::uint64_t offset,
                                            const soubory::Uzivatel* u = nullptr) {
  return sPravy(u, [&] { return soubory::OtiskPredpony(z.Docasny, offset); });
}

// With `k.mista` the number of tasks at once is limited, without it only the group decides. False
// when there is no group, no free place or the group stopped: `f` then never runs, so a caller
// that owes the other end an answer must send it itself. Tasks hold `k` by value, but `k.technik`
// is a plain pointer, so that state has to outlive them.
bool spust(const KanalNavazani& k, std::function<void()> f) {
  const bool bezi = k.ulohy && (k.mista ? k.mista->spust(*k.ulohy, std::move(f)) : k.ulohy->spust(std::move(f)));
  if (!bezi) logZ(k)("soubory: úloha navázání se nespustila");
  return bezi;
}

// ---- The technician's side (its record is the channel's `technik`) ----

std::string stazene(StavSouboruTechnika& s) {
  // The caller's own choice of folder goes first. An empty result means that no folder is known,
  // and ZjistiPrerusene then skips the cleaning of parts.
  if (s.volby.slozkaStazenych) return s.volby.slozkaStazenych();
  auto m = soubory::Misto(2);
  return m ? *m : std::string();
}

// The transfers that run now: receptions, and whatever this side has in progress (an upload, a
// resume): never offered as interrupted.
std::vector<std::string> bezici(const KanalNavazani& k) {
  auto v = k.prijem ? k.prijem->beziciId() : std::vector<std::string>{};
  if (k.technik) {
    for (auto& id : probihajiciId(*k.technik)) v.push_back(std::move(id));
  }
  return v;
}

// The technician's records with the machine, newest first, without the transfers running now;
// a download whose part file is gone is forgotten on the way.
std::vector<ZapisPrenosu> prerusenePodleZapisu(const KanalNavazani& k, std::int64_t stroj) {
  // Keeps the order in which the records were loaded, which prvniPrerusny relies on when it takes
  // the front one. Machine number 0 has no records.
  std::vector<ZapisPrenosu> v;
  if (stroj == 0) return v;
  const auto bezi = bezici(k);
  for (auto& z : NactiZapisyPrenosu(false, logZ(k))) {
    // This test comes before the one for the part file, so the record of a transfer running now is
    // never deleted here.
    if (z.Stroj != stroj || std::find(bezi.begin(), bezi.end(), z.Id) != bezi.end()) continue;
    if (z.Prijemce && !castJe(z)) {
      if (auto id = IdZTextu(z.Id)) SmazZapisPrenosu(false, *id, logZ(k));
      continue;
    }
    v.push_back(std::move(z));
  }
  return v;
}

// This side's records decide what is offered. The machine's list only adds how much has arrived;
// an entry that only the machine knows is ignored.
void nabidniPrerusene(const KanalNavazani& k, std::int64_t stroj) {
  auto& s = *k.technik;
  std::function<void(std::vector<Preruseny>)> f;
  std::vector<prenos::Nedokonceny> seznam;
  {
    // The callback and the list are copied under the lock and used after it is released, so the
    // callback may itself call functions that take `zamek`.
    std::lock_guard l(s.zamek);
    f = s.naPrerusene;
    seznam = s.seznamStroje;
  }
  if (!f) return;
  std::map<std::string, Preruseny> podleId;
  for (auto& z : prerusenePodleZapisu(k, stroj)) {
    Preruseny p{.Id = z.Id,
                .Jmeno = z.Jmeno,
                .Velikost = z.Velikost,
                .Pohyb = z.Pohyb,
                .KeStroji = z.Smer == prenos::SmerKeStroji};
    if (z.Prijemce) {
      p.Doslo = NavazatelnyOffset(z);
    } else {
      // An upload whose source changed is not offered, though its record stays. For the others
      // only the machine knows how much it has, so the amount is unknown until its list fills it
      // in below.
      if (!zdrojSedi(z)) continue;
      p.DosloNezname = true;
    }
    podleId.emplace(z.Id, std::move(p));
  }
  for (auto& n : seznam) {
    if (auto p = podleId.find(TextId(n.Id)); p != podleId.end()) {
      p->second.Doslo = n.Doslo;
      p->second.DosloNezname = false;
    }
  }
  // With nothing to offer the callback is not called at all. Otherwise the items go out sorted by
  // the text of their id, not by age.
  if (podleId.empty()) return;
  std::vector<Preruseny> v;
  for (auto& [id, p] : podleId) v.push_back(std::move(p));
  f(std::move(v));
}

// A resume refused on this side: the transfer ends here, its record goes, and it is reported as
// failed under a number of its own (it ends once in the portal's log as well).
zaklad::Vysledek<void> odmitnuto(const KanalNavazani& k, const ZapisPrenosu& z, const prenos::IdPrenosu& id,
                                 const std::string& text) {
  auto& s = *k.technik;
  // PokracujVPrenosu has already marked the handshake as begun, so a refusal must also end it, not
  // just delete the record.
  SmazZapisPrenosu(false, id, logZ(k));
  (void)navazovaniSkoncilo(s, id);
  const Prenasene co{z.Jmeno, NoveCisloPrenosu()};
  zapamatujPrenos(s, co.cislo, id, z.Smer);
  logZ(k)("soubory: {} — {}", zaklad::uvozovky(z.Jmeno), text);
  hlasSkonceny(s, co, text, DruhSelhalo, z.Velikost);
  return zaklad::selhani(text);
}

// Continues a download. This end has the part, so it sends the offset and hash; the answer arrives
// in prijmiOdpovedPredponyUTechnika and the start of the data in prijmiZahajeniUTechnika. Needs
// both `k.technik` and `k.prijem`.
zaklad::Vysledek<void> navazStahovani(const KanalNavazani& k, const ZapisPrenosu& z, const prenos::IdPrenosu& id) {
  auto& s = *k.technik;
  if (!castJe(z)) return odmitnuto(k, z, id, "rozepsaná data už nejsou, stáhni soubor znovu");
  const Prenasene co{z.Jmeno, NoveCisloPrenosu()};
  zapamatujPrenos(s, co.cislo, id, z.Smer);
  if (auto r = zaberPrenos(s, co, false, k.kanal); !r) {
    (void)navazovaniSkoncilo(s, id);
    return r;
  }
  // The reception is told what to expect before the offset is sent, since the machine's start may
  // follow its answer at once. It gets the same number as the reports, so the progress stays under
  // one transfer.
  k.prijem->OcekavejStazeni(z.Jmeno, z.Kam, id, co.cislo, z.Prepsat);
  logZ(k)("soubory: {} — navazuji stahování od {} B", zaklad::uvozovky(z.Jmeno), NavazatelnyOffset(z));
  hlasPrenos(s, co, NavazujiText, DruhBezi);
  // The whole prefix has to be read for the hash, which can take long with a big part, so it is
  // done on a task and the caller gets its result at once.
  spust(k, [k, z, id, co] {
    const std::uint64_t offset = NavazatelnyOffset(z);
    auto otisk = otiskCasti(z, offset);
    if (!otisk) {
      (void)navazovaniSkoncilo(*k.technik, id);
      hlasPrenos(*k.technik, co, "rozepsaná data se nedají přečíst: " + otisk.error().text(), DruhSelhalo);
      return;
    }
    posli(k, prenos::ZabalOverPredponu({id, offset, *otisk}));
  });
  return zaklad::ok();
}

// Continues an upload. The part lies on the machine, so no data goes yet, only a start marked
// Obnova; the machine answers with its offset and hash, and sending begins from
// prijmiOverPredponuUTechnika.
zaklad::Vysledek<void> navazUkladani(const KanalNavazani& k, const ZapisPrenosu& z, const prenos::IdPrenosu& id) {
  auto& s = *k.technik;
  struct stat st {};
  const std::string cesta = soubory::Krok(z.Zdroj, z.Jmeno);
  if (!zdrojSedi(z) || ::stat(cesta.c_str(), &st) != 0) {
    return odmitnuto(k, z, id,
                     fmt::format("soubor {} se od minula změnil — pošli ho prosím znovu", zaklad::uvozovky(z.Jmeno)));
  }
  const Prenasene co{z.Jmeno, NoveCisloPrenosu()};
  zapamatujPrenos(s, co.cislo, id, z.Smer);
  if (auto r = zaberPrenos(s, co, true, k.kanal); !r) {
    (void)navazovaniSkoncilo(s, id);
    return r;
  }
  logZ(k)("soubory: {} — navazuji ukládání na stroj", zaklad::uvozovky(z.Jmeno));
  hlasPrenos(s, co, NavazujiText, DruhBezi);
  {
    // Noted before the start is sent, because the machine's question may come right after it and
    // is refused when the id is not in this set.
    std::lock_guard l(s.zamek);
    s.zadaneUkladani.insert(id);
  }
  prenos::Manifest m;
  m.Id = id;
  m.Smer = z.Smer;
  m.Obnova = true;
  m.Velikost = static_cast<std::uint64_t>(st.st_size);
  m.Zmeneno = st.st_mtim.tv_sec;
  // Not the place to go on from: this end does not know how much the machine has, and the real
  // offset comes with its question.
  m.Offset = 0;
  m.Jmeno = z.Jmeno;
  m.Cesta = z.Zdroj;
  auto r = k.kanal->send(prenos::ZabalZahajeni(m));
  // The machine never heard of the resume, so both the handshake and the claimed transfer are
  // given back, or they would block the next attempt.
  if (!r) {
    (void)navazovaniSkoncilo(s, id);
    nezacalo(s, co.cislo);
  }
  return r;
}

// The newest interrupted transfer with the machine of the current session, in either direction.
std::optional<ZapisPrenosu> prvniPrerusny(const KanalNavazani& k) {
  auto v = prerusenePodleZapisu(k, strojRelace());
  if (v.empty()) return std::nullopt;
  return v.front();
}

}  // namespace

// ---- The sender's side ----

namespace {

// The difference decides what follows: a changed source can still be sent from the beginning, one
// that is gone ends the transfer.
enum class Zdroj { Sedi, Zmenen, Pryc };

// The record's source as it is now: unchanged, changed, or no file to send any more (deleted,
// moved, renamed, unreadable, or no plain file now).
Zdroj stavZdroje(const ZapisPrenosu& z, const soubory::Uzivatel* uzivatel) {
  auto f = sPravy(uzivatel, [&] { return soubory::OtevriProCteni(soubory::Krok(z.Zdroj, z.Jmeno)); });
  struct stat st {};
  // The opened descriptor is examined, not the path again, so the answer is about the very file
  // that was opened even if the name is swapped meanwhile.
  if (!f || ::fstat(f->fd(), &st) != 0 || !S_ISREG(st.st_mode)) return Zdroj::Pryc;
  // Both size and time must match, the time in whole seconds. With a record of 5000 bytes and time
  // 100, a file of 5000 bytes at 100 is Sedi; 5001 bytes, or time 101, makes it Zmenen.
  const bool sedi = static_cast<std::uint64_t>(st.st_size) == z.Velikost && st.st_mtim.tv_sec == z.Zmeneno;
  return sedi ? Zdroj::Sedi : Zdroj::Zmenen;
}

}  // namespace

bool zdrojSedi(const ZapisPrenosu& z, const soubory::Uzivatel* uzivatel) {
  return stavZdroje(z, uzivatel) == Zdroj::Sedi;
}

// Each path through here sends one answer. An empty result means that the transfer was refused and
// the caller must not send; otherwise `kod` tells how it goes on and `zapis.Zapsano` where from.
std::optional<Overeni> odpovezNaOvereni(const KanalNavazani& k, bool naStroji, const prenos::OverPredponu& o,
                                        const KontrolaZapisu& kontrola) {
  auto z = NactiZapisPrenosu(naStroji, o.Id);
  // Only a sender's record will do: one where this end receives has no source to compare.
  // `kontrola` may refuse further, as the machine does with records of another session.
  if (!z || z->Prijemce || (kontrola && !kontrola(*z))) {
    odpovez(k, o.Id, prenos::PredponaNelze);
    return std::nullopt;
  }
  const auto* u = naStroji ? uzivatelZ(k) : nullptr;
  const std::string q = zaklad::uvozovky(z->Jmeno);
  const Zdroj zdroj = stavZdroje(*z, u);
  // Nothing to send from: the transfer cannot go on, and this side's record of it goes.
  if (zdroj == Zdroj::Pryc) {
    logZ(k)("soubory: zdroj {} už není — na přenos se navázat nedá", q);
    SmazZapisPrenosu(naStroji, o.Id, logZ(k));
    odpovez(k, o.Id, prenos::PredponaNelze);
    return std::nullopt;
  }
  Overeni v{.zapis = *z};
  if (zdroj == Zdroj::Sedi) {
    auto otisk = sPravy(u, [&] { return soubory::OtiskPredpony(soubory::Krok(z->Zdroj, z->Jmeno), o.Offset); });
    // If the other end has 4096 bytes and the first 4096 of the source give the same hash, the
    // answer is PredponaNavaz with 4096. A different hash, or one that could not be computed,
    // means a start from 0.
    if (otisk && *otisk == o.Otisk) {
      v.kod = prenos::PredponaNavaz;
      // Changed only in the returned copy, to carry the offset to navazOdesilani; the stored
      // record is not written here.
      v.zapis.Zapsano = o.Offset;
      odpovez(k, o.Id, v.kod, o.Offset);
      return v;
    }
    logZ(k)("soubory: předpona {} nesedí — začíná se od nuly", q);
    v.kod = prenos::PredponaJina;
  } else {
    logZ(k)("soubory: zdroj {} se od minula změnil — začíná se znovu", q);
    v.kod = prenos::PredponaZdrojZmenen;
  }
  v.zapis.Zapsano = 0;
  odpovez(k, o.Id, v.kod);
  return v;
}

void navazOdesilani(const KanalNavazani& k, bool naStroji, const prenos::OverPredponu& o,
                    const KontrolaZapisu& kontrola) {
  if (!k.kanal || !k.rizeni) return;
  // The technician's upload goes on only while it is in progress (it may have ended meanwhile:
  // the channel went, a stop): never a second sender of a transfer that is over.
  StavSouboruTechnika* technik = naStroji ? nullptr : k.technik;
  // Number 0 stands for a transfer that is not in progress.
  Prenasene co = technik ? prenaseneId(*technik, o.Id) : Prenasene{};
  if (technik && co.cislo == 0) return odpovez(k, o.Id, prenos::PredponaNelze);
  auto v = odpovezNaOvereni(k, naStroji, o, kontrola);
  if (!v) {
    if (technik) hlasPrenos(*technik, co, "na tenhle přenos se navázat nedá", DruhSelhalo);
    return;
  }
  const auto& z = v->zapis;
  // Keeps the id in both cases. Only a real continuation is marked Obnova and bound to the
  // recorded size and time; a start from zero leaves them unset, as the source may no longer match
  // the record.
  OdchoziPrenos p{.Id = o.Id, .Smer = z.Smer, .Offset = z.Zapsano, .NaStroji = naStroji};
  if (v->kod == prenos::PredponaNavaz) {
    p.Obnova = true;
    p.Velikost = z.Velikost;
    p.Zmeneno = z.Zmeneno;
  }
  // The technician's upload reports to its record; the machine's reports nothing.
  PrubehOdeslani prubeh = technik ? prubehOdesilani(*technik, co) : PrubehOdeslani{};
  std::function<void()> poKonci;
  // The number is captured by value, so the end is reported for this transfer and not for one that
  // started later.
  if (technik) poKonci = [technik, cislo = co.cislo] { odeslanKonec(*technik, cislo); };
  auto r = posliSoubor(k.kanal, z.Zdroj, z.Jmeno, *k.rizeni, std::move(prubeh), p,
                       {.uzivatel = naStroji ? uzivatelZ(k) : nullptr, .log = k.log, .poKonci = poKonci});
  if (!r && technik) hlasSelhaniOdesilani(*technik, co, r.error().text());
  if (r && naStroji) ohlasDokonceniPrenosu();
}

// ---- Machine ----

std::vector<prenos::Nedokonceny> nedokonceneProRelaci(const soubory::Uzivatel* uzivatel) {
  std::vector<prenos::Nedokonceny> v;
  for (auto& z : NactiZapisyPrenosu(true)) {
    auto id = IdZTextu(z.Id);
    // Lists only what the machine was receiving in this session and still has a readable part of.
    // Unlike on the technician's side, records that do not fit are skipped, not deleted.
    if (!z.Prijemce || !id || !patriTetoRelaci(z) || !castJe(z, uzivatel)) continue;
    v.push_back({.Id = *id,
                 .Smer = z.Smer,
                 .Jmeno = z.Jmeno,
                 .Velikost = z.Velikost,
                 .Doslo = NavazatelnyOffset(z),
                 .Pohyb = z.Pohyb});
  }
  return v;
}

// The machine's answer to a resumed upload: normally the offset and hash of its part, which the
// technician checks against the source.
void odpovezNaObnovu(const KanalNavazani& k, const prenos::IdPrenosu& id) {
  const auto* u = uzivatelZ(k);
  auto z = NactiZapisPrenosu(true, id);
  // Saved already: the technician lost the answer with its channel and hears it now.
  if (z && z->Prijemce && z->Ulozeno && patriTetoRelaci(*z)) {
    // A saved record whose hash text cannot be parsed falls through to the test of the part file
    // below.
    if (const auto otisk = OtiskZTextu(z->Otisk)) {
      logZ(k)("soubory: {} je už uložený, říkám to technikovi znovu", zaklad::uvozovky(z->Jmeno));
      return posli(k, prenos::ZabalDokonceni({id, false, z->Zapsano, *otisk}));
    }
  }
  if (!z || !z->Prijemce || !patriTetoRelaci(*z) || !castJe(*z, u)) {
    odpovez(k, id, prenos::PredponaNelze);
    return;
  }
  // The offset is read once and used for both the hash and the message, since the other end hashes
  // exactly that many bytes.
  const std::uint64_t offset = NavazatelnyOffset(*z);
  auto otisk = otiskCasti(*z, offset, u);
  if (!otisk) {
    logZ(k)("soubory: rozepsaná data {} se nedají přečíst: {}", zaklad::uvozovky(z->Jmeno),
            zaklad::bezRidicich(otisk.error().text()));
    odpovez(k, id, prenos::PredponaNelze);
    return;
  }
  posli(k, prenos::ZabalOverPredponu({id, offset, *otisk}));
}

void prijmiNedokonceneUStroje(const KanalNavazani& k) {
  // With file transfers not allowed an empty list is still sent: the technician offers its own
  // records only once some list has arrived.
  const auto v = SmiSoubory() ? nedokonceneProRelaci(uzivatelZ(k)) : std::vector<prenos::Nedokonceny>{};
  posli(k, prenos::ZabalNedokonceneSeznam(v));
}

void prijmiOverPredponuUStroje(const KanalNavazani& k, const prenos::OverPredponu& o) {
  if (!SmiSoubory()) return odpovez(k, o.Id, prenos::PredponaNelze);
  // When the task does not start, the refusal is sent from here, so the technician is not left
  // waiting for an answer.
  if (!spust(k, [k, o] { navazOdesilani(k, true, o, patriTetoRelaci); })) odpovez(k, o.Id, prenos::PredponaNelze);
}

void prijmiObnovuUStroje(const KanalNavazani& k, const prenos::Manifest& m) {
  if (!SmiSoubory()) return posli(k, prenos::ZabalSelhani("zákazník přenos souborů vypnul"));
  if (!spust(k, [k, id = m.Id] { odpovezNaObnovu(k, id); })) odpovez(k, m.Id, prenos::PredponaNelze);
}

// ---- Technician ----

std::string Popis(const Preruseny& p) {
  // The time is shown in local time, and months count from 0 in `tm`: 5 March at 9:07 gives "5. 3.
  // v 09:07". While the received amount is unknown only the full size is shown.
  const std::time_t t = p.Pohyb;
  std::tm tm{};
  ::localtime_r(&t, &tm);
  const std::string kdy = fmt::format("{}. {}. v {:02}:{:02}", tm.tm_mday, tm.tm_mon + 1, tm.tm_hour, tm.tm_min);
  if (p.DosloNezname) return fmt::format("{}, přerušeno {}", soubory::Velikost(p.Velikost), kdy);
  return fmt::format("{} z {}, přerušeno {}", soubory::Velikost(p.Doslo), soubory::Velikost(p.Velikost), kdy);
}

// Has to be set before ZjistiPrerusene, because what is found while no callback is set is dropped.
void PriPrerusenemPrenosu(StavSouboruTechnika& s, std::function<void(std::vector<Preruseny>)> f) {
  std::lock_guard l(s.zamek);
  s.naPrerusene = std::move(f);
}

// Blocks for up to 3 s while the channel negotiates. Then either the machine's list is requested
// and the offer comes later from prijmiSeznamNedokoncenych, or this side's records are offered
// right away.
void ZjistiPrerusene(const KanalNavazani& k, std::int64_t stroj) {
  auto& s = *k.technik;
  // Set first, as the machine's list is later matched with the records through strojRelace().
  NastavStrojRelace(stroj);
  (void)UklidStarePrenosy(false, std::chrono::hours(24 * 7), logZ(k));
  if (const std::string slozka = stazene(s); !slozka.empty()) { (void)UklidOsireleCasti(slozka, 1h, false, logZ(k)); }
  const auto konec = std::chrono::steady_clock::now() + 3s;
  while (!JeVyjednano(s) && std::chrono::steady_clock::now() < konec) std::this_thread::sleep_for(20ms);
  {
    std::lock_guard l(s.zamek);
    // A list left from an earlier call must not fill in amounts for this one.
    s.seznamStroje.clear();
  }
  if (JeVyjednano(s) && UmiProtistranaObnovu(s) && k.kanal) {
    {
      std::lock_guard l(s.zamek);
      s.zadanySeznam = k.kanal;  // before the send: the answer may come first
    }
    // After a failed request no list will come, so the mark is taken back and the offer is made
    // from the local records alone.
    if (k.kanal->send(prenos::ZabalNedokonceneZadost())) return;
    std::lock_guard l(s.zamek);
    s.zadanySeznam.reset();
  }
  nabidniPrerusene(k, stroj);
}

zaklad::Vysledek<void> PokracujVPrenosu(const KanalNavazani& k, std::string_view text) {
  const auto id = IdZTextu(text);
  if (!id) return zaklad::selhani("neznámý přenos");
  auto z = NactiZapisPrenosu(false, *id);
  if (!z) return zaklad::selhani("zápis o přerušeném přenosu se nenašel");
  auto& s = *k.technik;
  if (!UmiProtistranaObnovu(s)) return zaklad::selhani("tenhle stroj navazování neumí — má starší verzi");
  if (auto r = overKanalSouboru(k.kanal); !r) return r;
  // One at a time: nothing else may be in progress, a handshake of this transfer included.
  if (PrenosBezi(s) || (k.prijem && k.prijem->bezi()) || !zacinaNavazovani(s, *id)) {
    return zaklad::selhani(ErrJinyPrenos);
  }
  return z->Prijemce ? navazStahovani(k, *z, *id) : navazUkladani(k, *z, *id);
}

zaklad::Vysledek<void> PokracujVPoslednim(const KanalNavazani& k) {
  // What runs is no interrupted transfer: while it runs, nothing goes on beside it.
  if (k.technik && NecoSePrenasi(*k.technik)) return zaklad::selhani(ErrJinyPrenos);
  auto z = prvniPrerusny(k);
  if (!z) return zaklad::selhani("není v čem pokračovat");
  return PokracujVPrenosu(k, z->Id);
}

// The part goes first and the record after it. If the part cannot be deleted the record stays, so
// the discard can be tried again. For an upload only the record goes and the source is not
// touched.
zaklad::Vysledek<void> ZahodPrenos(std::string_view text) {
  const auto id = IdZTextu(text);
  if (!id) return zaklad::selhani("neznámý přenos");
  auto z = NactiZapisPrenosu(false, *id);
  if (!z) return zaklad::selhani(z.error());
  if (z->Prijemce && !z->Docasny.empty()) {
    // Only the file name of the part is used, inside the target folder: "/a/b/c.part" deletes
    // "c.part" in `Kam`, whatever folder the record names.
    auto r = soubory::Smaz(z->Kam, std::filesystem::path(z->Docasny).filename().string());
    if (!r) {
      auto* s = zaklad::jako<soubory::ChybaSystemu>(r.error());
      // A part that is already missing is as good as deleted; any other error is returned.
      if (!s || s->cislo != ENOENT) return r;
    }
  }
  SmazZapisPrenosu(false, *id);
  return zaklad::ok();
}

std::pair<ZapisPrenosu, zaklad::Vysledek<void>> ZrusPozastaveny(const KanalNavazani& k) {
  auto z = prvniPrerusny(k);
  if (!z) return {ZapisPrenosu{}, zaklad::selhani("není co zrušit")};
  auto r = ZahodPrenos(z->Id);
  // The record is returned even when discarding failed, so the caller can still say which transfer
  // it was.
  return {std::move(*z), std::move(r)};
}

void zahodNenavazatelny(StavSouboruTechnika& s, const prenos::IdPrenosu& id, const std::string& jmeno) {
  (void)navazovaniSkoncilo(s, id);
  if (auto r = ZahodPrenos(TextId(id)); !r) {
    zaklad::loguj("soubory: {} — rozepsaná data nejdou smazat: {}", zaklad::uvozovky(jmeno),
                  zaklad::bezRidicich(r.error().text()));
  }
}

void prijmiOverPredponuUTechnika(const KanalNavazani& k, const prenos::OverPredponu& o) {
  auto& s = *k.technik;
  bool zadano;
  {
    std::lock_guard l(s.zamek);
    // Testing and removing are one step, so one request allows one question; a second one for the
    // same id is refused.
    zadano = s.zadaneUkladani.erase(o.Id) > 0;
  }
  // The machine may ask to verify only an upload this side asked to continue.
  if (!zadano) {
    logZ(k)("soubory: stroj chce ověřit přenos, o jehož navázání nikdo nežádal");
    return odpovez(k, o.Id, prenos::PredponaNelze);
  }
  // A pause asked for meanwhile keeps it as it was; a cancel drops this side's record (the
  // machine's part ages out there).
  if (const auto pokyn = navazovaniSkoncilo(s, o.Id); pokyn != DuvodZadny) {
    const Prenasene co = prenaseneId(s, o.Id);
    if (pokyn == DuvodPozastavit) return hlasPrenos(s, co, PozastavenoText, DruhZastaveno);
    SmazZapisPrenosu(false, o.Id, logZ(k));
    logZ(k)("soubory: {} — zrušeno", zaklad::uvozovky(co.jmeno));
    return hlasPrenos(s, co, "zrušeno", DruhZruseno);
  }
  // No further check of the record is passed: the id was already matched with an upload this side
  // asked to continue.
  spust(k, [k, o] { navazOdesilani(k, false, o, nullptr); });
}

void prijmiOdpovedPredponyUTechnika(const KanalNavazani& k, const prenos::OdpovedPredpony& o) {
  // Only the answer to a handshake this side started counts; one of another transfer names nothing
  // that runs here (the running download is not its transfer).
  auto& s = *k.technik;
  if (!navazujeSe(s, o.Id)) {
    logZ(k)("soubory: stroj odpověděl na navázání, o které nikdo nežádal, zahazuji");
    return;
  }
  const Prenasene co = prenaseneId(s, o.Id);
  std::string text;
  switch (o.Kod) {
    case prenos::PredponaNavaz: text = "navazuji, co už došlo"; break;
    case prenos::PredponaJina: text = "rozepsaná data nesedí — začínám od začátku"; break;
    case prenos::PredponaZdrojZmenen: text = "soubor se na druhé straně změnil — začínám od začátku"; break;
    default: text = "na tenhle přenos se navázat nedá";
  }
  logZ(k)("soubory: {} — {}", zaklad::uvozovky(co.jmeno), text);
  // The comparison also takes codes above PredponaNelze, unknown here, as a refusal, in line with
  // the default text above. A new code that allows going on would have to be handled before this
  // test.
  if (o.Kod == prenos::PredponaNelze || o.Kod > prenos::PredponaNelze) {
    // The machine cannot go on with it, so neither end keeps anything: its start will not come.
    if (k.prijem) k.prijem->zapomenOcekavane();
    zahodNenavazatelny(s, o.Id, co.jmeno);
    hlasPrenos(s, co, text, DruhSelhalo);
  } else {
    // The handshake stays open here; it ends when the machine's start arrives in
    // prijmiZahajeniUTechnika.
    hlasPrenos(s, co, text, DruhBezi);
  }
}

void prijmiSeznamNedokoncenych(const KanalNavazani& k, std::vector<prenos::Nedokonceny> seznam) {
  auto& s = *k.technik;
  bool zadano;
  {
    std::lock_guard l(s.zamek);
    const auto zadany = s.zadanySeznam.lock();
    // Only the channel that was asked may answer. The mark does not keep that channel alive, and
    // without the test for null a channel already gone would equal a missing one.
    zadano = zadany && zadany == k.kanal;
    if (zadano) {
      // Cleared with the first list, so a second one counts as not asked for.
      s.zadanySeznam.reset();
      s.seznamStroje = std::move(seznam);
    }
  }
  if (!zadano) {
    logZ(k)("soubory: stroj poslal seznam nedokončených přenosů, o který nikdo nežádal");
    return;
  }
  // Called after the lock is released, since nabidniPrerusene takes it again.
  nabidniPrerusene(k, strojRelace());
}

std::optional<UdalostPrijmu> prijmiZahajeniUTechnika(const KanalNavazani& k, const prenos::Manifest& m) {
  if (!k.prijem) return std::nullopt;
  auto& s = *k.technik;
  // A pause or cancel asked for during the handshake is picked up here, before the reception
  // starts, and applied by zacaloStahovani once the download exists and has its number.
  const auto pokyn = navazovaniSkoncilo(s, m.Id);
  auto u = k.prijem->prijmi(m);
  if (u && u->druh == UdalostPrijmu::Zahajeno) {
    // The download asked for learns its id here (a resume knew it before).
    zapamatujPrenos(s, u->cislo, m.Id, m.Smer);
    zacaloStahovani(s, pokyn);
  }
  return u;
}

}  // namespace prikazy
