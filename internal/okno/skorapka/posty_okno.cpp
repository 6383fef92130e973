// The posted updates every screen shares: status line, portal state, loading, version, preferences
// and the yes/no box.
#include "okno/skorapka/posty.hpp"

#include <fmt/format.h>

namespace okno {

// The kind alone picks the branch, never the text. NoveCislo touches only the toast and leaves the
// status line alone; Upozorneni is added to the warnings; every other kind becomes the status
// line.
void Skorapka::zpracuj(zpravy::Stav& z) {
  if (z.druh == DruhStavu::NoveCislo) {
    s_.kresleniToast("Číslo obnoveno");
    // Without this timer the toast would stay: casovacVyprsel is what empties it.
    o_.casovac(casovac::Toast, casovac::DelkaToastu, false);
  } else if (z.druh == DruhStavu::Upozorneni) {
    // Kept apart from the status line, which later news would replace.
    s_.kresleniPridejUpozorneni(z.text);
    zaloguj("okno: upozornění i na konzoli: " + z.text);
    // The number card exists for the unlocked console only. A warning is passed with the failure
    // flag set.
    if (h_.technikOdemcen) s_.kresleniCisloNastavStav(z.text, true);
  } else {
    // The status line and the number card get different flags. For Selhani the line gets false and
    // the card true; for Varovani both get true.
    const bool varovani = z.druh == DruhStavu::Varovani;
    s_.kresleniStav(z.text, varovani);
    // The customer side's waits are no news for the technician's number card.
    if (h_.technikOdemcen && z.druh != DruhStavu::Zakaznik)
      s_.kresleniCisloNastavStav(z.text, z.druh == DruhStavu::Selhani || varovani);
  }
}

void Skorapka::zpracuj(zpravy::UkazHlavni&) { ukazDomov(false); }

void Skorapka::zpracuj(zpravy::Ukonci&) { listaUkoncit(); }

void Skorapka::zpracuj(zpravy::DoSchranky& z) { o_.doSchranky(z.text); }

void Skorapka::zpracuj(zpravy::Prekresli&) {}

void Skorapka::zpracuj(zpravy::NastavSpojeni& z) {
  zaloguj(fmt::format("okno: portál se {}", z.odpovida ? "ozývá" : "neozývá"));
  s_.kresleniPortalDostupny(z.odpovida);
}

void Skorapka::zpracuj(zpravy::StavServeru& z) {
  // The number is logged exactly as received, before the state sees it. A 7 is written as 7
  // although the state then holds 0.
  zaloguj(fmt::format("okno: stav portálu {} (0 v pořádku, 1 potíže, 2 nedostupný)", z.stav));
  s_.kresleniStavPortalu(z.stav);
}

void Skorapka::zpracuj(zpravy::BezSite& z) {
  // The five texts are read only when the notice is to be shown; for hiding they may hold
  // anything.
  if (z.ukazat) {
    s_.kresleniBezSite(z.texty[0], z.texty[1], z.texty[2], z.texty[3], z.texty[4]);
  } else {
    s_.kresleniSkryjBezSite();
  }
}

void Skorapka::zpracuj(zpravy::Nacitani& z) {
  s_.kresleniNacitani(z.nadpis, z.text);
  // The way back has to be noted before the two calls below can change the screen. A second
  // Nacitani must not note the loading screen itself, or KonecNacitani would return to it and the
  // user would never get out.
  if (s_.kresleniObrazovka() != obrazovka::Nacitani) navratNacitani_ = s_.kresleniObrazovka();
  ukazDomov(false);
  s_.kresleniNastavObrazovku(obrazovka::Nacitani);
}

void Skorapka::zpracuj(zpravy::KrokNacitani& z) {
  // A step that arrives after loading has ended, or before it began, is dropped.
  if (s_.kresleniObrazovka() == obrazovka::Nacitani) s_.kresleniNacitaniKrok(z.krok);
}

void Skorapka::zpracuj(zpravy::KonecNacitani&) {
  // A late or repeated end must not pull the user away from the screen they are on now, so it
  // counts only while loading is shown.
  if (s_.kresleniObrazovka() != obrazovka::Nacitani) return;
  ukazDomov(false);
  // Comes after ukazDomov, which leaves the loading screen in place; this line is what actually
  // restores the noted screen.
  s_.kresleniNastavObrazovku(navratNacitani_);
}

void Skorapka::zpracuj(zpravy::NastavVerzi& z) {
  // The version is held twice, in the shell's values and in the drawing state, so both have to
  // change together.
  h_.verze = z.text;
  s_.kresleniTextVerze(z.text);
}

void Skorapka::zpracuj(zpravy::StavVerze& z) { s_.kresleniStavVerze(z.stav); }

void Skorapka::zpracuj(zpravy::AutoAktualizace& z) { s_.kresleniAutoAktualizace(z.znama, z.zapnuta); }

void Skorapka::zpracuj(zpravy::Zarizeni& z) {
  // Empty fields leave what is shown.
  auto neprazdny = [](const std::string& t) -> MoznyText { return t.empty() ? std::nullopt : MoznyText{t}; };
  // Each field is tested on its own: {"", "1.3", ""} changes only popisVerze.
  if (auto t = neprazdny(z.texty[0])) s_.nazevZarizeni.nastav(*t);
  if (auto t = neprazdny(z.texty[1])) s_.popisVerze.nastav(*t);
  if (auto t = neprazdny(z.texty[2])) s_.doplnekZarizeni.nastav(*t);
}

void Skorapka::zpracuj(zpravy::Predvolby& z) {
  s_.kresleniNastavPredvolby(z.poPrihlaseni, z.naPozadi, z.zvukZadosti, z.kvalita, z.vzhled != 0, z.slozka, z.skupiny,
                             z.dlazdice, z.strojuNaStrance, z.relaciNaStrance, z.rezimPrenosu, z.ptatSePrepsani);
  naPozadi_ = z.naPozadi;
  // Turning background running off takes the tray icon away at once. This runs on each update with
  // the preference off, so it must also do when there is no icon.
  if (!naPozadi_) odeberIkonu();
}

void Skorapka::zpracuj(zpravy::Zkratka& z) {
  s_.kresleniNastavZkratku(z.slot, z.ctrl, z.shift, z.alt, z.klavesa, z.druh, z.zmenena);
}

void Skorapka::zpracuj(zpravy::VolbaOrganizace& z) {
  // One message type serves two settings that share value, lock and origin; this flag only says
  // which one is meant.
  if (z.nahravani) {
    s_.kresleniNahravaniVsude(z.hodnota, z.zamceno, z.puvod);
  } else {
    s_.kresleniSouboryVsude(z.hodnota, z.zamceno, z.puvod);
  }
}

// The message is moved on, so z must not be read after this call.
void Skorapka::zpracuj(zpravy::AnoNe& z) { o_.anoNe(std::move(z)); }

}  // namespace okno
