/*
 * Turns machine and session records, together with a given current time, into the glyphs, Czech
 * texts, actions and tooltips of the lists. ProStroj lets the first matching rule pick the state,
 * then finds its key in StavyStroju to get the label and index. ProRelaci does the same kind of
 * choice for sessions and also sets a rank, by which SeradRelace sorts. Because the first match
 * wins, the order of the checks is part of the behaviour. The remaining functions format single
 * values and return an empty string for most values that are unknown or make no sense.
 */
#include "okno/most/popisy.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "zaklad/text.hpp"

namespace okno {

namespace {

using namespace std::chrono;

// A default-constructed time means "not set", so that value cannot be used as a real moment.
bool nastaven(zaklad::Cas t) { return t != zaklad::Cas{}; }

// Whole seconds, cut toward zero: 12.9 s gives 12.
std::int64_t celychSekund(zaklad::Cas od, zaklad::Cas ted) { return duration_cast<seconds>(ted - od).count(); }

// A state glyph with its colour, and an action's label with what it does: each chosen as one value,
// so the window never has to recognise a glyph or a label.
struct ZnakPopisu {
  std::string_view glyf;
  ZnakStavu znak;
};
constexpr ZnakPopisu Zapnuty{"●", ZnakStavu::Zapnuto}, Rozpracovany{"◐", ZnakStavu::Probiha},
    Vypnuty{"○", ZnakStavu::Vypnuto}, Selhany{"✕", ZnakStavu::Selhani}, Hotovy{"✓", ZnakStavu::Hotovo};

struct TlacitkoPopisu {
  std::string_view popisek;
  AkceRadku druh;
};
// Pripojit and PripojitSe differ only in label and share one action kind. Obsazeno has a label but
// no action behind it.
constexpr TlacitkoPopisu Pripojit{"Připojit", AkceRadku::Pripojit}, PripojitSe{"Připojit se", AkceRadku::Pripojit},
    Otevrit{"Otevřít", AkceRadku::Otevrit}, Probudit{"Probudit", AkceRadku::Jina},
    ZkusitZnovu{"Zkusit znovu", AkceRadku::Jina}, Zrusit{"Zrušit", AkceRadku::Jina},
    Ukoncit{"Ukončit", AkceRadku::Jina}, Obsazeno{"Obsazeno", AkceRadku::Zadna};

// A template because PopisStroje and PopisRelace share these field names but no base type. Glyph
// and its enum are set together so they cannot disagree.
template <class P>
void nastav(P& p, ZnakPopisu z) {
  p.Glyf = z.glyf;
  p.Znak = z.znak;
}
template <class P>
void nastav(P& p, TlacitkoPopisu a) {
  p.Akce = a.popisek;
  p.DruhAkce = a.druh;
}

// Leaves the action enabled and the tooltip empty; callers that need otherwise change the returned
// value.
PopisStroje stav(ZnakPopisu znak, std::string text, TlacitkoPopisu akce, std::string klic) {
  PopisStroje p;
  nastav(p, znak);
  p.StavText = std::move(text);
  nastav(p, akce);
  p.Klic = std::move(klic);
  return p;
}

// A state whose action is not offered, with the tooltip saying why.
PopisStroje bezAkce(ZnakPopisu znak, std::string text, TlacitkoPopisu akce, std::string klic, std::string bublina) {
  PopisStroje p = stav(znak, std::move(text), akce, std::move(klic));
  p.Zakazano = true;
  p.Bublina = std::move(bublina);
  return p;
}

// The wake action is shown either way. When it cannot work it is disabled, and the tooltip gives
// ProcNe, or a general reason if that is empty.
PopisStroje vypnuty(const Stroj& s) {
  PopisStroje p = stav(Vypnuty, "vypnutý", Probudit, "vypnuty");
  if (s.Probudim) {
    p.Bublina =
        "Pošle probouzecí paket z jiného stroje v jeho síti. Probudí se, jestli má síťová karta probouzení "
        "zapnuté.";
  } else {
    p.Zakazano = true;
    p.Bublina = s.ProcNe.empty() ? "V síti toho zákazníka není žádný stroj, který by ho probudil." : s.ProcNe;
  }
  return p;
}

// Each optional part brings its own separator, so a missing one leaves no stray space or comma:
// with only "od 9:00" the text starts "U zákazníka běží relace, od 9:00."
std::string bublinaObsazeno(const std::string& kdo, const std::string& od) {
  std::string r = "U zákazníka běží relace";
  if (!kdo.empty()) r += " " + kdo;
  if (!od.empty()) r += ", " + od;
  return r + ". Počkejte, než skončí.";
}

PopisStroje obsazeno(const Stroj& s) {
  return bezAkce(Rozpracovany, s.CiziTechnik.empty() ? "v relaci" : "v relaci · " + s.CiziTechnik, Obsazeno, "v_relaci",
                 bublinaObsazeno(s.CiziTechnik, s.CiziOd));
}

// Starts from the busy state to keep its glyph, text and key, then swaps the action and tooltip.
// Zakazano has to be cleared explicitly, since obsazeno sets it.
PopisStroje pripojitSe(const Stroj& s) {
  PopisStroje p = obsazeno(s);
  nastav(p, PripojitSe);
  p.Zakazano = false;
  p.Bublina = "Běží relace";
  if (!s.CiziTechnik.empty()) p.Bublina += " " + s.CiziTechnik;
  if (!s.CiziOd.empty()) p.Bublina += " " + s.CiziOd;
  p.Bublina += " — připojíte se k ní.";
  return p;
}

// Own session beats waking, and waking beats the reported state: a machine with Bezi set and Stav
// "vypnuty" shows "v relaci · vy".
PopisStroje stavProStroj(zaklad::Cas ted, const Stroj& s) {
  if (s.Bezi) return stav(Rozpracovany, "v relaci · vy", Otevrit, "v_relaci");
  if (nastaven(s.Probouzim)) {
    return stav(Rozpracovany, fmt::format("probouzím… {} s", celychSekund(s.Probouzim, ted)), Zrusit, "probouzim");
  }
  const std::string& k = s.Stav;
  if (k == "vypnuty") return vypnuty(s);
  if (k == "v_relaci") return s.PripojitSe ? pripojitSe(s) : obsazeno(s);
  if (k == "neozval_se") {
    return bezAkce(Vypnuty, "neozval se", Probudit, k,
                   "Tenhle stroj se portálu ještě neozval — nejspíš na něm neběží služba.");
  }
  if (k == "k_zastizeni") return stav(Zapnuty, "online", Pripojit, k);
  if (k == "prave_nabehl") return stav(Zapnuty, "právě naběhl", Pripojit, k);
  if (k == "aktualizuje_se") {
    return bezAkce(Rozpracovany, "aktualizuje se", Pripojit, k, "Stroj si právě mění verzi. Za chvíli se ozve sám.");
  }
  if (k == "agent_neodpovida") return stav(Selhany, "agent neodpovídá", ZkusitZnovu, k);
  if (k == "prihlasovaci_obrazovka") {
    PopisStroje p = stav(Zapnuty, "u přihlašovací obrazovky", Pripojit, k);
    p.Varovani = "nikdo není přihlášený — uvidíte přihlašovací okno";
    return p;
  }
  // Reached when Stav is empty or unknown. A foreign technician counts before reachability, and
  // the key set is a known one, not the unknown Stav, so the lookup in ProStroj still finds an
  // entry.
  if (!s.CiziTechnik.empty()) return obsazeno(s);
  if (s.Dostupny) return stav(Zapnuty, "online", Pripojit, "k_zastizeni");
  return vypnuty(s);
}

// localtime_r fills the caller's own struct, unlike localtime with its shared buffer. The result
// follows the time zone of the process.
std::tm mistni(zaklad::Cas t) {
  const std::time_t v = floor<seconds>(t).time_since_epoch().count();
  std::tm tm{};
  localtime_r(&v, &tm);
  return tm;
}

// tm counts years from 1900 and months from 0, so tm_year 126 with tm_mon 0 is January 2026.
year_month_day den(const std::tm& tm) {
  return year_month_day{year{tm.tm_year + 1900}, month{static_cast<unsigned>(tm.tm_mon + 1)},
                        day{static_cast<unsigned>(tm.tm_mday)}};
}

// The leading space belongs to the result, so callers append it directly. It is empty without a
// deadline, after it, and in its last fraction of a second; 30 s ahead gives " 30 s".
std::string odpocet(zaklad::Cas termin, zaklad::Cas ted) {
  if (!nastaven(termin)) return {};
  const std::int64_t zbyva = duration_cast<seconds>(termin - ted).count();
  return zbyva > 0 ? fmt::format(" {} s", zbyva) : std::string();
}

bool bezi(const MinulaRelace& r) { return r.Stav == "issued" || r.Stav == "running"; }

constexpr const char* bublinaDalsiTechnik = "Běží relace — připojíte se k ní jako další technik.";

PopisRelace selhala(const MinulaRelace& r) {
  struct Radek {
    std::string_view kod, text;
    ZnakPopisu znak;
  };
  static constexpr Radek tabulka[] = {
      {"odmitl", "zákazník odmítl", Selhany},
      {"obsazeno", "na stroji pracuje někdo jiný", Vypnuty},
      {"neozyva_se", "počítač se neozývá", Selhany},
      {"nereagoval", "nereagoval", Vypnuty},
      {"neplatny_kod", "neplatný nebo prošlý kód", Selhany},
      {"ztrata_spojeni", "ztráta spojení", Selhany},
      {"pristup_odebran", "přišel jsi o přístup", Selhany},
  };
  PopisRelace p;
  nastav(p, Vypnuty);
  // The reason text is only the default: a code found in the table below replaces both it and the
  // glyph.
  p.StavText = r.Duvod.empty() ? "nepovedlo se" : r.Duvod;
  for (const auto& t : tabulka) {
    if (r.DuvodKod == t.kod) {
      nastav(p, t.znak);
      p.StavText = t.text;
    }
  }
  // Other failures leave Cas empty, so Veta shows the state text alone.
  if (r.DuvodKod == "ztrata_spojeni") p.Cas = r.Trvani;
  if (r.DuvodKod == "nereagoval") p.Kryti = 0.55;
  p.Poradi = 3;
  return p;
}

PopisRelace rozpracovana(std::string text, int poradi) {
  PopisRelace p;
  nastav(p, Rozpracovany);
  p.StavText = std::move(text);
  p.Poradi = poradi;
  return p;
}

// Needs both a machine id and a reachable machine; otherwise the action stays empty and its kind
// Zadna.
void nabidniPripojeni(PopisRelace& p, const MinulaRelace& r) {
  if (r.StrojId != 0 && r.Dostupny) {
    nastav(p, PripojitSe);
    p.Bublina = bublinaDalsiTechnik;
  }
}

std::string sTechnikem(std::string text, const std::string& technik) {
  return technik.empty() ? text : text + " · " + technik;
}

}  // namespace

// The position here becomes the 1-based Index in ProStroj, so inserting or moving an entry shifts
// the numbers. Each key must match one set in stavProStroj.
const std::vector<StavovaPolozka> StavyStroju = {
    {"v_relaci", "◐ v relaci"},
    {"k_zastizeni", "● online"},
    {"prave_nabehl", "● právě naběhl"},
    {"prihlasovaci_obrazovka", "● u přihlašovací obrazovky"},
    {"aktualizuje_se", "◐ aktualizuje se"},
    {"probouzim", "◐ probouzím"},
    {"agent_neodpovida", "✕ agent neodpovídá"},
    {"vypnuty", "○ vypnutý"},
    {"neozval_se", "○ neozval se"},
};

PopisStroje ProStroj(zaklad::Cas ted, const Stroj& s) {
  PopisStroje p = stavProStroj(ted, s);
  const auto it = std::find_if(StavyStroju.begin(), StavyStroju.end(), [&](const auto& e) { return e.Klic == p.Klic; });
  if (it != StavyStroju.end()) {
    p.Stitek = it->Stitek;
    p.Index = static_cast<int>(it - StavyStroju.begin()) + 1;
  } else {
    // A key without an entry still gets a usable label, built from its glyph and text, and index
    // 10, one past the nine entries.
    p.Stitek = p.Glyf + " " + p.StavText;
    p.Index = static_cast<int>(StavyStroju.size()) + 1;
  }
  return p;
}

std::string PodStavem(zaklad::Cas ted, const Stroj& s, const PopisStroje& p) {
  // During a session the line tells since when the other technician has been there, not when the
  // machine was last seen; for one's own session it stays empty.
  if (p.Klic == "v_relaci") return s.Bezi ? std::string() : s.CiziOd;
  if (!nastaven(s.Naposledy)) return {};
  // Off, never-seen and waking machines show the last contact at any age. Others show it only from
  // 60 s on, so "právě teď" does not appear beside an online state.
  if (p.Klic == "vypnuty" || p.Klic == "neozval_se" || p.Klic == "probouzim" || ted - s.Naposledy >= 60s) {
    return Naposledy(s.Naposledy, ted);
  }
  return {};
}

std::string Naposledy(zaklad::Cas t, zaklad::Cas ted) {
  if (!nastaven(t)) return "—";
  const auto pred = ted - t;
  // A time in the future gives a negative difference and ends here too, so slightly differing
  // clocks do no harm.
  if (pred < 60s) return "právě teď";
  if (pred < 1h) return fmt::format("před {} min", duration_cast<minutes>(pred).count());
  const std::tm kdy = mistni(t), dnes = mistni(ted);
  const std::string hodiny = fmt::format("{:02}:{:02}", kdy.tm_hour, kdy.tm_min);
  const year_month_day denKdy = den(kdy), denDnes = den(dnes);
  if (denKdy == denDnes) return hodiny;
  // Yesterday is found by calendar day and not by subtracting 24 h, because days with a clock
  // change last 23 or 25 h. Going through sys_days also carries over month and year ends.
  if (denKdy == year_month_day{sys_days{denDnes} - days{1}}) return "včera " + hodiny;
  return fmt::format("{}. {}. {}", kdy.tm_mday, kdy.tm_mon + 1, hodiny);
}

std::string PopisDisku(std::int64_t volne, std::int64_t celkem) {
  if (celkem <= 0) return {};
  const auto gb = [](std::int64_t b) {
    const double g = static_cast<double>(b) / (1LL << 30);
    // One decimal above 0 and below 10, none otherwise: 9.5 stays "9.5", 19 gives "19", 0 gives
    // "0". The test precedes rounding, so 9.96 prints as "10.0".
    return g > 0 && g < 10 ? fmt::format("{:.1f}", g) : fmt::format("{:.0f}", g);
  };
  return gb(volne) + " / " + gb(celkem) + " GB";
}

std::string PopisBehu(zaklad::Cas nabehl, zaklad::Cas ted) {
  if (!nastaven(nabehl) || nabehl > ted) return {};
  const auto d = ted - nabehl;
  if (d < 5min) return "právě nabootoval";
  if (d < 1h) return fmt::format("{} min", duration_cast<minutes>(d).count());
  if (d < 24h) return fmt::format("{} h", duration_cast<hours>(d).count());
  // Only complete days count: 49 h is 2 days, and tvar picks the Czech form, giving "2 dny".
  const std::int64_t dni = duration_cast<days>(d).count();
  return fmt::format("{} {}", dni, zaklad::tvar(dni, "den", "dny", "dní"));
}

std::string PopisPrihlaseni(const Stroj& s) {
  // Separates "not known", which shows nothing, from "known that nobody is logged in", which shows
  // "odhlášen".
  if (!s.PrihlasenZname) return {};
  return s.Prihlasen.empty() ? "odhlášen" : s.Prihlasen;
}

std::string PopisRelace::Veta() const { return Cas.empty() ? StavText : StavText + " · " + Cas; }

PopisRelace ProRelaci(zaklad::Cas ted, const MinulaRelace& r) {
  // Ownership matters only while a session is live; finished and failed ones fall through to the
  // common rules below.
  if (r.Moje && bezi(r)) {
    // Checked before Stav, so a session being restored shows the countdown even though it still
    // counts as running.
    if (nastaven(r.ObnovujeDo)) {
      PopisRelace p = rozpracovana("obnovuji spojení…" + odpocet(r.ObnovujeDo, ted), 2);
      p.Cas = r.Trvani;
      p.CasBezi = true;
      nastav(p, Ukoncit);
      return p;
    }
    if (r.Stav == "issued") {
      PopisRelace p = rozpracovana("čekám na zákazníka" + odpocet(r.CekaDo, ted), 1);
      nastav(p, Ukoncit);
      return p;
    }
    PopisRelace p = rozpracovana("běží", 0);
    p.Cas = r.Trvani;
    p.CasBezi = true;
    nastav(p, Otevrit);
    // The one case with two actions: opening is the main one, ending the second.
    p.Druha = Ukoncit.popisek;
    return p;
  }
  // A foreign session that still waits for the customer offers nothing; joining is possible only
  // once it runs.
  if (r.Cizi && bezi(r)) {
    if (r.Stav == "issued") return rozpracovana(sTechnikem("čeká na zákazníka", r.Technik), 1);
    PopisRelace p = rozpracovana(sTechnikem("běží", r.Technik), 0);
    nabidniPripojeni(p, r);
    return p;
  }
  if (r.Stav == "failed") return selhala(r);
  if (r.Stav == "issued") return rozpracovana("čekám na zákazníka" + odpocet(r.CekaDo, ted), 1);
  if (r.Stav == "running") {
    PopisRelace p = rozpracovana("běží jinde", 0);
    nabidniPripojeni(p, r);
    return p;
  }
  // Whatever is left counts as finished, even with an empty or unknown Stav.
  PopisRelace p;
  nastav(p, Hotovy);
  if (r.Ukoncil == "stroj") {
    p.StavText = "ukončil zákazník";
  } else if (r.Ukoncil == "aplikace" || r.Ukoncil == "prohlizec") {
    p.StavText = "ukončil technik";
  } else {
    p.StavText = "skončila";
  }
  // The reason code overrides who ended the session: Ukoncil "stroj" with "ztrata_spojeni" reads
  // "přerušilo se spojení" and gets the failure glyph.
  if (r.DuvodKod == "ztrata_spojeni") {
    p.StavText = "přerušilo se spojení";
    nastav(p, Selhany);
  } else if (r.DuvodKod == "pristup_odebran") {
    p.StavText = "přišel jsi o přístup";
    nastav(p, Selhany);
  }
  p.Cas = r.Trvani;
  p.Poradi = 3;
  return p;
}

std::vector<MinulaRelace> SeradRelace(std::vector<MinulaRelace> relace, zaklad::Cas ted) {
  std::vector<std::pair<int, MinulaRelace>> s;
  s.reserve(relace.size());
  for (auto& r : relace) {
    // The rank is computed before the record is moved from; in a single emplace_back expression
    // the order of the two would be easy to get wrong.
    const int poradi = ProRelaci(ted, r).Poradi;
    s.emplace_back(poradi, std::move(r));
  }
  std::stable_sort(s.begin(), s.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<MinulaRelace> v;
  v.reserve(s.size());
  for (auto& [_, r] : s) v.push_back(std::move(r));
  return v;
}

std::string PopisTrvani(std::int64_t s) {
  if (s <= 0) return {};
  if (s < 60) return fmt::format("{} s", s);
  if (s < 3600) return fmt::format("{} min", s / 60);
  // Leftover seconds are dropped: 3660 % 3600 / 60 is 1, giving "1 h 1 min", and 3600 gives plain
  // "1 h".
  const std::int64_t min = s % 3600 / 60;
  return min == 0 ? fmt::format("{} h", s / 3600) : fmt::format("{} h {} min", s / 3600, min);
}

std::string TrvaniSloupce(std::int64_t s) {
  if (s <= 0) return {};
  std::string r;
  // Zero parts are skipped and the space goes only between parts, so 3605 becomes "1h 5s".
  const auto pridej = [&](std::int64_t n, std::string_view jednotka) {
    if (n == 0) return;
    if (!r.empty()) r += ' ';
    r += fmt::format("{}{}", n, jednotka);
  };
  pridej(s / 3600, "h");
  pridej(s % 3600 / 60, "min");
  pridej(s % 60, "s");
  return r;
}

std::string PopisDruhu(std::string_view druh) {
  if (druh == "sledovani") return "Sledování";
  if (druh == "bezobsluzna") return "Bezobslužná";
  if (druh == "jednorazova") return "Jednorázová";
  // An unknown kind is shown as it came, not hidden.
  return std::string(druh);
}

}  // namespace okno
