#include "okno/skorapka/posty.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <type_traits>
#include <vector>

#include "okno/most/zokna.hpp"
#include "okno/obrazovky/panel_relace.hpp"
#include "zaklad/utf8.hpp"

namespace okno {

void zaloguj(std::string_view radek) {
  const std::string r(zaklad::orizniNaHraniciZnaku(radek, 1023));
  zapisZOkna(r.c_str());
}

namespace {

// The bridge's rows as the state takes them (views into the message, which outlives the call).
std::vector<StrojProOkno> radkyStroju(const std::vector<StrojOkna>& v) {
  std::vector<StrojProOkno> r(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    const StrojOkna& a = v[i];
    StrojProOkno& b = r[i];
    b.nazev = a.nazev, b.popis = a.popis, b.pocitac = a.pocitac, b.system = a.system, b.typ = a.typ;
    b.zakaznik = a.zakaznik, b.naposledy = a.naposledy, b.technici = a.technici, b.glyf = a.glyf;
    b.skupina = a.skupina, b.stavText = a.stavText, b.akce = a.akce, b.bublina = a.bublina;
    b.varovani = a.varovani, b.verze = a.verze, b.druhVerze = a.druhVerze, b.podStavem = a.podStavem;
    b.disk = a.disk, b.nabehl = a.nabehl, b.prihlasen = a.prihlasen, b.poznamka = a.poznamka;
    b.zakazano = a.zakazano, b.automatickyNahravat = a.automatickyNahravat, b.smiNahravat = a.smiNahravat;
    b.id = a.id, b.dostupny = a.dostupny, b.bezi = a.bezi;
  }
  return r;
}

std::vector<RelaceProOkno> radkyRelaci(const std::vector<RelaceOkna>& v) {
  std::vector<RelaceProOkno> r(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    const RelaceOkna& a = v[i];
    RelaceProOkno& b = r[i];
    b.nazev = a.nazev, b.popis = a.popis, b.stav = a.stav, b.kod = a.kod, b.zakaznik = a.zakaznik;
    b.kdy = a.kdy, b.trvani = a.trvani, b.duvod = a.duvod, b.druh = a.druh, b.glyf = a.glyf;
    b.stavText = a.stavText, b.cas = a.cas, b.casBezi = a.casBezi, b.akce = a.akce, b.druha = a.druha;
    b.bublina = a.bublina, b.zakazano = a.zakazano, b.kryti = a.kryti, b.technik = a.technik, b.dni = a.dni;
    b.cizi = a.cizi, b.strojId = a.strojId, b.dostupny = a.dostupny;
  }
  return r;
}

std::vector<ZalozkaProOkno> radkyZalozek(const std::vector<ZalozkaOkna>& v) {
  std::vector<ZalozkaProOkno> r(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    r[i] = {v[i].nazev, v[i].cas, v[i].sledovani, v[i].maUkoncit, v[i].maOdejit, v[i].odKdy, v[i].soubory};
  }
  return r;
}

template <class>
inline constexpr bool vzdyNe = false;

}  // namespace

void Skorapka::ukazDomov(bool parovani) {
  parovaniRozlozeni_ = parovani;
  const int ted = s_.kresleniObrazovka();
  if (parovani || (ted != obrazovka::PrihlaseniEmailem && ted != obrazovka::Instalace && ted != obrazovka::Nacitani)) {
    s_.kresleniNastavObrazovku(parovani         ? obrazovka::PrihlaseniProhlizecem
                               : h_.technikOdemcen ? obrazovka::Technik
                                                 : obrazovka::Domov);
  }
  naCelouPlochu(s_.kresleniObrazovka() == obrazovka::Technik);
  pole(PoleZadne);
  obnovOkno();
}

void Skorapka::obnovOkno() {
  const bool technik = s_.kresleniObrazovka() == obrazovka::Technik;
  if (h_.technikOdemcen && technik != celaPlocha_) naCelouPlochu(technik);
  o_.obnov();
  if (napojeni.posadNabidku) napojeni.posadNabidku();
}

void Skorapka::ukazPoprve() {
  if (prvniUkazano_) return;
  prvniUkazano_ = true;
  o_.zrusCasovac(casovac::PrvniUkazani);
  o_.ukaz();
  if (h_.technikOdemcen && !parovaniRozlozeni_) pole(PoleCislo);
}

void Skorapka::naCelouPlochu(bool zapnout) {
  zaloguj(fmt::format("okno: naCelouPlochu({}), teď {}, technikOdemcen {}, viditelné {}", int{zapnout},
                      int{celaPlocha_}, int{h_.technikOdemcen}, int{o_.videt()}));
  if (zapnout == celaPlocha_) return;
  celaPlocha_ = zapnout;
  o_.rozlozeniTechnika(zapnout);
  o_.obnov();
}

void Skorapka::casovacVyprsel(int id) {
  switch (id) {
    case casovac::HlaskaRelace:
      o_.zrusCasovac(id);
      s_.kresleniHlaskaRelace("");
      obnovOkno();
      break;
    case casovac::PrvniUkazani:
      ukazPoprve();
      break;
    case casovac::Hodiny:
      // Only the session's running clock changes with the time.
      if (const std::optional<ObdelnikPixelu> r = kresleniObdelnikCasu(s_)) {
        if (napojeni.obnovCast) napojeni.obnovCast(*r);
        else o_.obnov();
      }
      break;
    default:
      o_.zrusCasovac(id);
      s_.kresleniSkryjToast();
      obnovOkno();
      break;
  }
}

void Skorapka::zavreni() {
  if (dotazUkazan_) {
    uzavriDotazNahravani(0);  // closing refuses the recording
    return;
  }
  if (naPozadi_) {
    pridejIkonu();
    if (ikona_) {
      o_.skryj();
      return;
    }
  }
  odeberIkonu();
  o_.znic();
}

void Skorapka::listaOtevrit() { o_.doPopredi(); }

void Skorapka::listaUkoncit() {
  odeberIkonu();
  naPozadi_ = false;
  o_.znic();
}

void Skorapka::pridejIkonu() {
  if (ikona_) return;
  ikona_ = o_.pridejIkonu();
}

void Skorapka::odeberIkonu() {
  if (!ikona_) return;
  o_.odeberIkonu();
  ikona_ = false;
}

ObdelnikOkna Skorapka::mistoProRelaci() {
  const int sirka = o_.sirka(), vyska = o_.vyska();
  const int hlavicka = static_cast<int>(s_.kresleniMeritko() * (s_.kresleniJeCelaObrazovka() ? 44 : 85));
  return {0, hlavicka, sirka, std::max(0, vyska - hlavicka)};
}

void Skorapka::poZmeneVelikosti() {
  obnovOkno();
  if (o_.sirka() > 0) {
    const ObdelnikOkna m = mistoProRelaci();
    if (m.vyska > 0) velikostRelaceZOkna(m.x, m.y, m.sirka, m.vyska);
  }
  if (napojeni.posadPilulku) napojeni.posadPilulku();
  obnovOkno();
}

void Skorapka::zvukZadosti() {
  if (o_.vPopredi()) return;
  o_.pipni();
  o_.upozorni();
}

void Skorapka::uzavriDotazNahravani(int odpoved) {
  if (!dotazUkazan_) return;
  dotazUkazan_ = false;
  if (jenDotaz_) o_.skryj();
  if (odpoved >= 0) {
    nahravaniRozhodnutoZOkna(odpoved);
    if (jenDotaz_) return;
  } else if (jenDotaz_) {
    o_.znic();
    return;
  }
  if (s_.kresleniObrazovka() == obrazovka::DotazNahravani) {
    s_.kresleniNastavObrazovku(dotazObrazovka_);
    fokus(dotazFokus_);
  }
  o_.navrchu(false);
  if (bylZmensen_) o_.zmensi();
  obnovOkno();
}

void Skorapka::odpovezNaPozvani(int odpoved) {
  if (pozvani_) pozvani_->odpovez(odpoved);
  pozvani_.reset();
  s_.kresleniNastavObrazovku(h_.technikOdemcen ? obrazovka::Technik : obrazovka::Domov);
  naCelouPlochu(h_.technikOdemcen);
  posadPole();
  obnovOkno();
}

void Skorapka::proved(Zprava zprava) {
  const int obrazovkaPred = s_.obrazovka;
  const std::uint64_t zadostPred = h_.zadostCislo;
  std::visit(
      [this](auto& z) {
        using T = std::decay_t<decltype(z)>;
        namespace zp = zpravy;
        if constexpr (std::is_same_v<T, zp::Stav>) {
          if (z.text.find("obnovil") != std::string::npos) {
            s_.kresleniToast("Číslo obnoveno");
            o_.casovac(casovac::Toast, casovac::DelkaToastu, false);
          } else {
            s_.kresleniStav(z.text);
            if (h_.technikOdemcen) s_.kresleniCisloNastavStav(z.text);
          }
        } else if constexpr (std::is_same_v<T, zp::UkazHlavni>) {
          ukazDomov(false);
        } else if constexpr (std::is_same_v<T, zp::DoSchranky>) {
          o_.doSchranky(z.text);
        } else if constexpr (std::is_same_v<T, zp::Prekresli>) {
        } else if constexpr (std::is_same_v<T, zp::UkazKod>) {
          ukazPoprve();
          s_.kresleniKod(z.cislo);
        } else if constexpr (std::is_same_v<T, zp::VyprazdniKod>) {
          s_.kod.vyprazdni();
        } else if constexpr (std::is_same_v<T, zp::UkazZadost>) {
          h_.zadostZodpovezena = false;
          h_.zadostCislo = z.cislo;
          s_.kresleniZadost(z.kdo);
          s_.kresleniNastavObrazovku(obrazovka::Zadost);
          fokus(6);
          o_.doPopredi();
          if (!o_.vPopredi()) o_.upozorni();
        } else if constexpr (std::is_same_v<T, zp::SkryjZadost>) {
          if (s_.kresleniObrazovka() != obrazovka::Zadost) return;
          if (!h_.zadostZodpovezena) {
            h_.zadostZodpovezena = true;
            rozhodlZOkna(0, 0, h_.zadostCislo);
          }
          ukazDomov(false);  // an unlocked technician's home is the console
          fokus(1);
        } else if constexpr (std::is_same_v<T, zp::PopisTechnika>) {
          s_.kresleniPodrobnostiZadosti(z.technik, z.odkud);
        } else if constexpr (std::is_same_v<T, zp::ZvukZadosti>) {
          zvukZadosti();
        } else if constexpr (std::is_same_v<T, zp::SouhrnRelace>) {
          s_.kresleniSouhrn(z.nadpis, z.veta);
        } else if constexpr (std::is_same_v<T, zp::RamecekZakaznika>) {
          zaloguj(z.zapnout ? "okno: rámeček zákazníka zapnut" : "okno: rámeček zákazníka vypnut");
          if (napojeni.ramecek) napojeni.ramecek(z.zapnout, z.technik);
        } else if constexpr (std::is_same_v<T, zp::NastavSpojeni>) {
          zaloguj(fmt::format("okno: portál se {}", z.odpovida ? "ozývá" : "neozývá"));
          s_.kresleniPortalDostupny(z.odpovida);
        } else if constexpr (std::is_same_v<T, zp::StavServeru>) {
          zaloguj(fmt::format("okno: stav portálu {} (0 v pořádku, 1 potíže, 2 nedostupný)", z.stav));
          s_.kresleniStavPortalu(z.stav);
        } else if constexpr (std::is_same_v<T, zp::BezSite>) {
          if (z.ukazat) {
            s_.kresleniBezSite(z.texty[0], z.texty[1], z.texty[2], z.texty[3], z.texty[4]);
          } else {
            s_.kresleniSkryjBezSite();
          }
        } else if constexpr (std::is_same_v<T, zp::UkazPozvanku>) {
          o_.doSchranky(z.text);
          s_.kresleniPozvanka(z.text);
          if (h_.technikOdemcen) s_.kresleniSekce(0);
        } else if constexpr (std::is_same_v<T, zp::StavPozvanky>) {
          s_.kresleniStavPozvanky(z.text);
        } else if constexpr (std::is_same_v<T, zp::UkazKodPozvanky>) {
          ukazDomov(false);
          s_.kresleniPozvankaVymaz();
          s_.kresleniKodPozvankyPozdeji(z.pozdeji);
          s_.kresleniNastavObrazovku(obrazovka::KodPozvanky);
          fokus(18);
          posadPole();
          pole(PoleKodPozvanky);
        } else if constexpr (std::is_same_v<T, zp::TrvalyCeka>) {
          s_.kresleniTrvalyCeka(z.ceka);
        } else if constexpr (std::is_same_v<T, zp::NastavTrvaly>) {
          s_.kresleniTrvaly(z.zapnuto);
          h_.trvalyPristup = z.zapnuto;
        } else if constexpr (std::is_same_v<T, zp::UkazPristup>) {
          s_.kresleniPristupZacni();
          for (const auto& p : z.prava) s_.kresleniPristupPravo(p.Klic, p.Nazev, p.Popis, p.Zapnuto, p.Uplatnuje);
          ukazDomov(false);
          s_.kresleniNastavObrazovku(obrazovka::Pristup);
        } else if constexpr (std::is_same_v<T, zp::RezimPristupu>) {
          s_.kresleniPristupProZapnuti(z.proZapnuti);
        } else if constexpr (std::is_same_v<T, zp::PristupHlaska>) {
          s_.kresleniPristupHlaska(z.text, z.priznak);
        } else if constexpr (std::is_same_v<T, zp::ZadostNavic>) {
          static_assert(NejvicPravNavic == static_cast<std::size_t>(MaxPravNavic), "the controller grants only the rows the screen holds");
          s_.kresleniNavicZacni(z.nadpis);
          for (const auto& p : z.prava) {
            if (p.Nazev.empty()) break;
            s_.kresleniNavicRadek(p.Nazev, p.Popis, p.Uplatnuje);
          }
          ukazDomov(false);
          s_.kresleniNastavObrazovku(obrazovka::ZadostNavic);
          fokus(30);
        } else if constexpr (std::is_same_v<T, zp::KdoMaPristup>) {
          // The list after a change on the screen already shown: the customer keeps the place and
          // the focus, so the next click lands on the card it was aimed at.
          const bool obnova = s_.kresleniObrazovka() == obrazovka::KdoMaPristup;
          const float posun = s_.posunKdoMaPristup;
          s_.kresleniKdoMaPristupZacni(z.hlavicka1, z.hlavicka2);
          for (const auto& t : z.technici) {
            if (t.jmeno.empty()) continue;
            s_.kresleniKdoMaPristupRadek(t.jmeno, t.naposledy, t.odebrano, static_cast<std::int32_t>(t.prava));
          }
          s_.kresleniPristupHlaska("", false);  // a new list: an earlier failure is over
          if (obnova) {
            s_.posunKdoMaPristup = posun;  // the painter clamps it to the new list
          } else {
            ukazDomov(false);
            s_.kresleniNastavObrazovku(obrazovka::KdoMaPristup);
            fokus(49);
          }
        } else if constexpr (std::is_same_v<T, zp::UkazNastaveni>) {
          s_.kresleniNastaveniZakaznika(z.poPrihlaseni, z.nainstalovano, z.pristup);
          ukazDomov(false);
          s_.kresleniNastavObrazovku(obrazovka::NastaveniZakaznika);
        } else if constexpr (std::is_same_v<T, zp::NabidniInstalaci>) {
          s_.kresleniNabidniInstalaci(z.nabidnuta);
        } else if constexpr (std::is_same_v<T, zp::OtevriInstalaci>) {
          s_.kresleniFazeInstalace(0);
          s_.kresleniKrokInstalace("");
          s_.kresleniInstalaceProTrvaly(z.kTrvalemu);
          s_.kresleniNastavObrazovku(obrazovka::Instalace);
          fokus(116);
          naCelouPlochu(false);
          posadPole();
        } else if constexpr (std::is_same_v<T, zp::JmenoStroje>) {
          s_.kresleniInstalaceStroj(z.jmeno);
        } else if constexpr (std::is_same_v<T, zp::InstalaceKrok>) {
          s_.kresleniKrokInstalace(z.text);
        } else if constexpr (std::is_same_v<T, zp::InstalaceHotova>) {
          s_.kresleniKrokInstalace(z.veta);
          s_.kresleniFazeInstalace(2);
          fokus(118);
        } else if constexpr (std::is_same_v<T, zp::InstalaceNezdar>) {
          s_.kresleniNezdarInstalace(z.nadpis, z.vysvetleni, z.rada, z.detail, z.naMiste, z.castecne);
          s_.kresleniFazeInstalace(3);
          fokus(z.castecne ? 34 : 118);
        } else if constexpr (std::is_same_v<T, zp::Nacitani>) {
          s_.kresleniNacitani(z.nadpis, z.text);
          if (s_.kresleniObrazovka() != obrazovka::Nacitani) navratNacitani_ = s_.kresleniObrazovka();
          ukazDomov(false);
          s_.kresleniNastavObrazovku(obrazovka::Nacitani);
        } else if constexpr (std::is_same_v<T, zp::KrokNacitani>) {
          if (s_.kresleniObrazovka() == obrazovka::Nacitani) s_.kresleniNacitaniKrok(z.krok);
        } else if constexpr (std::is_same_v<T, zp::KonecNacitani>) {
          if (s_.kresleniObrazovka() != obrazovka::Nacitani) return;
          ukazDomov(false);
          s_.kresleniNastavObrazovku(navratNacitani_);
        } else if constexpr (std::is_same_v<T, zp::UkazParovani>) {
          s_.kresleniKodParovani(z.kod);
          ukazDomov(true);
        } else if constexpr (std::is_same_v<T, zp::OdkazParovani>) {
          s_.kresleniOdkazParovani(z.odkaz);
        } else if constexpr (std::is_same_v<T, zp::PlatnostParovani>) {
          s_.kresleniPlatnostKodu(z.text);
        } else if constexpr (std::is_same_v<T, zp::StavPrihlaseni>) {
          s_.kresleniStavPrihlaseni(z.text);
        } else if constexpr (std::is_same_v<T, zp::PrihlasovaniBezi>) {
          h_.prihlasovani = z.bezi;
        } else if constexpr (std::is_same_v<T, zp::UkazSeznam>) {
          h_.technikOdemcen = true;
          s_.kresleniRezimTechnika(true);
          ukazPoprve();
          s_.kresleniSekce(0);
          // A password sign-in that succeeded: its screen and its "Přihlašuji…" give way to the console.
          if (s_.kresleniObrazovka() == obrazovka::PrihlaseniEmailem) {
            s_.stavPrihlaseni.vyprazdni();
            s_.kresleniNastavObrazovku(obrazovka::Technik);
          }
          ukazDomov(false);
        } else if constexpr (std::is_same_v<T, zp::ZamkniSeznam>) {
          h_.technikOdemcen = false;
          s_.kresleniRezimTechnika(false);
          s_.kresleniSekce(0);
          ukazDomov(false);
        } else if constexpr (std::is_same_v<T, zp::NastavUcet>) {
          s_.kresleniUcet(z.jmeno, z.organizace);
        } else if constexpr (std::is_same_v<T, zp::NastavSpravce>) {
          s_.kresleniSpravce(z.spravce);
        } else if constexpr (std::is_same_v<T, zp::NastavSmiPozvat>) {
          h_.smiPozvat = z.smi;
          s_.kresleniSmiPozvat(z.smi);
        } else if constexpr (std::is_same_v<T, zp::Odhlas>) {
          s_.stavPrihlaseni.vyprazdni();
          s_.kresleniNastavObrazovku(obrazovka::PrihlaseniEmailem);
          fokus(119);
          pole(PoleEmail);
        } else if constexpr (std::is_same_v<T, zp::NabidkaStavu>) {
          std::string radky;
          for (const auto& p : z.polozky) radky += fmt::format("{}\t{}\n", p.Klic, p.Stitek);
          s_.kresleniNabidkaStavu(radky);
        } else if constexpr (std::is_same_v<T, zp::Stroje>) {
          s_.kresleniNastavStrojeZ(radkyStroju(z.stroje));
        } else if constexpr (std::is_same_v<T, zp::NastavPrehled>) {
          s_.kresleniPrehled(z.relaciDnes, z.relaciVcera, z.cas, z.strojuDostupnych, z.strojuCelkem);
        } else if constexpr (std::is_same_v<T, zp::Posledni>) {
          s_.kresleniPosledniStroje(z.id.data(), static_cast<int>(z.id.size()));
        } else if constexpr (std::is_same_v<T, zp::ZobrazeniStroju>) {
          s_.kresleniZobrazeniStroju(z.skupiny, z.dlazdice);
        } else if constexpr (std::is_same_v<T, zp::StrojuNaStrance>) {
          s_.kresleniStrojeNaStrance(z.n);
        } else if constexpr (std::is_same_v<T, zp::Relace>) {
          s_.kresleniNastavRelaceZ(radkyRelaci(z.relace));
        } else if constexpr (std::is_same_v<T, zp::VolbyFiltru>) {
          s_.kresleniVolbyRelaciZacni();
          for (const auto& t : z.zakaznici) s_.kresleniVolbaZakaznikaRelaci(t);
          for (const auto& t : z.technici) s_.kresleniVolbaTechnikaRelaci(t);
        } else if constexpr (std::is_same_v<T, zp::CelkemRelaci>) {
          s_.kresleniRelaceStranka(z.celkem, z.nejaka);
        } else if constexpr (std::is_same_v<T, zp::RelaciNaStrance>) {
          s_.kresleniRelaceNaStrance(z.n);
        } else if constexpr (std::is_same_v<T, zp::NastavVerzi>) {
          h_.verze = z.text;
          s_.kresleniTextVerze(z.text);
        } else if constexpr (std::is_same_v<T, zp::StavVerze>) {
          s_.kresleniStavVerze(z.stav);
        } else if constexpr (std::is_same_v<T, zp::AutoAktualizace>) {
          s_.kresleniAutoAktualizace(z.znama, z.zapnuta);
        } else if constexpr (std::is_same_v<T, zp::Zarizeni>) {
          // Empty fields leave what is shown.
          auto neprazdny = [](const std::string& t) -> MoznyText {
            return t.empty() ? std::nullopt : MoznyText{t};
          };
          if (auto t = neprazdny(z.texty[0])) s_.nazevZarizeni.nastav(*t);
          if (auto t = neprazdny(z.texty[1])) s_.popisVerze.nastav(*t);
          if (auto t = neprazdny(z.texty[2])) s_.doplnekZarizeni.nastav(*t);
        } else if constexpr (std::is_same_v<T, zp::Predvolby>) {
          s_.kresleniNastavPredvolby(z.poPrihlaseni, z.naPozadi, z.zvukZadosti, z.kvalita, z.vzhled != 0, z.slozka,
                                     z.skupiny, z.dlazdice, z.strojuNaStrance, z.relaciNaStrance, z.rezimPrenosu,
                                     z.ptatSePrepsani);
          naPozadi_ = z.naPozadi;
          if (!naPozadi_) odeberIkonu();
        } else if constexpr (std::is_same_v<T, zp::Zkratka>) {
          s_.kresleniNastavZkratku(z.slot, z.ctrl, z.shift, z.alt, z.klavesa, z.druh, z.zmenena);
        } else if constexpr (std::is_same_v<T, zp::VolbaOrganizace>) {
          if (z.nahravani) {
            s_.kresleniNahravaniVsude(z.hodnota, z.zamceno, z.puvod);
          } else {
            s_.kresleniSouboryVsude(z.hodnota, z.zamceno, z.puvod);
          }
        } else if constexpr (std::is_same_v<T, zp::Zalozky>) {
          s_.kresleniZalozky(radkyZalozek(z.zalozky), z.aktivni);
        } else if constexpr (std::is_same_v<T, zp::UmistiPilulku>) {
          if (napojeni.posadPilulku) napojeni.posadPilulku();
        } else if constexpr (std::is_same_v<T, zp::ZalozkyVytrzene>) {
          s_.kresleniZalozkyVytrzene(radkyZalozek(z.zalozky), z.aktivni);
          if (napojeni.prekresliVytrzenou) napojeni.prekresliVytrzenou();  // not only at its clock's next tick
        } else if constexpr (std::is_same_v<T, zp::StavRelace>) {
          s_.kresleniMetrikyRelace(z.text);
          if (napojeni.pilulka) napojeni.pilulka(z.text);
        } else if constexpr (std::is_same_v<T, zp::CekaniRelace>) {
          s_.kresleniCekaniRelace(z.text, z.krok);
        } else if constexpr (std::is_same_v<T, zp::MonitoryRelace>) {
          s_.kresleniMonitory(z.pocet, z.zobrazeny);
        } else if constexpr (std::is_same_v<T, zp::HlaskaRelace>) {
          s_.kresleniHlaskaRelace(z.text);
          o_.casovac(casovac::HlaskaRelace, casovac::DelkaHlasky, false);
        } else if constexpr (std::is_same_v<T, zp::KlavesniceRelace>) {
          s_.kresleniKlavesniceRelace(z.vzdalena);
        } else if constexpr (std::is_same_v<T, zp::KvalitaRelace>) {
          s_.kresleniKvalitaRelace(z.volba);
        } else if constexpr (std::is_same_v<T, zp::ZvukRelace>) {
          s_.kresleniZvukRelace(z.volba);
        } else if constexpr (std::is_same_v<T, zp::RoztazeniRelace>) {
          s_.kresleniRoztazeno(z.roztazeno);
        } else if constexpr (std::is_same_v<T, zp::CelaObrazovka>) {
          if (z.zapnout == s_.kresleniJeCelaObrazovka()) return;
          s_.kresleniCelaObrazovka(z.zapnout);
          o_.celaObrazovka(z.zapnout);
          poZmeneVelikosti();
        } else if constexpr (std::is_same_v<T, zp::PozadejOVytrzeni>) {
          if (napojeni.vytrhni) napojeni.vytrhni(z);
        } else if constexpr (std::is_same_v<T, zp::VytrzenaRelace>) {
          s_.kresleniVytrzenaRelace(z.titulek, z.sledovani, z.maUkoncit, z.maOdejit, z.odKdy);
        } else if constexpr (std::is_same_v<T, zp::Vytrzeno>) {
          s_.kresleniVytrzeno(z.vytrzeno);
        } else if constexpr (std::is_same_v<T, zp::ZavriVytrzenou>) {
          if (napojeni.zavriVytrzenou) napojeni.zavriVytrzenou();
        } else if constexpr (std::is_same_v<T, zp::VytrzenouDoPopredi>) {
          if (napojeni.vytrzenouDoPopredi) napojeni.vytrzenouDoPopredi();
        } else if constexpr (std::is_same_v<T, zp::OtevriSoubory>) {
          s_.kresleniSouboryOtevri(z.stroj);
        } else if constexpr (std::is_same_v<T, zp::ZavriSoubory>) {
          const bool mazat = s_.soubory.mazatBezPtani, skryte = s_.soubory.skryte;
          // The application's question is not the files view's: it stays open for its asker.
          const OtazkaSouboru otazka = s_.soubory.otazka;
          s_.soubory = StavSouboru{};
          s_.soubory.mazatBezPtani = mazat, s_.soubory.skryte = skryte;
          if (otazka.otevrena && otazka.odAplikace) s_.soubory.otazka = otazka;
          for (auto& p : s_.panely) p = PanelSouboru{};
        } else if constexpr (std::is_same_v<T, zp::PanelSouboru>) {
          // Never here: OknoAplikace::zarad parses a listing off the window thread and swaps it in
          // itself, so that up to 120 MiB are never parsed on the window thread.
        } else if constexpr (std::is_same_v<T, zp::Prenos>) {
          s_.kresleniPrenos(z.soubor, z.detail, z.promile);
        } else if constexpr (std::is_same_v<T, zp::AktivniMisto>) {
          s_.kresleniSouboryMisto(z.vzdaleny ? 1 : 0, z.misto);
        } else if constexpr (std::is_same_v<T, zp::VolnoSouboru>) {
          s_.kresleniSouboryVolno(z.vzdaleny ? 1 : 0, z.text);
        } else if constexpr (std::is_same_v<T, zp::RychlostSouboru>) {
          s_.kresleniSouboryRychlost(z.text);
        } else if constexpr (std::is_same_v<T, zp::StavPrenosu>) {
          s_.kresleniStavPrenosu(z.stav, s_.soubory.prenosNavazatelny);
        } else if constexpr (std::is_same_v<T, zp::ObnovaPrenosu>) {
          s_.kresleniStavPrenosu(s_.soubory.prenosStav, z.mozna);
        } else if constexpr (std::is_same_v<T, zp::RazeniSouboru>) {
          s_.kresleniSouboryRazeni(z.vzdaleny ? 1 : 0, z.podleData);
        } else if constexpr (std::is_same_v<T, zp::SmazHledaniSouboru>) {
          if (napojeni.smazHledaniSouboru) napojeni.smazHledaniSouboru(z.vzdaleny ? 1 : 0);
        } else if constexpr (std::is_same_v<T, zp::MazatBezPtani>) {
          s_.kresleniSouboryMazatBezPtani(z.zapnuto);
        } else if constexpr (std::is_same_v<T, zp::OtazkaPanelu>) {
          s_.kresleniSouboryOtevriOtazku(z.nadpis, z.text, z.prvni, z.druha, z.treti, z.nabidnoutNeptat);
        } else if constexpr (std::is_same_v<T, zp::Nahravani>) {
          s_.kresleniNahravani(z.stav, z.text);
          if (napojeni.prekresliVytrzenou) napojeni.prekresliVytrzenou();
        } else if constexpr (std::is_same_v<T, zp::DotazNaNahravani>) {
          if (!dotazUkazan_) {
            dotazObrazovka_ = s_.kresleniObrazovka();
            dotazFokus_ = z_.kresleniFokus();
            bylZmensen_ = o_.zmenseno();
          }
          dotazUkazan_ = true;
          s_.kresleniDotazNahravani(z.technik, z.nabidnoutVzdy);
          s_.kresleniNastavObrazovku(obrazovka::DotazNahravani);
          fokus(2954);
          ukazPoprve();
          o_.navrchu(true);
          o_.doPopredi();
          if (!o_.vPopredi()) o_.upozorni();
        } else if constexpr (std::is_same_v<T, zp::ZrusDotazNaNahravani>) {
          uzavriDotazNahravani(-1);
        } else if constexpr (std::is_same_v<T, zp::JenDotazNahravani>) {
          jenDotaz_ = true;
        } else if constexpr (std::is_same_v<T, zp::ZneniSouhlasu>) {
          s_.kresleniZneniSouhlasu(z.nadpis, z.poznamka, z.prijmout, z.odmitnout);
          for (const auto& b : z.body) {
            if (!b.empty()) s_.kresleniBodSouhlasu(b);
          }
        } else if constexpr (std::is_same_v<T, zp::AnoNe>) {
          o_.anoNe(std::move(z));
        } else if constexpr (std::is_same_v<T, zp::Pozvani>) {
          pozvani_ = std::move(z.odpoved);  // an older question still waiting is refused with it
          s_.kresleniOtazkaPozvani(z.technik, z.poznamka, z.veta);
          s_.kresleniNastavObrazovku(obrazovka::OtazkaPozvani);
          fokus(9);
          naCelouPlochu(false);
          posadPole();
          o_.doPopredi();
          zvukZadosti();
        } else {
          static_assert(vzdyNe<T>, "a message without handling");
        }
      },
      zprava);
  if (s_.obrazovka != obrazovkaPred || h_.zadostCislo != zadostPred) ++s_.verzeObrazovky;
  obnovOkno();
}

}  // namespace okno
