/*
 * Builds the Czech wording the user reads about outages, installation results, session ends and
 * support-number requests, and asks the confirmation questions. The descriptive functions turn a
 * code or a few values into a struct of strings or one sentence, and the table lookups send an
 * unknown code to a general text. The question functions compose a text, pass it on to be shown,
 * wait for the answer and reduce it to a bool or a button index. No function keeps state between
 * calls, and the outage notice gets the current time as an argument, so its result depends on its
 * inputs alone.
 */
#include "okno/most/texty.hpp"

#include <fmt/format.h>

#include <chrono>

#include "okno/most/balik.hpp"
#include "okno/most/otazky.hpp"
#include "okno/most/popisy.hpp"
#include "zaklad/text.hpp"

namespace okno {

namespace {

// One cell of the outage table. The pointers refer to string literals, so nothing is owned and the
// table can be constexpr. Title and explanation must not be null, because they are assigned
// straight to a std::string; only the advice may be.
struct Zneni {
  const char* nadpis;
  const char* vysvetleni;
  const char* rada;  // nullptr: the default advice
};

// Refers the reader to an administrator, so it suits the technician's column only. The two cells
// with a null advice, kinds 3 and 6, are both in that column; a customer's cell needs an advice of
// its own.
constexpr const char* vychoziRada = "Zkoušíme to dál sami. Když to potrvá, dejte vědět správci.";

// [kind][0 technician, 1 customer]; index 0 is "other".
constexpr Zneni vypadky[7][2] = {
    {{"Portál se neozývá", "Spojení s portálem selhalo a nedá se říct, na čem.", "Zkoušíme to dál sami."},
     {"Nemáme spojení se serverem", "Program se nemůže spojit se serverem, přes který technik pomáhá.",
      "Zkontrolujte prosím připojení k internetu. Zkoušíme to dál sami."}},
    {{"Nejsme na síti", "Adresa portálu se nedá přeložit. Vypadá to, že tenhle počítač není připojený k internetu.",
      "Zkontrolujte wifi nebo síťový kabel. Zkoušíme to dál sami."},
     {"Nejsme na síti", "Vypadá to, že tenhle počítač není připojený k internetu.",
      "Zkontrolujte prosím připojení k internetu — wifi nebo kabel. Zkoušíme to dál sami."}},
    {{"Portál není k zastižení", "Spojení se serverem se nepodařilo navázat.",
      "Zkontrolujte připojení k internetu. Zkoušíme to dál sami."},
     {"Server se neozval", "Nepodařilo se spojit se serverem, přes který technik pomáhá.",
      "Zkoušíme to dál sami. Když to potrvá, zkontrolujte připojení k internetu."}},
    {{"Portál neodpovídá včas", "Server se ozývá pomalu, nebo je linka přetížená.", nullptr},
     {"Server se ozývá pomalu", "Spojení je pomalé, nebo je server přetížený.", "Zkoušíme to dál sami."}},
    {{"Síť po cestě něco hlídá",
      "Certifikát portálu se nepodařilo ověřit. Takhle se chovají hotelové a letištní sítě, které chtějí "
      "přihlášení ve stránce.",
      "Otevřete prohlížeč, přihlaste se k síti a zkuste to znovu."},
     {"Síť po cestě něco hlídá",
      "Tahle síť chce přihlášení ve stránce prohlížeče — takhle se chovají hotelové a letištní wifi.",
      "Otevřete prohlížeč, přihlaste se k síti a zkuste to znovu."}},
    {{"Počítač má špatné datum",
      "Certifikát serveru je podle hodin v tomhle počítači mimo svou platnost. Takhle se to chová, když jde "
      "datum o hodně vedle.",
      "Srovnejte datum a čas v nastavení systému a zkuste to znovu."},
     {"Počítač má špatné datum",
      "Podle hodin v tomhle počítači je zabezpečení serveru prošlé. Skoro vždycky to znamená, že jde špatně "
      "datum tady.",
      "Zkontrolujte prosím datum a čas v počítači. Bez toho se spojit nedokážeme."}},
    {{"Server má poruchu", "Portál odpověděl chybou. Není to vaším připojením — vada je na naší straně.", nullptr},
     {"Porucha na naší straně", "Server, přes který technik pomáhá, hlásí poruchu. Vaše připojení je v pořádku.",
      "Nemusíte nic dělat, opravujeme to. Zkoušíme se spojit dál sami."}},
};

// Says how old the list on the screen is, counted from the last contact t. Whole minutes decide:
// under one minute is fresh, 1 to 59 are named, and 60 or more gets a warning instead of a number.
std::string odKdy(zaklad::Cas t, zaklad::Cas ted) {
  // A default time stands for no known contact. Without this test the distance from the epoch
  // would be reported as a list over an hour old.
  if (t == zaklad::Cas{}) return {};
  // The cast drops the started minute, so 119 seconds count as 1 minute and 59 seconds as 0.
  const std::int64_t m = std::chrono::duration_cast<std::chrono::minutes>(ted - t).count();
  // Also takes a negative age, which appears when the last contact is later than ted, for example
  // after the clock was set back.
  if (m <= 0) return "Portál se ozval před chvílí, seznam je čerstvý.";
  if (m >= 60) return "Seznam na obrazovce je starý přes hodinu — neřiďte se podle něj.";
  return fmt::format("Seznam na obrazovce je {} starý.", sklonujMinuty(m));
}

std::string vUvozovkach(std::string_view s) { return "„" + std::string(s) + "“"; }

}  // namespace

// The form follows the Czech count: 2 to 4 take "minuty", and 0, 5 and above take "minut", so 22
// gives "22 minut". For 1 the numeral is left out, because the bare word reads better inside the
// sentence that odKdy builds.
std::string sklonujMinuty(std::int64_t m) {
  if (m == 1) return "minutu";
  return fmt::format("{} {}", m, m >= 2 && m <= 4 ? "minuty" : "minut");
}

// Picks the cell by kind and audience, then adds what differs by audience alone: the technician
// learns about running sessions and the age of the list, the customer what happens to the number.
// StariSeznamu stays empty for a customer, whatever the last contact was.
Vypadek ProVypadek(int druh, zaklad::Cas posledniKontakt, zaklad::Cas ted, bool proTechnika) {
  // Kinds outside 1 to 6 are sent to row 0, so the index stays within the seven rows. Kind 9 for a
  // technician reads vypadky[0][0].
  const Zneni& z = vypadky[druh >= 1 && druh <= 6 ? druh : 0][proTechnika ? 0 : 1];
  Vypadek v;
  v.Nadpis = z.nadpis;
  v.Vysvetleni = z.vysvetleni;
  // A null pointer must not reach the std::string, so the default replaces it here.
  v.Rada = z.rada ? z.rada : vychoziRada;
  if (proTechnika) {
    v.Dopad = "Běžící relace pokračují dál — jedou po vlastním spojení a portál v nich nefiguruje.";
    v.StariSeznamu = odKdy(posledniKontakt, ted);
  } else {
    // The usual line promises that the number returns by itself. With a wrong date that would be
    // untrue, since the user has to correct the clock first, so kind 5 gets its own sentence.
    v.Dopad = druh == 5 ? "Dokud se datum nesrovná, spojení nenaváže ani opakování."
                        : "Číslo se ukáže samo, jakmile se spojení vrátí. Nemusíte nic dělat.";
  }
  return v;
}

// The cause selects the wording, and the table may also overrule the error about whether the
// program is in its place. The error's own text is passed on as Detail, for the user to read out
// to the technician.
VysledekInstalace ProInstalaci(const ChybaInstalace* chyba) {
  if (!chyba) return {};
  struct Radek {
    const char *nadpis, *vysvetleni, *rada;
    int naMiste;  // -1: from the error
    bool castecne;
  };
  // The position of a row is its cause number, so rows must not be reordered and a new cause goes
  // at the end together with a higher limit in the index test below. From row 4 on the program is
  // in place whatever the error says.
  static constexpr Radek tabulka[] = {
      {"Instalace se nedokončila", "Něco se při ukládání programu do počítače pokazilo.",
       "Zkuste to znovu. Když to nepomůže, přečtěte technikovi řádek dole.", -1, false},
      {"Na disku není místo", "Program se nestihl celý zkopírovat, protože na disku došlo volné místo.",
       "Uvolněte na disku aspoň 100 MB — třeba vysypáním koše — a zkuste to znovu.", -1, false},
      {"Systém zápis nepovolil",
       "Systém nedovolil zapsat do složky, kam se program ukládá. Nejčastěji to blokuje antivirus nebo "
       "pravidla nastavená ve firmě.",
       "Zkuste to znovu. Když to nepomůže, řekněte o tom technikovi — tohle za vás nespraví ani restart.", -1, false},
      {"Vorlanex už běží",
       "Na tom místě je jiná kopie programu, která je právě spuštěná, a systém ji nedovolí přepsat.",
       "Zavřete druhé okno Vorlanexu a zkuste to znovu. Pokud žádné nevidíte, pomůže restart počítače.", -1, false},
      {"Program už je nainstalovaný", "Spustili jste ho rovnou z místa, kam se instaluje, takže není co kopírovat.",
       "Nemusíte dělat nic — program je na svém místě.", 1, false},
      {"Program je nainstalovaný, zástupce ne",
       "Kopie programu je na svém místě a funguje. Nepovedlo se jen vyrobit zástupce, kterým se spouští.",
       "Program spustíte z nabídky aplikací. Zástupce vám doplní technik.", 1, true},
      {"Program je nainstalovaný",
       "Kopie programu je na svém místě a funguje. Nezapsal se jen do seznamu aplikací v systému.",
       "Používat ho můžete normálně. Odinstalovat ho půjde z aplikace, jen ho nenajdete v seznamu aplikací "
       "systému.",
       1, true},
      {"Program je nainstalovaný", "Kopie je na svém místě, jen se ji nepovedlo rovnou spustit.",
       "Spusťte Vorlanex z nabídky aplikací. Tohle okno můžete zavřít.", 1, false},
  };
  // Row 0 takes cause 0 and any number outside 1 to 7.
  const Radek& r = tabulka[chyba->Pricina >= 1 && chyba->Pricina <= 7 ? chyba->Pricina : 0];
  // The values follow the member order of VysledekInstalace. Cause 5 reported with NaMiste false
  // still yields true, because its row holds 1; cause 1 holds -1 and keeps the flag of the error.
  return {r.nadpis, r.vysvetleni, r.rada, chyba->Text, r.naMiste < 0 ? chyba->NaMiste : r.naMiste == 1, r.castecne};
}

std::string SouhrnRelace::Nadpis() const {
  if (Konec == 1) return "Sezení jste ukončili";
  if (Konec == 2) return "Sezení skončilo výpadkem";
  return "Sezení skončilo";
}

// Joins technician, duration and files with a middle dot. Each part has a substitute, so no gap is
// left between the dots: an empty name, zero seconds and no files give "Technik · chvíli · nic se
// nepřeneslo".
std::string SouhrnRelace::Veta() const {
  const std::string trvani = PopisTrvani(Sekund);
  const std::string soubory =
      Souboru <= 0 ? "nic se nepřeneslo" : zaklad::pocet(Souboru, "soubor", "soubory", "souborů");
  return fmt::format("{} · {} · {}", Technik.empty() ? "Technik" : Technik, trvani.empty() ? "chvíli" : trvani,
                     soubory);
}

// The order of the strings is the member order of Souhlas: title, three points, note, accept,
// decline. All are text, so a swapped pair would still compile and land on the wrong label.
Souhlas ProSouhlas() {
  return {"Povolit trvalý přístup?",
          {"Technik se pak bude moci připojit i tehdy, když u počítače nebudete — uvidí obrazovku a bude moci "
           "ovládat myš a klávesnici.",
           "Počítač se přestane uspávat a nebude naskakovat spořič, jinak by vás technik nezastihl; po vypnutí "
           "přístupu se to vrátí.",
           "Že se někdo dívá, uvidíte po celou dobu — a přístup jde kdykoliv vypnout tady."},
          "„Teď ne“ nic nerozbije — technik vám dál může pomáhat na číslo.",
          "Povolit trvalý přístup",
          "Teď ne"};
}

// The separator is added only together with an advice, so a line without one does not end in a
// dangling dot.
std::string PopisZadosti::Veta() const {
  std::string v = Glyf + " " + Nadpis;
  if (!Rada.empty()) v += " · " + Rada;
  return v;
}

// The switch has no default, which lets a compiler warn when a new phase is not handled. The empty
// result at the end is reached only by a value outside the enumerators.
PopisZadosti ProFaziZadosti(FazeZadosti f) {
  switch (f) {
    case FazeZadosti::Hledam: return {"◐", "hledám stroj podle kódu…", ""};
    case FazeZadosti::CekamNaZakaznika:
      return {"◐", "čekám na zákazníka", "na jeho obrazovce svítí žádost, může to trvat i půl minuty"};
    case FazeZadosti::Povolil: return {"●", "zákazník povolil, navazuji spojení…", ""};
  }
  return {};
}

// A known reason code wins over the error's text, since its row also says what to do next. An
// empty or unknown code falls through to the text itself, and to a fixed phrase when that is empty
// too.
PopisZadosti ProNeuspechZadosti(std::string_view duvod, std::string_view text) {
  struct Radek {
    std::string_view duvod;
    const char *glyf, *nadpis, *rada;
  };
  static constexpr Radek tabulka[] = {
      {"odmitl", "○", "zákazník připojení odmítl", "zavolejte mu a zkuste to znovu, kód zůstává v platnosti"},
      {"obsazeno", "◐", "obsazeno jiným technikem", "počkejte, než to vyřídí, a zkuste to znovu"},
      {"neozyva_se", "✕", "počítač zákazníka se neozývá", "program je zavřený, uspaný, nebo se stroj restartuje"},
      {"nereagoval", "○", "zákazník nereagoval", "žádost po minutě zmizela, ověřte po telefonu, že okénko vidí"},
      {"neplatny_kod", "✕", "kód neplatí nebo vypršel", "nechte si od zákazníka přečíst nové číslo z jeho okna"},
      {"stara_aplikace", "✕", "aplikace Vorlanex je zastaralá",
       "stáhněte novou verzi (otevřela se v prohlížeči) a kód zadejte znovu, zůstává v platnosti"},
  };
  for (const auto& r : tabulka) {
    if (!duvod.empty() && duvod == r.duvod) return {r.glyf, r.nadpis, r.rada};
  }
  return {"✕", text.empty() ? "připojení se nepovedlo" : std::string(text), ""};
}

// Posts a yes/no message that carries one end of odpoved, then blocks on the other end until the
// answer arrives.
bool PotvrdVypnutiTrvaleho() {
  // With no window there is nobody to answer, so the function returns before posting and waiting.
  if (!detail::okno()) return false;
  Odpoved<bool> odpoved;
  detail::posli(zpravy::AnoNe{"Vypnout trvalý přístup?",
                              "Technik se pak k tomuto počítači bez vás nepřipojí.\n\n"
                              "Jednorázová pomoc s číslem bude fungovat dál.\n\n"
                              "Opravdu vypnout?",
                              odpoved.konec()});
  // A wait that ends without a value counts as a no, so permanent access is not switched off
  // without an explicit yes.
  return odpoved.pockej(zaklad::skutecneHodiny()).value_or(false);
}

// Works the same way as PotvrdVypnutiTrvaleho. False covers a refusal, an unanswered question and
// a missing window, and the caller cannot tell them apart.
bool NabidniAktualizaciStroje(std::string_view stroj, std::string_view verze) {
  if (!detail::okno()) return false;
  Odpoved<bool> odpoved;
  detail::posli(zpravy::AnoNe{"Vorlanex — starší verze na stroji",
                              fmt::format("Na stroji {} běží starší verze ({}).\n\nStarší a novější strana si "
                                          "nemusí rozumět — a pozná se to až tím,\nže něco nefunguje, aniž by bylo "
                                          "vidět proč.\n\nAktualizovat ho teď? Bude chvíli nedostupný.",
                                          stroj, verze),
                              odpoved.konec()});
  return odpoved.pockej(zaklad::skutecneHodiny()).value_or(false);
}

bool PotvrdZruseniPrenosu(std::string_view soubor, std::string_view hotovo) {
  std::string text = hotovo.empty() ? "Soubor " + vUvozovkach(soubor) + " se přenáší."
                                    : "Soubor " + vUvozovkach(soubor) + " — už přeneseno " + std::string(hotovo) + ".";
  text += "\n\nZrušením se rozepsaný soubor smaže a bude se muset začít od začátku.";
  // Only the first button confirms; any other result is taken as a no. The empty string fills the
  // place of the second label.
  return zeptejSe("Zrušit přenos?", text, "Zrušit přenos", "", "Nechat běžet") == 0;
}

// Returns the button index unreduced, because discarding and postponing are different decisions.
// The state is set between a dash and a full stop, so it should be a fragment such as "hotovo 40
// %".
int NabidniPokracovani(std::string_view soubor, std::string_view stav, std::stop_token stop) {
  const std::string text = "Z minula tu zůstal nedokončený přenos souboru " + vUvozovkach(soubor) + " — " +
                           std::string(stav) +
                           ".\n\nOvěří se, co už došlo, a naváže se; pokud se soubor mezitím změnil, začne se znovu.";
  return zeptejSe("Přerušený přenos", text, "Pokračovat", "Zahodit", "Později", stop);
}

int PotvrdUkonceniPriPrenosu(std::string_view soubor, Navazani navazani) {
  // Starts empty, so a value outside the enumerators still gives a valid question, just without
  // the sentence on what happens to the transfer.
  const char* dal = "";
  switch (navazani) {
    case Navazani::Lze: dal = "Po ukončení se dá dokončit při příštím připojení — nabídne se v Souborech."; break;
    case Navazani::StrojNeumi:
      dal = "Tenhle stroj navazování neumí, takže ukončením přijdete o to, co už prošlo.";
      break;
    case Navazani::RelaceNeschovava:
      dal = "V relaci přes číslo podpory se přenos nedá dokončit později, takže ukončením přijdete o to, co už prošlo.";
      break;
  }
  const std::string text = "Běží přenos souboru " + vUvozovkach(soubor) + ". " + dal;
  return zeptejSe("Ukončit relaci?", text, "Ukončit", "Zrušit přenos a ukončit", "Zpět");
}

// When sessions are running, their loss opens the text; with zero or a negative count the sign-out
// comes first and a sentence that nothing is running follows.
bool PotvrdOdhlaseni(int bezicichRelaci) {
  const std::string a = "Z tohoto počítače se smaže přihlášení a aplikace se vrátí na přihlašovací obrazovku.";
  std::string text;
  if (bezicichRelaci == 1) {
    text = "Běží jedna relace a odhlášením skončí.\n\n" + a;
  } else if (bezicichRelaci >= 2) {
    text = fmt::format("Běží {} relace a odhlášením skončí.\n\n", bezicichRelaci) + a;
  } else {
    text = a + "\n\nŽádná relace teď neběží.";
  }
  text += "\n\nTrvalý přístup ke strojům ani nic na portálu se nemění — přihlásit se jde hned zpátky.";
  return zeptejSe("Odhlásit z tohoto počítače?", text, "Odhlásit", "", "Zpět") == 0;
}

// Asks before a file is replaced and warns that its old content is lost.
std::pair<bool, bool> PotvrdPrepsani(std::string_view soubor, std::string_view slozka, std::stop_token stop) {
  // Both variants are complete place phrases, as the sentence below closes with the verb: "Soubor
  // „a.txt“ už v cílové složce je."
  const std::string misto = slozka.empty() ? "v cílové složce" : "ve složce " + std::string(slozka);
  const std::string text = "Soubor " + vUvozovkach(soubor) + " už " + misto +
                           " je.\n\nPřepsání se nedá vrátit — původní soubor zmizí i s tím, co v něm bylo.";
  const auto [volba, neptat] = zeptejSeSNeptat("Přepsat soubor?", text, "Přepsat", "", true, "Nepřepisovat", stop);
  // The second value is passed on with either decision, so a refusal can come with "do not ask
  // again" as well.
  return {volba == 0, neptat};
}

// True means leaving only one's own view. The text points to the separate button for ending the
// support for everybody, so that the two are not confused.
bool PotvrdOdchodZRelace(std::string_view kdo) {
  std::string text =
      kdo.empty() ? "Relace poběží dál pro ostatní techniky." : "V relaci zůstane " + std::string(kdo) + ".";
  text +=
      "\n\nZavře se jen váš pohled a vaše spojení — zákazníkovi zůstane panel s běžící podporou a vrátit se "
      "můžete kdykoliv.\n\nUkončit podporu všem se dá tlačítkem „Ukončit“ vedle.";
  return zeptejSe("Odejít z relace?", text, "Odejít", "", "Zrušit") == 0;
}

bool NabidniAktualizaci(std::string_view tato, std::string_view nabizena) {
  const std::string text = "Tahle aplikace je " + std::string(tato) + ", na portálu je " + std::string(nabizena) +
                           ".\n\nAktualizace novou verzi stáhne a aplikaci spustí znovu. Odložit ji jde — nabídka "
                           "zůstane dole vedle čísla verze.";
  return zeptejSe("Je připravená nová verze", text, "Aktualizovat", "", "Později") == 0;
}

// True means the user wants to download the new version by hand, not to repeat the update. The
// reason opens the text and is followed by a paragraph break, so it has to stand as a sentence.
bool OhlasSelhaniAktualizace(std::string_view duvod, std::string_view bezici) {
  const std::string text = std::string(duvod) + "\n\nAplikace běží dál na verzi " + std::string(bezici) +
                           ". Zkusit to jde znovu dole vedle čísla verze, nebo novou verzi stáhnout ručně.";
  return zeptejSe("Aktualizace se nepovedla", text, "Stáhnout ručně", "", "Zavřít") == 0;
}

}  // namespace okno
