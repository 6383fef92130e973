#include "okno/obrazovky/domov.hpp"

#include <algorithm>
#include <string>

#include "okno/obrazovky/prvky/zakaznik.hpp"
#include "okno/obrazovky/zakaznicke.hpp"

namespace okno {

namespace {

constexpr Obdelnik TlacitkoNabidky{26, 20, 60, 50};

void kresliTlacitkoNabidky(Snimek& k) {
  StavKresleni& s = k.s;
  const bool otevrena = s.kotvaNabidky == idy::NabidkaZakaznika;
  if (otevrena || k.najeto() == idy::NabidkaZakaznika) {
    k.p.vyplnObd(obd(TlacitkoNabidky), 8, rgb(barvy::Bila));
    k.p.obrysObd(obd(TlacitkoNabidky), 8, 1, rgb(barvy::OkrajPrvku));
  }
  kresliText(k, "☰", slotPisma(14, 400), TlacitkoNabidky, otevrena ? barvy::Text : barvy::Druhotna,
             platno::Zarovnani::NaStred);
  kresliKruhFokusu(k, idy::NabidkaZakaznika, {23, 17, 63, 53}, 11);
  k.z.zaregistruj(idy::NabidkaZakaznika, TlacitkoNabidky);
  if (!otevrena) return;
  s.obdelnikKotvy = TlacitkoNabidky;
  struct Radek {
    std::string_view text;
    int id;
  };
  static constexpr Radek Radky[] = {{"Nastavení", idy::NastaveniZNabidky},
                                    {"Nápověda", idy::Napoveda},
                                    {"O aplikaci", idy::OAplikaci},
                                    {"Ukončit", idy::Ukoncit}};
  s.pocetPolozekNabidky = 0;  // filled anew on every paint
  for (const Radek& r : Radky) s.kresleniPridejPolozkuNabidky(r.text, "", r.id, false, false, "");
}

// The first ten digits of the support number, other characters skipped; fewer when it has fewer.
std::string cisliceKodu(std::string_view kod) {
  std::string c;
  for (const char z : kod)
    if (z >= '0' && z <= '9' && c.size() < 10) c += z;
  return c;
}

void kresliCislo(Snimek& k) {
  const std::string cislice = cisliceKodu(k.s.kod.pohled());
  const bool ukazat = cislice.size() == 10 && k.s.portalDostupny;
  for (int i = 0; i < 5; ++i) {
    const float x = 26 + 83.6f * static_cast<float>(i);
    const Obdelnik box{x, 118, x + 73.6f, 186};
    k.p.vyplnObd(obd(box), 14, rgb(barvy::Bila));
    k.p.obrysObd(obd(box), 14, 1, rgb(barvy::OkrajKarty));
    const std::string dvojice = ukazat ? cislice.substr(static_cast<std::size_t>(2 * i), 2) : "––";
    kresliText(k, dvojice, slotPisma(26, 700, true), box, ukazat ? barvy::Text : barvy::Popisek,
               platno::Zarovnani::NaStred);
  }
}

// The status line under the number: its text, whether it warns, and its height. A warning is set in
// the warning colour, line under line from the top.
struct RadekStavu {
  std::string_view text;
  bool varovani = false;
  float vyska = 18;
};

RadekStavu radekStavu(Snimek& k) {
  const StavKresleni& s = k.s;
  const bool odpovida = s.portalDostupny;
  const bool toast = odpovida && s.kresleniToastPlati();
  RadekStavu r;
  if (toast) r.text = s.toast.pohled();
  else if (!s.stavText.prazdny()) r.text = s.stavText.pohled();
  else
    r.text =
        odpovida ? "Připraveno — čekám, až se technik připojí" : "Nemáme spojení se serverem · zkontrolujte internet";
  r.varovani = !toast && s.stavVarovani;
  if (r.varovani) r.vyska = std::max(18.0f, k.p.zmerVysku(r.text, format(slotPisma(12, 600)), 392));
  return r;
}

void kresliStav(Snimek& k, const RadekStavu& r, float y) {
  if (r.varovani) {
    k.p.vyplnKruh(30, y + 9, 4, rgb(barvy::Pozor));
    kresliText(k, r.text, slotPisma(12, 600), {42, y, 434, y + r.vyska}, barvy::Pozor);
    return;
  }
  const bool odpovida = k.s.portalDostupny;
  if (odpovida) k.p.vyplnKruh(30, y + 9, 4, rgb(barvy::Uspech));
  else k.p.obrysObd({26, y + 5, 34, y + 13}, 4, 1.5f, rgb(barvy::Tlumena));
  kresliText(k, r.text, slotPisma(13, 600), {42, y, 434, y + 18}, odpovida ? 0x0B7A62 : barvy::Druhotna);
}

// The start's notices (an unexpected end last time, settings set aside, no log) under the status
// line from `y`, in the warning colour, until closed with "✕".
void kresliUpozorneniZakaznika(Snimek& k, float y, float vyska) {
  kresliText(k, k.s.upozorneni.pohled(), slotPisma(12, 600), {42, y, 392, y + vyska}, barvy::Pozor);
  kresliZavreniUpozorneni(k, {404, y - 6, 434, y + 24}, barvy::Text, barvy::Pozor);
}

void kresliAkce(Snimek& k, float y) {
  if (!k.s.portalDostupny) {
    kresliText(k, "Zkoušíme to dál, číslo se ukáže samo", slotPisma(14, 400), {26, y, 434, y + 48}, barvy::Tlumena);
    return;
  }
  kresliVelkeTlacitko(k, idy::KopirovatCislo, "Zkopírovat", {26, y, 376, y + 48});
  const Obdelnik Obnovit{386, y, 434, y + 48};
  const TabulkaZasahu& t = k.z.hlavni();
  const bool aktivni = t.stisknuto == idy::NovyKod || k.najeto() == idy::NovyKod;
  if (aktivni) k.p.vyplnObd(obd(Obnovit), 12, rgb(barvy::Najeti));
  k.p.obrysObd(obd(Obnovit), 12, 1, rgb(barvy::OkrajPrvku));
  kresliKruhFokusu(k, idy::NovyKod, {383, y - 3, 437, y + 51}, 15);
  kresliText(k, "↻", slotPisma(19, 700), Obnovit, barvy::Tlumena, platno::Zarovnani::NaStred);
  k.z.zaregistruj(idy::NovyKod, Obnovit);
  k.z.pridejBublinu(Obnovit, "Vyrobit nové číslo");
}

// The entries at the bottom, from the footer up: the technician's sign-in, the invitation link,
// the permanent-access card. The top of the highest one drawn (the footer's when none is).
float kresliVstupy(Snimek& k) {
  const StavKresleni& s = k.s;
  float yb = 474;
  if (!s.rezimTechnika) {
    const float w1 = k.p.zmer("Jste technik?", format(slotPisma(12, 400)));
    const float w2 = k.p.zmer("Přihlásit se", format(slotPisma(12, 600)));
    const float x0 = 26 + (408 - w1 - 6 - w2) / 2, x1 = x0 + w1 + 6;
    kresliText(k, "Jste technik?", slotPisma(12, 400), {x0, 458, x0 + w1, 474}, barvy::Druhotna);
    kresliOdkaz(k, idy::PrihlasitProhlizecem, "Přihlásit se", {x1, 458, x1 + w2, 474}, barvy::Odkaz);
    yb = 444;
  }
  if (!s.trvaly && !s.trvalyCeka) {
    const float w = k.p.zmer("Mám kód pozvánky", format(slotPisma(12, 600)));
    const float y = yb - 18;
    kresliOdkaz(k, idy::KodPozvankyOtevrit, "Mám kód pozvánky", {26 + (408 - w) / 2, y, 26 + (408 + w) / 2, y + 18},
                barvy::Tlumena);
    yb = y - 12;
  }
  if (!s.souhrnTitulek.prazdny() || s.trvaly) return yb;
  const float top = yb - 73;
  const Obdelnik karta{26, top, 434, yb};
  k.p.vyplnObd(obd(karta), 14, rgb(barvy::Tonovana));
  if (maKruhFokusu(k, idy::TrvalyPristup)) k.p.obrysObd(obd(karta), 14, 2, rgb(barvy::Akcent));
  else if (k.najeto() == idy::TrvalyPristup) k.p.obrysObd(obd(karta), 14, 1, rgb(barvy::OkrajPrvku));
  const bool ceka = s.trvalyCeka;
  kresliText(k, ceka ? "Zbývá vložit kód od technika" : "Chci nechat trvalý přístup", slotPisma(14, 600),
             {44, top + 16, 394, top + 34}, barvy::Text);
  kresliText(k, ceka ? "Práva máte vybraná, přístup zapneme kódem" : "Aby vám technik pomohl, i když u počítače nejste",
             slotPisma(12, 400), {44, top + 39, 394, top + 57}, barvy::Tlumena);
  kresliText(k, "→", slotPisma(14, 400), {400, top, 416, yb}, barvy::Odkaz, platno::Zarovnani::Vpravo);
  k.z.zaregistruj(idy::TrvalyPristup, karta);
  return top;
}

// Between the number and the entries at the bottom: the status line, the start's notices, the
// actions. The actions stay under the messages while these leave them room above the entries;
// longer messages scroll in the room left above the actions, so that nothing lies under another.
void kresliZpravyAAkce(Snimek& k, float nadVstupy) {
  StavKresleni& s = k.s;
  constexpr float Nahore = 200, Mezera = 8, VyskaAkci = 48;
  const RadekStavu stav = radekStavu(k);
  const bool upozorneni = !s.upozorneni.prazdny();
  const float vyskaUpozorneni =
      upozorneni ? std::max(18.0f, k.p.zmerVysku(s.upozorneni.pohled(), format(slotPisma(12, 600)), 350)) : 0;
  const float obsah = stav.vyska + (upozorneni ? Mezera + vyskaUpozorneni : 0);
  const float nejniz = nadVstupy - Mezera - VyskaAkci;
  const float akce = std::min(std::max(240.0f, Nahore + obsah + 12), nejniz);
  const Obdelnik pas{26, Nahore, 434, akce - Mezera};
  // The offset the wheel left may be beyond shorter messages' end: clamped before anything is drawn.
  const float max = std::max(0.0f, obsah - (pas.dole - pas.nahore));
  s.mezPosunuZprav = max;
  s.posunZprav = std::clamp(s.posunZprav, 0.0f, max);
  if (max > 0) {
    k.p.uloz();
    k.p.orez(obd(pas));
    k.z.nastavKlip(pas);
  }
  const float y = Nahore - s.posunZprav;
  kresliStav(k, stav, y);
  if (upozorneni) kresliUpozorneniZakaznika(k, y + stav.vyska + Mezera, vyskaUpozorneni);
  if (max > 0) {
    k.z.zrusKlip();
    k.p.obnov();
    kresliPosuvnikZakaznika(k, pas.nahore, pas.dole, s.posunZprav, max, obsah);
  }
  kresliAkce(k, akce);
}

}  // namespace

void kresliDomov(Snimek& k) {
  kresliTlacitkoNabidky(k);
  kresliText(k, "Přečtěte technikovi číslo", slotPisma(24, 700), {26, 58, 434, 88}, barvy::Text);
  kresliCislo(k);
  kresliZpravyAAkce(k, kresliVstupy(k));
}

}  // namespace okno
