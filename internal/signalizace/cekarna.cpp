/*
 * Runs the machine's two long polls through one template, dlouhyDotaz, which differs per poll in
 * request, path, error texts and the JSON type it fills. Cekej and CekejNaUdalosti hand it an
 * empty result, and a 200 body is decoded into that result by the matching dekoduj. A quiet wait
 * is a success with an empty result, so callers can tell it from a failure. The desktop reader is
 * state shared by the whole process and guarded by a mutex.
 */
#include "signalizace/cekarna.hpp"

#include <mutex>

#include "signalizace/vnitrni.hpp"
#include "zaklad/http.hpp"
#include "zaklad/text.hpp"

namespace signalizace {

using namespace std::chrono_literals;
using zaklad::Vysledek;

void dekoduj(zaklad::JsonCtenar& r, Pokyn& p) {
  r.pole("relace", p.Relace).pole("token", p.Token).pole("druh", p.Druh).pole("sledovani", p.Sledovani);
  r.pole("mac", p.Mac).pole("cil", p.Cil);
}

void vnitrni::dekoduj(zaklad::JsonCtenar& r, Udalosti& u) { r.pole("druhy", u.druhy); }

using vnitrni::Udalosti;

namespace {

std::mutex zamekPlochy;
// The caller must hold zamekPlochy for as long as it uses the returned reference.
CteniPlochy& cteniPlochy() {
  static CteniPlochy c;
  return c;
}

std::pair<std::string, bool> vstupniPlocha() {
  CteniPlochy c;
  {
    std::lock_guard l(zamekPlochy);
    // The reader is copied under the lock and called outside it, so a slow reader does not block
    // NastavVstupniPlochu. A replaced reader may therefore still be finishing a call.
    c = cteniPlochy();
  }
  if (!c) return {"", false};
  return c();
}

// The texts of one long poll.
struct Texty {
  std::string_view neodpovedela;
  std::string_view neprecteno;
  std::string_view neprijala;
  std::string_view odpovedela;
};

// Each text takes exactly one argument. The formats are checked only when an error is reported,
// and one more placeholder would throw there.
constexpr Texty textyCekarny{"čekárna neodpověděla: {}", "pokyn se nepodařilo přečíst: {}",
                             "čekárna nepřijala token stroje {} — je zaregistrovaný a patří tomuhle stroji?",
                             "čekárna odpověděla {}"};
constexpr Texty textyUdalosti{"služba událostí neodpověděla: {}", "události se nepodařilo přečíst: {}",
                              "služba událostí nepřijala token stroje {} — je zaregistrovaný a patří tomuhle stroji?",
                              "služba událostí odpověděla {}"};

// One long poll; a 204 leaves `vysledek` as it was.
template <class T>
Vysledek<void> dlouhyDotaz(const Cekarna& c, zaklad::HttpZadost z, std::string_view cesta, zaklad::Trvani cekat,
                           const Texty& t, T& vysledek) {
  auto baze = vnitrni::zakladAdresy(c.Adresa);
  if (!baze) return zaklad::selhani(baze.error());
  z.adresa = *baze + std::string(cesta) + vnitrni::usek(c.Stroj);
  if (auto r = vnitrni::posliKlic(z.hlavicky, c.Klic); !r) return r;

  zaklad::HttpKlient k;
  // The request does not carry `cekat`; it only sets this limit. A wait of 1 s gives up after 16
  // s, which leaves room for an answer sent at the very end of the hold.
  k.casovyLimit = cekat + 15s;
  k.stropTela = 4096;
  auto o = k.posli(z);
  if (!o)
    return zaklad::selhani(
        zaklad::Chyba::zabal(fmt::format(fmt::runtime(t.neodpovedela), o.error().text()), o.error()));
  if (o->stav == 200) {
    // A failed decode may leave `vysledek` partly filled, so callers return the error and drop it.
    if (auto r = zaklad::dekodujJson(o->telo, vysledek); !r) {
      return zaklad::selhani(
          zaklad::Chyba::zabal(fmt::format(fmt::runtime(t.neprecteno), r.error().text()), r.error()));
    }
    return zaklad::ok();
  }
  if (o->stav == 204) return zaklad::ok();
  if (o->stav == 401) return zaklad::selhani(fmt::format(fmt::runtime(t.neprijala), zaklad::uvozovky(c.Stroj)));
  return zaklad::selhani(fmt::format(fmt::runtime(t.odpovedela), o->radekStavu));
}

}  // namespace

void NastavVstupniPlochu(CteniPlochy cteni) {
  std::lock_guard l(zamekPlochy);
  cteniPlochy() = std::move(cteni);
}

Vysledek<Pokyn> Cekarna::Cekej(zaklad::Trvani cekat) const {
  zaklad::HttpZadost z{"POST"};
  // An unreadable name sends no header, even though its empty string also differs from "Default".
  if (const auto [plocha, precteno] = vstupniPlocha(); precteno && plocha != "Default") {
    z.hlavicky.push_back({"X-Prihlasovaci-Obrazovka", "true"});
  }
  if (VRelaci) {
    if (const int n = VRelaci(); n > 0) z.hlavicky.push_back({"X-V-Relaci", std::to_string(n)});
  }
  Pokyn p;
  if (auto r = dlouhyDotaz(*this, std::move(z), "/cekam/", cekat, textyCekarny, p); !r)
    return zaklad::selhani(r.error());
  return p;
}

Vysledek<std::vector<std::string>> Cekarna::CekejNaUdalosti(zaklad::Trvani cekat) const {
  Udalosti u;
  if (auto r = dlouhyDotaz(*this, zaklad::HttpZadost{"GET"}, "/udalosti-stroje/", cekat, textyUdalosti, u); !r) {
    return zaklad::selhani(r.error());
  }
  // The move is spelled out because returning a member of a local would otherwise copy the list.
  return std::move(u.druhy);
}

}  // namespace signalizace
