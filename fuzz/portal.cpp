// Every answer of the portal the client decodes, and the invitation code in a download's recorded
// address or name: the first byte picks the call's record, the rest is the answer's body. Records the client also
// writes come back the same through another read; the helpers the callers use on a record take whatever it holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kod/kod.hpp"
#include "portal/klient.hpp"
#include "portal/pozvanky.hpp"
#include "portal/vnitrni.hpp"
#include "portal/zaznamy.hpp"
#include "vyber.hpp"
#include "zaklad/json.hpp"

namespace {

using namespace portal;
using vyber::over;

template <class T>
bool cti(std::string_view text, T& t) {
  return zaklad::dekodujJson(text, t).has_value();
}

// A record read, written and read again is written the same.
template <class T>
T tamAZpet(std::string_view text) {
  T t{};
  if (!cti(text, t)) return t;
  const std::string znovu = zaklad::zakodujJson(t);
  T u{};
  over(cti(znovu, u));
  over(zaklad::zakodujJson(u) == znovu);
  return t;
}

template <class T>
T jedenKlic(std::string_view text, std::string_view klic) {
  vnitrni::JedenKlic<T> j{klic};
  (void)cti(text, j);
  return j.hodnota;
}

constexpr std::string_view Ted = "2026-09-03T15:04:05Z";

void zkus(std::uint8_t volba, std::string_view t) {
  switch (volba % 26) {
    case 0: {
      Ucet u;
      (void)cti(t, u);
      (void)u.Volba("soubory_vsude");
      (void)u.Volba("nahravani_vsude");
      if (u.Kanal) (void)u.Kanal->Pouzitelny();
      (void)Novejsi(u.Sestaveni, Ted);
      (void)Popis(u.Sestaveni);
      break;
    }
    case 1: {
      Prehled p;
      (void)cti(t, p);
      break;
    }
    case 2: (void)jedenKlic<std::vector<MinulaRelace>>(t, "relace"); break;
    case 3: {
      StrankaRelaci s;
      (void)cti(t, s);
      break;
    }
    case 4: {
      Pozvanka p;
      (void)cti(t, p);
      break;
    }
    case 5: (void)jedenKlic<std::vector<Stroj>>(t, "stroje"); break;
    case 6: {
      const Relace r = tamAZpet<Relace>(t);
      if (r.Turn) (void)r.Turn->Plna();
      break;
    }
    case 7: (void)jedenKlic<std::string>(t, "rezim"); break;
    case 8: (void)jedenKlic<std::optional<bool>>(t, "aktualizovat_samo"); break;
    case 9: {
      NovyZaznam z;
      (void)cti(t, z);
      (void)z.NemaNahravat();
      break;
    }
    case 10: {
      vnitrni::OdpovedPrihlaseni o;
      (void)cti(t, o);
      break;
    }
    case 11: {
      Parovani p;
      (void)cti(t, p);
      (void)p.PlatnostZadosti(*zaklad::ctiRfc3339(Ted));
      break;
    }
    case 12: {
      Ohlaseni o;
      (void)cti(t, o);
      if (o.Cekarna) (void)o.Cekarna->Pouzitelne();
      break;
    }
    case 13: {
      vnitrni::OdpovedCekarny o;
      (void)cti(t, o);
      break;
    }
    case 14: {
      Udalost u;
      (void)cti(t, u);
      break;
    }
    case 15: (void)tamAZpet<Totoznost>(t).Uplna(); break;
    case 16: {
      const Pozvani p = tamAZpet<Pozvani>(t);
      (void)p.FirmaProSouhlas();
      (void)p.Zadost.Navic(p.Zadost);
      break;
    }
    case 17: {
      Nabidka n;
      (void)cti(t, n);
      (void)n.Novejsi(Ted);
      (void)n.Popis();
      (void)n.SmiSam();
      break;
    }
    case 18: {
      Sestaveni s;
      (void)cti(t, s);
      (void)s.Novejsi(Ted);
      (void)s.Popis();
      break;
    }
    case 19: {
      const Pristup p = tamAZpet<Pristup>(t);
      (void)p.SPravem("soubory");
      break;
    }
    case 20: (void)tamAZpet<KdoMaPristup>(t); break;
    case 21: (void)tamAZpet<PravaRelace>(t); break;
    case 22: {
      // An error answer: the portal's words, the download it names, whether a retry can help.
      for (const int stav : {400, 401, 409, 426, 500}) {
        const zaklad::Chyba c = chybaZOdpovedi(stav, std::string(t));
        const auto* p = zaklad::jako<portal::Chyba>(c);
        over(p && p->Stav == stav && p->Telo == t);
        (void)p->Soubor();
        (void)JeKonecnaChyba(c);
        (void)p->JeStaraAplikace();
      }
      break;
    }
    case 23: (void)vnitrni::chybejiciKousky(t); break;
    case 24:
      if (auto j = zaklad::ctiJson(t)) (void)ctiCislo(*j);
      break;
    case 25:
      // The invitation code in the address a browser recorded for a download, or in its file name.
      for (const std::string& k : {kodZOdkazu(t), kodZCasti(t), KodZCesty(t), kod::KodZOdkazu(t)}) {
        if (!k.empty()) over(kod::JePlatnyKodPozvanky(k));
      }
      (void)UklidKodPozvanky(t);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  zkus(data[0], std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  return 0;
}
