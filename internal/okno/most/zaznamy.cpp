/*
 * Converts records of machines, past sessions and tabs into the rows the window shows. Display
 * texts pass through doPole, which cuts them to the width of their field, while identifiers, flags
 * and counts are carried over without cutting. Derived wording comes from the description
 * functions, which get the same ted for a whole list, so all its rows refer to one moment.
 * Machines and tabs keep their input order; sessions are sorted first.
 */
#include "okno/most/zaznamy.hpp"

#include <chrono>

#include "okno/most/popisy.hpp"
#include "zaklad/utf8.hpp"

namespace okno {

// The width includes the terminating zero, so at most jednotek - 1 units of text remain: a width
// of 4 leaves 3 units and reserves 9 bytes for them.
std::string doPole(std::string_view text, int jednotek) {
  // The window's fields end at a zero: a text ends at its first one too.
  text = text.substr(0, text.find('\0'));
  // A width of 1 has room for the zero alone. Zero or a negative width must stop here too, as the
  // cast below would turn it into a huge size.
  if (jednotek <= 1) return {};
  const auto vejde = static_cast<std::size_t>(jednotek - 1);
  // Three bytes per unit are enough for UTF-8 if units are UTF-16: a four-byte character takes two
  // of them. The resize then drops the unused tail.
  std::string pole(3 * vejde, '\0');
  pole.resize(zaklad::kopirujJednotky(text, vejde, pole.data()));
  return pole;
}

// The reported state decides before the Zastaraly flag, which counts only when the state is empty
// or not recognised. Without a version the result is 0 whatever the other fields say.
int DruhVerzeStroje(const Stroj& s) {
  if (s.Verze.empty()) return 0;
  if (s.StavVerze == "aktualni") return 1;
  if (s.StavVerze == "pozadu") return 2;
  if (s.StavVerze == "nedomluvi") return 3;
  // Returns explicitly, so that an unknown state does not fall through to the flag.
  if (s.StavVerze == "neznama") return 0;
  return s.Zastaraly ? 2 : 0;
}

// Together with MaOdejit this leaves each tab at least one way out: with no colleagues ending is
// offered even without permission, otherwise leaving is.
bool MaUkoncit(bool smimUkoncit, int kolegu) { return smimUkoncit || kolegu == 0; }
bool MaOdejit(int kolegu) { return kolegu != 0; }

// Adding a half before the cut rounds a non-negative share to the nearest percent: 0.456 becomes
// 46.
int ProcentaKryti(double kryti) { return static_cast<int>(kryti * 100 + 0.5); }

std::int64_t vterinyOdKdy(zaklad::Cas t) {
  // Zero tells the window that no start time is known.
  if (t == zaklad::Cas{}) return 0;
  return std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
}

std::vector<StrojOkna> StrojeProOkno(const std::vector<Stroj>& stroje, zaklad::Cas ted) {
  std::vector<StrojOkna> v;
  v.reserve(stroje.size());
  for (const Stroj& s : stroje) {
    const PopisStroje p = ProStroj(ted, s);
    // The names are joined by line breaks first and cut afterwards, so the width applies to the
    // whole list and not to each name.
    std::string technici;
    for (const auto& t : s.Technici) {
      if (!technici.empty()) technici += '\n';
      technici += t;
    }
    StrojOkna z;
    z.id = s.Id;
    z.nazev = doPole(s.Nazev, sirka::Nazev);
    z.popis = doPole(s.Popis, sirka::Popis);
    z.zakaznik = doPole(s.Zakaznik, sirka::Zakaznik);
    z.dostupny = s.Dostupny;
    z.pocitac = doPole(s.Pocitac, sirka::Pocitac);
    z.system = doPole(s.System, sirka::System);
    z.naposledy = doPole(Naposledy(s.Naposledy, ted), sirka::Naposledy);
    z.technici = doPole(technici, sirka::Technici);
    z.typ = doPole(s.Typ, sirka::Typ);
    z.bezi = s.Bezi;
    z.glyf = doPole(p.Glyf, sirka::Glyf);
    z.skupina = doPole(p.Klic, sirka::Skupina);
    z.stavText = doPole(p.StavText, sirka::StavText);
    z.akce = doPole(p.Akce, sirka::Akce);
    z.druhAkce = p.DruhAkce;
    z.znak = p.Znak;
    z.zakazano = p.Zakazano;
    z.bublina = doPole(p.Bublina, sirka::Bublina);
    z.varovani = doPole(p.Varovani, sirka::Varovani);
    z.verze = doPole(s.Verze, sirka::Verze);
    z.druhVerze = DruhVerzeStroje(s);
    z.podStavem = doPole(PodStavem(ted, s, p), sirka::PodStavem);
    z.disk = doPole(PopisDisku(s.DiskVolne, s.DiskCelkem), sirka::Disk);
    z.nabehl = doPole(PopisBehu(s.Nabehl, ted), sirka::Nabehl);
    z.prihlasen = doPole(PopisPrihlaseni(s), sirka::Prihlasen);
    z.poznamka = doPole(s.Poznamka, sirka::Poznamka);
    z.automatickyNahravat = s.AutomatickyNahravat;
    z.smiNahravat = s.SmiNahravat;
    v.push_back(std::move(z));
  }
  return v;
}

std::vector<RelaceOkna> RelaceProOknoVPoradi(const std::vector<MinulaRelace>& relace, zaklad::Cas ted) {
  std::vector<RelaceOkna> v;
  v.reserve(relace.size());
  for (const MinulaRelace& r : SeradRelace(relace, ted)) {
    const PopisRelace p = ProRelaci(ted, r);
    RelaceOkna z;
    z.nazev = doPole(r.Nazev, sirka::RelaceNazev);
    z.popis = doPole(r.Popis, sirka::RelacePopis);
    z.stav = doPole(r.Stav, sirka::RelaceStav);
    z.kod = doPole(r.Kod, sirka::RelaceKod);
    z.zakaznik = doPole(r.Zakaznik, sirka::RelaceZakaznik);
    z.kdy = doPole(r.Kdy, sirka::RelaceKdy);
    z.trvani = doPole(r.Trvani, sirka::RelaceTrvani);
    z.duvod = doPole(r.Duvod, sirka::RelaceDuvod);
    z.druh = doPole(PopisDruhu(r.Druh), sirka::RelaceDruh);
    z.strojId = r.StrojId;
    z.dostupny = r.Dostupny;
    z.glyf = doPole(p.Glyf, sirka::RelaceGlyf);
    z.stavText = doPole(p.StavText, sirka::RelaceStavText);
    z.cas = doPole(p.Cas, sirka::RelaceCas);
    z.casBezi = p.CasBezi;
    z.akce = doPole(p.Akce, sirka::RelaceAkce);
    z.druhAkce = p.DruhAkce;
    z.znak = p.Znak;
    z.druha = doPole(p.Druha, sirka::RelaceDruha);
    z.bublina = doPole(p.Bublina, sirka::RelaceBublina);
    z.zakazano = p.Zakazano;
    z.kryti = ProcentaKryti(p.Kryti);
    z.technik = doPole(r.Technik, sirka::RelaceTechnik);
    z.dni = r.Dni;
    z.cizi = r.Cizi;
    v.push_back(std::move(z));
  }
  return v;
}

std::vector<ZalozkaOkna> ZalozkyProOkno(const std::vector<PolozkaZalozky>& zalozky) {
  std::vector<ZalozkaOkna> v;
  v.reserve(zalozky.size());
  for (const auto& z : zalozky) {
    // Filled by position, so the order must match the members of ZalozkaOkna.
    v.push_back({doPole(z.Nazev, sirka::ZalozkaNazev), doPole(z.Cas, sirka::ZalozkaCas), z.Sledovani,
                 MaUkoncit(z.SmimUkoncit, z.Kolegu), MaOdejit(z.Kolegu), vterinyOdKdy(z.OdKdy), z.Soubory});
  }
  return v;
}

}  // namespace okno
