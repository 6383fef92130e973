#include "okno/zasahy/zasahy.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace okno {

namespace {

// What stays clickable over the outage notice: caption, tabs, home, the retry button and the close
// of the start's notices drawn over it.
bool priVypadku(int id) {
  return (id >= idy::Minimalizovat && id <= idy::TlacitkoDomov) || idy::Zalozky.obsahuje(id) ||
         id == idy::ZkusitZnovu || id == idy::ZavritUpozorneni;
}

bool uvnitr(const Obdelnik& o, const Obdelnik& ramec) {
  return o.vlevo >= ramec.vlevo && o.nahore >= ramec.nahore && o.vpravo <= ramec.vpravo && o.dole <= ramec.dole;
}

// Elements only pointed at, never pressed: the pane's scroll bars and empty area, inert rows.
bool jenUkazuje(int id) {
  return idy::Posuvnik.obsahuje(id) || idy::PrazdnaPlocha.obsahuje(id) || idy::NecinnyRadek.obsahuje(id);
}

}  // namespace

void Zasahy::zacniKresleni() {
  kreslena().sloty.fill({});
  if (s_->kreslimVytrzene) return;
  radkyNabidky.fill({});
  vysledky.fill({});
  panelVysledku = karta = pozadiKarty = pasSeznamu = pasUpozorneni = {};
  neorezane_.fill({});
  poradi_.fill(0);
  registraci_ = 0;
  otazkaVidet = false;
  bublin = 0;
}

bool Zasahy::pridejBublinu(Obdelnik o, std::string_view text) {
  if (text.empty() || bublin < 0 || bublin >= MaxBublin) return false;
  bubliny[bublin].obdelnik = o;
  bubliny[bublin].text.nastav(text);
  ++bublin;
  return true;
}

void Zasahy::zaregistruj(int id, Obdelnik o) {
  if (id < 1 || id > idy::Nejvyssi) return;
  if (klipAktivni_) {
    if (!s_->kreslimVytrzene) neorezane_[id] = o;
    o.nahore = std::clamp(o.nahore, klip_.nahore, klip_.dole);
    o.dole = std::clamp(o.dole, klip_.nahore, klip_.dole);
    if (o.nahore >= o.dole) o = {};
  }
  kreslena().sloty[id] = o;
  if (!s_->kreslimVytrzene) poradi_[id] = ++registraci_;
}

int Zasahy::kresleniCoJePod(int px, int py) const {
  if (s_->meritko <= 0) return 0;
  const float x = (static_cast<float>(px) - s_->posunX) / s_->meritko;
  const float y = (static_cast<float>(py) - s_->posunY) / s_->meritko;
  return vNavrhu(x, y);
}

int Zasahy::vNavrhu(float x, float y) const {
  const StavKresleni& s = *s_;
  const int radku = std::clamp(s.pocetPolozekNabidky, 0, MaxRadkuNabidky);
  if (s.kotvaNabidky != 0 && radku > 0) {
    for (int i = 0; i < radku; ++i)
      if (obsahujeBod(radkyNabidky[i].obdelnik, x, y)) return radkyNabidky[i].id;
    return idy::MimoNabidku;
  }
  // The files tab's question and row menu are drawn only on the console: a customer screen shown
  // meanwhile (a request over the files tab) keeps its clicks.
  const bool souboru = s.kresleniJeTechnik() && s.kresleniJeZalozkaSouboru();
  if (s.soubory.otazka.otevrena && (souboru || (s.soubory.otazka.odAplikace && otazkaVidet))) {
    for (int id = idy::OtazkaSouboru.od; id <= idy::OtazkaSouboru.posledni(); ++id)
      if (obsahuje(id, x, y)) return id;
    return obsahujeBod(s.soubory.otazka.dialog, x, y) ? 0 : idy::OtazkaSouboru(1);
  }
  // The quick search's results lie under the question, above the rest.
  const int vysledku = std::clamp(s.pocetVysledku, 0, MaxVysledkuHledani);
  if (vysledku > 0) {
    for (int i = 0; i < vysledku; ++i)
      if (obsahujeBod(vysledky[i], x, y)) return idy::VysledekHledani(i);
    if (obsahujeBod(panelVysledku, x, y)) return 0;
  }
  if (s.soubory.nabidka && souboru) {
    if (obsahuje(idy::PrejmenovatZNabidky, x, y)) return idy::PrejmenovatZNabidky;
    if (obsahuje(idy::SmazatZNabidky, x, y)) return idy::SmazatZNabidky;
    return obsahujeBod(s.soubory.nabidkaObd, x, y) ? 0 : idy::MimoNabidku;
  }
  // The notice strip lies over the foot of the sections: only its "✕" is under the pointer there.
  if (obsahujeBod(pasUpozorneni, x, y)) return obsahuje(idy::ZavritUpozorneni, x, y) ? idy::ZavritUpozorneni : 0;
  const auto& sloty = kreslena().sloty;
  if (s.vybranyStroj > 0 && obsahujeBod(pozadiKarty, x, y)) {
    for (int id = 1; id <= idy::Nejvyssi; ++id)
      if (obsahuje(id, x, y) && uvnitr(sloty[id], karta)) return id;
    return idy::PozadiKarty;
  }
  // Where two elements meet, the console's painters give the one on top the lower id; on the
  // customer's canvas the one drawn last is on top, and answers.
  const bool omezeno = s_->kresleniUkazVypadek(), navrch = !s.kresleniJeTechnik();
  int nalezeno = 0;
  for (int id = 1; id <= idy::Nejvyssi; ++id) {
    if (!obsahuje(id, x, y) || (omezeno && !priVypadku(id))) continue;
    if (!navrch) return id;
    if (nalezeno == 0 || poradi_[id] > poradi_[nalezeno]) nalezeno = id;
  }
  return nalezeno;
}

int Zasahy::kresleniCoJePodVytrzenym(int px, int py, float meritko) const {
  if (meritko <= 0) meritko = 1;
  const float x = static_cast<float>(px) / meritko, y = static_cast<float>(py) / meritko;
  // An open question takes every click of this window too: its buttons, nothing inside its box,
  // and a click beside it closes it, as in the main window.
  const OtazkaSouboru& o = s_->soubory.otazka;
  if (o.otevrena && (o.odAplikace || s_->kresleniJeVytrzenaSoubory())) {
    for (int id = idy::OtazkaSouboru.od; id <= idy::OtazkaSouboru.posledni(); ++id)
      if (obsahujeBod(vytrzena_.sloty[id], x, y)) return id;
    return obsahujeBod(o.dialogVytrzene, x, y) ? 0 : idy::OtazkaSouboru(1);
  }
  for (int id = 1; id <= idy::Nejvyssi; ++id)
    if (obsahujeBod(vytrzena_.sloty[id], x, y)) return id;
  return 0;
}

bool Zasahy::kresleniNastavNad(int px, int py, bool dole, bool nahoreNeboPryc) {
  const int id = kresleniCoJePod(px, py);
  bool prekreslit = false;
  const float m = s_->kresleniMeritko();
  const float x = (static_cast<float>(px) - s_->posunX) / m, y = (static_cast<float>(py) - s_->posunY) / m;
  if (x != s_->mysX || y != s_->mysY) {
    s_->mysX = x, s_->mysY = y;
    prekreslit = bublin > 0;
  }
  if (id != najeto_) najeto_ = id, prekreslit = true;
  if (dole && id != hlavni_.stisknuto) hlavni_.stisknuto = id, prekreslit = true;
  if (nahoreNeboPryc && hlavni_.stisknuto != 0) hlavni_.stisknuto = 0, prekreslit = true;
  return prekreslit;
}

bool Zasahy::kresleniNastavNadVytrzenym(int id) {
  if (id == najetoVytrzene_) return false;
  najetoVytrzene_ = id;
  return true;
}

bool Zasahy::kresleniNastavFokus(int id) {
  const bool zmena = hlavni_.fokus != id || !hlavni_.fokusKruh;
  hlavni_.fokus = id, hlavni_.fokusKruh = true;
  return zmena;
}

bool Zasahy::kresleniNastavFokusMysi(int id) {
  const bool zmena = hlavni_.fokus != id || hlavni_.fokusKruh;
  hlavni_.fokus = id, hlavni_.fokusKruh = false;
  return zmena;
}

bool Zasahy::kresleniMuzeFokus(int id) const {
  if (id < 1 || id > idy::Nejvyssi) return false;
  const StavKresleni& s = *s_;
  // An open popup menu covers the window: only its rows that can be chosen.
  if (const int radku = std::clamp(s.pocetPolozekNabidky, 0, MaxRadkuNabidky); s.kotvaNabidky != 0 && radku > 0) {
    for (int i = 0; i < radku; ++i)
      if (radkyNabidky[i].id == id) return !s.polozkyNabidky[i].zakazano;
    return false;
  }
  // Cut by the scrolled list's band: Tab scrolls it into view (not the files panes, which do not).
  const bool seznam = !s.kresleniJeTechnik() || s.aktivniZalozka < 0;
  const bool posunem = hlavni_.prazdny(id) && seznam && neorezane_[id].vpravo > neorezane_[id].vlevo;
  const Obdelnik& o = posunem ? neorezane_[id] : hlavni_.sloty[id];
  if (o.vpravo <= o.vlevo) return false;  // only the width counts: a line is a stop
  // The machine card's backdrop hides all but the card.
  if (s.vybranyStroj > 0 && pozadiKarty.vpravo > pozadiKarty.vlevo && !uvnitr(o, karta)) return false;
  // Registered off the canvas: drawn where nobody sees it.
  if (!posunem && s.sirkaObsahu > 0 && s.vyskaObsahu > 0 &&
      (o.vlevo >= s.sirkaObsahu || o.nahore >= s.vyskaObsahu || o.vpravo <= 0 || o.dole < 0))
    return false;
  // What lies under the notice strip (its middle, at least) is not seen.
  if (id != idy::ZavritUpozorneni && obsahujeBod(pasUpozorneni, (o.vlevo + o.vpravo) / 2, (o.nahore + o.dole) / 2))
    return false;
  // The outage notice hides all but what stays clickable over it.
  return !s.kresleniUkazVypadek() || priVypadku(id);
}

bool Zasahy::kresleniNastavFokusVytrzenym(int id, bool kruh) {
  const bool zmena = vytrzena_.fokus != id || vytrzena_.fokusKruh != kruh;
  vytrzena_.fokus = id, vytrzena_.fokusKruh = kruh;
  return zmena;
}

bool Zasahy::kresleniMuzeFokusVytrzenym(int id, bool nabidka) const {
  if (id < 1 || id > idy::Nejvyssi) return false;
  const StavKresleni& s = *s_;
  if (nabidka) {
    const int radku = std::clamp(s.pocetPolozekNabidky, 0, MaxRadkuNabidky);
    for (int i = 0; i < radku; ++i)
      if (s.polozkyNabidky[i].id == id) return !s.polozkyNabidky[i].zakazano;
    return false;
  }
  if (vytrzena_.prazdny(id) || jenUkazuje(id)) return false;
  // The question covers the window: only its own buttons, as for the pointer.
  const OtazkaSouboru& o = s.soubory.otazka;
  if (o.otevrena && (o.odAplikace || s.kresleniJeVytrzenaSoubory())) return idy::OtazkaSouboru.obsahuje(id);
  return true;
}

int Zasahy::kresleniDalsiFokusVytrzenym(int aktualni, bool zpet, bool nabidka) const {
  std::vector<int> poradi;
  if (nabidka) {
    // The menu's rows, top to bottom.
    for (int i = 0; i < std::clamp(s_->pocetPolozekNabidky, 0, MaxRadkuNabidky); ++i)
      if (kresleniMuzeFokusVytrzenym(s_->polozkyNabidky[i].id, true)) poradi.push_back(s_->polozkyNabidky[i].id);
  } else {
    for (int id = 1; id <= idy::Nejvyssi; ++id)
      if (kresleniMuzeFokusVytrzenym(id, false)) poradi.push_back(id);
    // Lines: from the top, an element whose middle lies above the bottom of the line's first
    // element shares its line; within a line from the left.
    const auto& sl = vytrzena_.sloty;
    std::ranges::stable_sort(poradi, [&](int a, int b) { return sl[a].nahore < sl[b].nahore; });
    std::vector<std::pair<int, int>> radky;  // (line, id)
    float dole = 0;
    for (int id : poradi) {
      if (radky.empty() || (sl[id].nahore + sl[id].dole) / 2 > dole) {
        dole = sl[id].dole;
        radky.emplace_back(radky.empty() ? 0 : radky.back().first + 1, id);
      } else {
        radky.emplace_back(radky.back().first, id);
      }
    }
    std::ranges::stable_sort(radky, [&](const auto& a, const auto& b) {
      return a.first != b.first ? a.first < b.first : sl[a.second].vlevo < sl[b.second].vlevo;
    });
    for (std::size_t i = 0; i < radky.size(); ++i) poradi[i] = radky[i].second;
  }
  if (poradi.empty()) return 0;
  const auto kde = std::ranges::find(poradi, aktualni);
  if (kde == poradi.end()) return zpet ? poradi.back() : poradi.front();
  if (zpet) return kde == poradi.begin() ? poradi.back() : *(kde - 1);
  return kde + 1 == poradi.end() ? poradi.front() : *(kde + 1);
}

float Zasahy::kresleniOdhal(int id) const {
  if (id < 1 || id > idy::Nejvyssi) return 0;
  const Obdelnik& o = neorezane_[id];
  const Obdelnik& p = pasSeznamu;
  if (o.vpravo <= o.vlevo || p.dole <= p.nahore) return 0;
  constexpr float Okraj = 8;
  if (o.nahore < p.nahore) return o.nahore - p.nahore - Okraj;
  if (o.dole > p.dole) return std::min(o.dole - p.dole + Okraj, o.nahore - p.nahore);
  return 0;
}

float Zasahy::kresleniStrankaSeznamu() const { return std::max(50.0f, pasSeznamu.dole - pasSeznamu.nahore - 40); }

int Zasahy::kresleniDalsiFokus(int aktualni, bool zpet) const {
  // Every element drawn where the user can reach it is a stop, in id order.
  auto zastavka = [&](int id) { return kresleniMuzeFokus(id); };
  int prvni = 0, posledni = 0, pred = 0, po = 0;
  bool nalezen = false;
  for (int id = 1; id <= idy::Nejvyssi; ++id) {
    if (!zastavka(id)) continue;
    if (prvni == 0) prvni = id;
    if (nalezen && po == 0) po = id;
    if (id == aktualni) nalezen = true;
    if (!nalezen) pred = id;
    posledni = id;
  }
  if (prvni == 0) return 0;
  if (!nalezen) return zpet ? posledni : prvni;
  if (zpet) return pred != 0 ? pred : posledni;
  return po != 0 ? po : prvni;
}

std::optional<ObdelnikPixelu> Zasahy::kresleniObdelnikPrvku(int id) const {
  if (id < 1 || id > idy::Nejvyssi || s_->meritko <= 0 || hlavni_.prazdny(id)) return std::nullopt;
  const Obdelnik& o = hlavni_.sloty[id];
  const float m = s_->meritko;
  auto px = [&](float v, float posun) { return static_cast<std::int32_t>(v * m + posun); };
  return ObdelnikPixelu{px(o.vlevo, s_->posunX), px(o.nahore, s_->posunY), px(o.vpravo, s_->posunX),
                        px(o.dole, s_->posunY)};
}

int Zasahy::kresleniDruhKurzoru(int id) {
  if (id == 0 || id == idy::MimoNabidku || id == idy::PozadiKarty || idy::PrazdnaPlocha.obsahuje(id) ||
      idy::RadekSouboru.obsahuje(id) || idy::Posuvnik.obsahuje(id) || idy::NecinnyRadek.obsahuje(id))
    return 0;
  if (id == idy::PoleHledani || id == idy::PoznamkaKarty) return 2;
  return 1;
}

}  // namespace okno
