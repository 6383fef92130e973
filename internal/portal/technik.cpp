// The technician's calls under "/api/aplikace/", the sign-in and the recording upload.
#include <cstring>
#include <map>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <future>
#include <memory>
#include <thread>

#include "portal/vnitrni.hpp"
#include "portal/volani.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that xdg-open
// inherits our environment, which it needs to find the desktop session.
extern char** environ;

namespace portal {

using vnitrni::dotaz;
using vnitrni::dotazNaKlic;
using zaklad::Json;
using zaklad::Vysledek;

namespace {

// Machine 42 and "relace" give "/api/aplikace/stroje/42/relace". The last part is not escaped, so
// pass only fixed path words, as the callers here do.
std::string strojCesta(std::int64_t stroj, std::string_view co) {
  return fmt::format("/api/aplikace/stroje/{}/{}", stroj, co);
}

}  // namespace

namespace vnitrni {

// One record serves two answers: the password sign-in, which uses the token and name, and the
// pairing poll, which also reads the state.
void dekoduj(zaklad::JsonCtenar& r, OdpovedPrihlaseni& o) {
  r.pole("token", o.Token).pole("jmeno", o.Jmeno).pole("stav", o.Stav);
}

// Reads the chunk numbers from an error body. Text that is not JSON, not an object or has an
// unreadable list gives an empty result, which UkonciZaznam takes as "no list" and keeps the
// original error.
std::vector<std::int64_t> chybejiciKousky(std::string_view telo) {
  std::vector<std::int64_t> chybi;
  auto j = zaklad::ctiJson(telo);
  if (!j || !j->is_object()) return {};
  zaklad::JsonCtenar ctenar(*j);
  ctenar.pole("chybi", chybi);
  // A failed read may have filled part of the list, so that part is thrown away.
  if (ctenar.chyba()) return {};
  return chybi;
}

}  // namespace vnitrni

using vnitrni::OdpovedPrihlaseni;

Vysledek<Ucet> Klient::Ja() const { return dotaz<Ucet>(*this, "GET", "/api/aplikace/ja"); }

Vysledek<portal::Prehled> Klient::Prehled() const {
  // Inside the class, Prehled names this method, so the type needs its portal:: prefix. The same
  // holds for Relace below.
  return dotaz<portal::Prehled>(*this, "GET", "/api/aplikace/prehled");
}

Vysledek<std::vector<MinulaRelace>> Klient::Relace() const {
  return dotazNaKlic<std::vector<MinulaRelace>>(*this, "GET", "/api/aplikace/relace", std::nullopt, "relace");
}

// Builds the query from the filters that are set; an empty text or a number of 0 or less is left
// out. All technicians and page 2 give "?strana=2&tym=1".
Vysledek<StrankaRelaci> Klient::StrankaHistorie(bool vsichniTechnici, std::int64_t strana, std::int64_t naStrance,
                                                std::string_view kdy, std::string_view konec, std::string_view zakaznik,
                                                std::string_view technik, std::string_view hledat) const {
  std::map<std::string, std::string> dotazy;  // written in ascending key order
  if (vsichniTechnici) dotazy["tym"] = "1";
  if (strana > 0) dotazy["strana"] = std::to_string(strana);
  if (naStrance > 0) dotazy["na_strance"] = std::to_string(naStrance);
  const std::pair<const char*, std::string_view> texty[] = {
      {"kdy", kdy}, {"konec", konec}, {"zakaznik", zakaznik}, {"technik", technik}, {"hledat", hledat}};
  for (const auto& [klic, hodnota] : texty) {
    if (!hodnota.empty()) dotazy[klic] = std::string(hodnota);
  }
  std::string cesta = "/api/aplikace/relace?";
  bool prvni = true;
  for (const auto& [klic, hodnota] : dotazy) {
    if (!prvni) cesta += "&";
    prvni = false;
    // Values are escaped, so a search text with "&" or "=" stays one value and cannot add a
    // filter.
    cesta += zaklad::escapujDotaz(klic) + "=" + zaklad::escapujDotaz(hodnota);
  }
  return dotaz<StrankaRelaci>(*this, "GET", cesta);
}

Vysledek<Pozvanka> Klient::VyrobPozvanku() const { return dotaz<Pozvanka>(*this, "POST", "/api/aplikace/pozvanka"); }

Vysledek<std::vector<Stroj>> Klient::Stroje() const {
  return dotazNaKlic<std::vector<Stroj>>(*this, "GET", "/api/aplikace/stroje", std::nullopt, "stroje");
}

Vysledek<portal::Relace> Klient::ZahajRelaci(std::int64_t stroj, bool sledovani) const {
  return dotaz<portal::Relace>(*this, "POST", strojCesta(stroj, "relace"), Json{{"sledovani", sledovani}});
}

Vysledek<void> Klient::Aktualizuj(std::int64_t stroj) const {
  return zeptejSe("POST", strojCesta(stroj, "aktualizace"));
}

Vysledek<std::string> Klient::Probud(std::int64_t stroj) const {
  return dotazNaKlic<std::string>(*this, "POST", strojCesta(stroj, "probudit"), std::nullopt, "budic");
}

Vysledek<void> Klient::UlozPoznamku(std::int64_t stroj, std::string_view poznamka) const {
  return zeptejSe("PATCH", strojCesta(stroj, "poznamka"), Json{{"poznamka", poznamka}});
}

Vysledek<void> Klient::NastavAutomatickeNahravani(std::int64_t stroj, bool zapnout) const {
  return zeptejSe("PATCH", strojCesta(stroj, "nahravani"), Json{{"automaticky", zapnout}});
}

namespace {
// Shared by the two organisation-wide switches. An empty mode is left out of the body, and the
// mode returned is the one the portal answers with, not the one sent.
Vysledek<std::string> organizace(const Klient& k, std::string_view co, bool zapnout, std::string_view rezim) {
  Json telo{{"zapnout", zapnout}};
  if (!rezim.empty()) telo["rezim"] = rezim;
  return dotazNaKlic<std::string>(k, "PATCH", fmt::format("/api/aplikace/organizace/{}", co), telo, "rezim");
}
}  // namespace

Vysledek<std::string> Klient::NastavNahravaniVsude(bool zapnout, std::string_view rezim) const {
  return organizace(*this, "nahravani", zapnout, rezim);
}

Vysledek<std::string> Klient::NastavSouboryVsude(bool zapnout, std::string_view rezim) const {
  return organizace(*this, "soubory", zapnout, rezim);
}

Vysledek<bool> Klient::NastavAktualizovatSamo(bool zapnout) const {
  // The optional tells a missing "aktualizovat_samo" from a plain false. Without it, a silent
  // portal would look like a switch turned off.
  auto samo = dotazNaKlic<std::optional<bool>>(*this, "PATCH", "/api/aplikace/aktualizace",
                                               Json{{"automaticky", zapnout}}, "aktualizovat_samo");
  if (!samo) return zaklad::selhani(samo.error());
  if (!*samo) return zaklad::selhani("portál neřekl, jak nastavení dopadlo");
  // The first star opens the result, the second the optional; both were checked above.
  return **samo;
}

Vysledek<void> Klient::RelaceBezi(std::int64_t relace) const {
  return zeptejSe("POST", fmt::format("/api/aplikace/relace/{}/bezi", relace));
}

Vysledek<std::string> Klient::UkonciRelaci(std::int64_t relace, std::string_view poznamka,
                                           std::string_view duvodKod) const {
  // The note is sent even when empty, the reason code only when there is one.
  Json telo{{"poznamka", poznamka}};
  if (!duvodKod.empty()) telo["duvod_kod"] = duvodKod;
  return dotazNaKlic<std::string>(*this, "POST", fmt::format("/api/aplikace/relace/{}/konec", relace), telo, "duvod");
}

Vysledek<void> Klient::ZapisPrenos(std::int64_t relace, const PrenosSouboru& prenos) const {
  return zeptejSe("POST", fmt::format("/api/aplikace/relace/{}/prenosy", relace), Json(prenos));
}

// Repeats one request until the portal stops answering "waiting". The first round sends the digits
// alone, later ones add the request mark from the previous answer. The loop never sleeps, so its
// pace is set by how long the portal holds each answer, at most the 45 second limit.
Vysledek<portal::Relace> Klient::PripojNaKod(std::string_view kod, const std::function<void()>& priCekani,
                                             zaklad::Hodiny& hodiny, std::stop_token preruseni) const {
  std::string cisla;
  // Only digits are kept, so a code typed as "123 456" or "123-456" is sent as "123456". Input
  // without a digit is refused before any request.
  for (char c : kod) {
    if (c >= '0' && c <= '9') cisla.push_back(c);
  }
  if (cisla.empty()) return zaklad::selhani("kód musí být číslo");
  const zaklad::HttpKlient h = httpSLimitem(std::chrono::seconds(45));
  // The limit is tested only after a waiting answer, so a round begun just before 180 seconds can
  // still finish, and the whole wait may come close to 225.
  const zaklad::Okamzik konec = hodiny.ted() + std::chrono::seconds(180);
  Json telo{{"kod", cisla}};
  bool ohlaseno = false;
  for (;;) {
    // Fresh in each round, so no field of the previous answer survives in the next.
    portal::Relace relace;
    if (auto r = zeptejSeS(h, "POST", "/api/aplikace/jednorazova", telo, &relace); !r)
      return zaklad::selhani(r.error());
    // Tested before the interruption and the deadline: a session that was really joined is
    // returned even if it came late.
    if (!relace.Cekame) return relace;
    if (preruseni.stop_requested()) return zaklad::selhani("čekání na zákazníka přerušeno");
    // Called at most once, after the first waiting answer, so a code accepted at once never shows
    // a waiting notice.
    if (!ohlaseno && priCekani) priCekani();
    ohlaseno = true;
    if (hodiny.ted() > konec) return zaklad::selhani("zákazník neodpověděl a portál čeká dál, než je zdrávo");
    // The latest mark replaces the earlier one, tying the next round to the waiting request
    // instead of opening a new one.
    telo["zadost"] = relace.Zadost;
  }
}

Vysledek<NovyZaznam> Klient::ZalozZaznam(std::int64_t relace, std::string_view souhlas, std::string_view kodek,
                                         bool zvuk) const {
  return dotaz<NovyZaznam>(*this, "POST", fmt::format("/api/aplikace/relace/{}/zaznamy", relace),
                           Json{{"souhlas", souhlas}, {"kodek", kodek}, {"zvuk", zvuk}});
}

// Sends raw bytes, not JSON, so it builds the request by hand. The address check, headers, token
// and limits have to be set here.
Vysledek<void> Klient::PosliKusZaznamu(std::int64_t zaznam, std::int64_t kus, std::string_view bajty) const {
  zaklad::HttpZadost z;
  z.metoda = "PUT";
  z.adresa = fmt::format("{}/api/aplikace/zaznamy/{}/kusy/{}", Adresa, zaznam, kus);
  // Checked before the token is attached, so a refused address never sees it.
  if (auto a = overAdresu(z.adresa); !a) return zaklad::selhani(a.error());
  z.telo = std::string(bajty);
  z.hlavicky = {{"Accept", "application/json"}, {"Content-Type", "application/octet-stream"}};
  if (!Token.empty()) z.hlavicky.push_back({"Authorization", "Bearer " + Token, true});
  zaklad::HttpKlient h = httpSLimitem(std::chrono::seconds(180));
  // The answer is of interest only as an error text, so 64 KiB (65536 bytes) is plenty; the cap
  // does not concern the chunk being sent.
  h.stropTela = 64 << 10;
  // A redirect is not followed, so the recording and the token go to the checked address alone.
  h.presmerovani = false;
  auto o = h.posli(z);
  if (!o) {
    const auto* s = zaklad::jako<zaklad::SelhaniSpojeni>(o.error());
    // No status arrived, so it is unknown whether the portal took the chunk. It is reported as a
    // connection failure, which also tells a deliberate stop apart.
    if (!s || !s->poHlavickach) return zaklad::selhani(chybaSpojeni(o.error(), h.zastaveni.stop_requested()));
    // The status came and the body broke off: the body only words an error, so go on without it.
    if (s->stav >= 400) return zaklad::selhani(chybaZOdpovedi(s->stav, ""));
    // The status was already a success when the body broke off, so the chunk counts as delivered
    // and need not be sent again.
    return zaklad::ok();
  }
  if (o->stav >= 400) return zaklad::selhani(chybaZOdpovedi(o->stav, std::move(o->telo)));
  return zaklad::ok();
}

// Closes a recording by telling the portal how many chunks there should be. If some are missing,
// the error carries their numbers as a ChybiKousky detail, so the caller can send just those and
// close again.
Vysledek<void> Klient::UkonciZaznam(std::int64_t zaznam, std::int64_t kusu, zaklad::Trvani delka) const {
  // Cut to whole milliseconds, not rounded: 1.9996 s is sent as 1999.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(delka).count();
  auto r =
      zeptejSe("POST", fmt::format("/api/aplikace/zaznamy/{}/konec", zaznam), Json{{"kusu", kusu}, {"delka_ms", ms}});
  if (r) return r;
  const auto* c = zaklad::jako<Chyba>(r.error());
  // Only a 409 with a body may carry the list. Any other failure goes back unchanged, as does a
  // 409 whose list is empty or unreadable.
  if (!c || c->Stav != 409 || c->Telo.empty()) return r;
  std::vector<std::int64_t> chybi = vnitrni::chybejiciKousky(c->Telo);
  if (chybi.empty()) return r;
  // Counted before the move below: the order in which arguments are evaluated is not fixed, so
  // size() there could see a list already emptied. For {"chybi":[3,7]} the count is 2.
  const std::size_t pocet = chybi.size();
  return zaklad::selhani(
      zaklad::Chyba::sDetailem(fmt::format("portálu chybí {} kousků záznamu", pocet), ChybiKousky{std::move(chybi)}));
}

// Returns the token and the name, in that order; both are plain strings, so a swap would still
// compile.
Vysledek<std::pair<std::string, std::string>> PrihlasSe(std::string_view adresa, std::string_view email,
                                                        std::string_view heslo, std::stop_token stop) {
  if (email.empty() || heslo.empty()) return zaklad::selhani("vyplňte e-mail i heslo");
  const Json telo{{"platforma", Platforma}, {"email", email}, {"heslo", heslo}, {"zarizeni", sys::JmenoPocitace()}};
  auto o = dotaz<OdpovedPrihlaseni>(jednorazovy(adresa, std::move(stop)), "POST", "/api/aplikace/prihlaseni", telo);
  if (!o) return zaklad::selhani(o.error());
  // A readable answer without a token is no sign-in, so it becomes an error here instead of an
  // empty token for later calls.
  if (o->Token.empty()) return zaklad::selhani("portál nevrátil token");
  return std::pair{o->Token, o->Jmeno};
}

// Opens a pairing request; Pockej then polls for its approval.
Vysledek<Parovani> Zacni(std::string_view adresa, std::string_view zarizeni, std::stop_token stop) {
  return dotaz<Parovani>(jednorazovy(adresa, std::move(stop)), "POST", "/api/aplikace/parovani",
                         Json{{"zarizeni", zarizeni}});
}

// Polls the pairing state about once a second until it is approved, no longer exists, runs out of
// time or is stopped. Outages do not end it. On approval it returns the token and name, like
// PrihlasSe.
Vysledek<std::pair<std::string, std::string>> Pockej(std::string_view adresa, std::string_view tajemstvi,
                                                     zaklad::Trvani limit,
                                                     const std::function<void(const std::string&)>& hlaseni,
                                                     zaklad::Hodiny& hodiny, std::stop_token stop) {
  auto hlas = [&](const std::string& text) {
    zaklad::loguj("párování: {}", text);
    if (hlaseni) hlaseni(text);
  };
  const Klient k = jednorazovy(adresa, stop);  // a poll under way ends with the wait too
  const Json telo{{"tajemstvi", tajemstvi}};
  const zaklad::Okamzik konec = hodiny.ted() + limit;
  // Holds an error only while the latest poll has failed, so at the end it tells an unreachable
  // portal from a request nobody confirmed. vypadek keeps an outage to one message, and stav is
  // the last state announced.
  std::optional<zaklad::Chyba> posledniChyba;
  bool vypadek = false;
  std::string stav;
  while (hodiny.ted() < konec && !stop.stop_requested()) {
    auto o = dotaz<OdpovedPrihlaseni>(k, "POST", "/api/aplikace/parovani/stav", telo);
    if (!o) {
      // Only a 404 is final, since the request is gone. Any other error is treated as passing and
      // tried again after two seconds.
      if (const auto* c = zaklad::jako<Chyba>(o.error()); c && c->Stav == 404) {
        hlas("Žádost už neplatí. Zkuste to prosím znovu.");
        return zaklad::selhani("žádost o přihlášení vypršela, zkuste to znovu");
      }
      posledniChyba = o.error();
      if (!vypadek) hlas("Server se neozývá, zkouším to dál…");
      vypadek = true;
      hodiny.spi(std::chrono::seconds(2), stop);
      continue;
    }
    posledniChyba.reset();
    if (vypadek) {
      hlas("Server zase odpovídá. Čekám na potvrzení v prohlížeči.");
      vypadek = false;
      // Forgetting the state makes the next comparison announce it again, so the outage message
      // does not remain the last word.
      stav.clear();
    }
    if (o->Stav == "schvaleno") {
      hlas("Potvrzeno, přihlašuji…");
      return std::pair{o->Token, o->Jmeno};
    }
    // Speaks only on a change: "ceka", "ceka", "zamitnuto" gives two messages. A refusal is
    // announced here, but the loop goes on until the limit or a stop.
    if (o->Stav != stav) {
      if (o->Stav == "ceka") hlas("Čekám, až přihlášení potvrdíte v prohlížeči.");
      else if (o->Stav == "zamitnuto") hlas("Přihlášení bylo v prohlížeči odmítnuto.");
      else hlas("Čekám na potvrzení v prohlížeči.");
      stav = o->Stav;
    }
    hodiny.spi(std::chrono::seconds(1), stop);
  }
  // Tested first, so a cancelled wait is not reported as time run out.
  if (stop.stop_requested()) return zaklad::selhani("čekání na potvrzení zrušeno");
  hlas("Čas na potvrzení vypršel.");
  if (posledniChyba)
    return zaklad::selhani(zaklad::obalf(*posledniChyba, "portál se neozval: {}", posledniChyba->text()));
  return zaklad::selhani("technik přihlášení nepotvrdil");
}

// Lets only https through. An address that cannot be parsed is refused like one with another
// scheme.
Vysledek<void> JenHttps(std::string_view adresa) {
  auto c = zaklad::rozeberAdresu(adresa);
  if (!c || c->schema != "https") {
    return zaklad::selhani(
        zaklad::chybaf("v prohlížeči otevírám jen adresu https://, ne {}", zaklad::uvozovky(adresa)));
  }
  return zaklad::ok();
}

Vysledek<void> OtevriVProhlizeci(std::string_view adresa) {
  // xdg-open also opens local files and other schemes and reads a leading "-" as an option; the
  // https check rules these out.
  if (auto h = JenHttps(adresa); !h) return h;
  // The view need not end in a zero byte, so a copy supplies one. It must live until the spawn
  // below.
  const std::string a(adresa);
  // The address is an argument of its own and no shell is involved, so "&" or quotes in it need no
  // escaping.
  const char* argv[] = {"xdg-open", a.c_str(), nullptr};
  // Its standard streams on /dev/null: a browser it starts holds none of ours (the application's
  // log pipe), and its chatter stays out of our log.
  posix_spawn_file_actions_t akce;
  ::posix_spawn_file_actions_init(&akce);
  ::posix_spawn_file_actions_addopen(&akce, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&akce, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&akce, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // Returns the error number itself and does not set errno, so e is what the message must use.
  const int e = ::posix_spawnp(&pid, "xdg-open", &akce, nullptr, const_cast<char* const*>(argv), environ);
  ::posix_spawn_file_actions_destroy(&akce);
  if (e != 0) return zaklad::selhani(zaklad::chybaf("prohlížeč nejde spustit: {}", std::strerror(e)));
  // xdg-open ends at once with a code other than 0 when it finds no browser; without a desktop of
  // its own it may run the browser in the foreground and stay: still running after a while counts
  // as opened. It is reaped whenever it ends, never left a zombie.
  auto konec = std::make_shared<std::promise<int>>();
  auto stav = konec->get_future();
  // The thread holds the pid and the promise by value, because it may outlive this function when
  // the wait below gives up. The future is taken before it starts.
  std::thread([pid, konec] {
    int s = 0;
    // -1 marks a failed waitpid, so it must be ruled out before the status macros are used.
    konec->set_value(::waitpid(pid, &s, 0) == pid ? s : -1);
  }).detach();
  if (stav.wait_for(CekaniNaProhlizec) != std::future_status::ready) return zaklad::ok();
  const int s = stav.get();
  // The raw status is not the exit code: on Linux a code of 3 arrives as 768, and WEXITSTATUS
  // turns it back into 3.
  if (s != -1 && WIFEXITED(s) && WEXITSTATUS(s) == 0) return zaklad::ok();
  if (s != -1 && WIFEXITED(s)) {
    return zaklad::selhani(zaklad::chybaf("prohlížeč se neotevřel: xdg-open skončil s kódem {}", WEXITSTATUS(s)));
  }
  // Left over are an end by a signal and a failed waitpid, neither of which has an exit code to
  // report.
  return zaklad::selhani(std::string("prohlížeč se neotevřel: xdg-open neskončil řádně"));
}

}  // namespace portal
