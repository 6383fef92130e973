// The screen functions: the application's tasks tell the window what to show. Each hands a copy to
// the window (NativniOkno) and returns; none reports an error. Without a window installed they do
// nothing and return zero values; a window that does not exist yet drops what it does not keep for
// replay.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "okno/most/nativni.hpp"
#include "okno/most/texty.hpp"
#include "okno/most/zaznamy.hpp"
#include "zaklad/cas.hpp"

namespace okno {

// ---- Start and general ----
// True as soon as the main window exists: asks every 10 ms until `cekani` has passed, then once
// more; false at once when the window is taken down (uninstalled) before it opened. True at once
// without a window installed.
bool PockejNaOtevreni(zaklad::Trvani cekani, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());
void Stav(const std::string& text);
// A failure on the status line: "✗ " and the text.
void StavSelhani(const std::string& text);
// A warning on the status line (DruhStavu::Varovani).
void StavVarovani(const std::string& text);
// A notice for whoever sits at the window, customer or technician (DruhStavu::Upozorneni).
void Upozorni(const std::string& text);
// The customer side's own status line (DruhStavu::Zakaznik), which a technician's text never shares.
void StavZakaznika(const std::string& text);
// The support number was renewed (`text` says so): the window shows its short toast.
void CisloObnoveno(const std::string& text);
void UkazHlavni();
// The application ends the normal way, as by its tray's "Ukončit" (a hand-over to another copy).
void UkonciAplikaci();
// The shell marks that the window ended because its X server went away, not by anyone's close; the
// controller asks, so that the ends this sets off are not reported as the user's.
void OznacOdchodDispeje(bool odesel);
bool DispejOdesel();
bool HlavniOknoVidet();
Popisovac PopisovacOkna();
// Whether later starts are heard (the hand-off listener of the running window). Off before this run
// hands over to another copy, which must find nobody listening; on again when that copy did not
// start. Returns once the window has done it (or could not within a moment).
void PrijimatPredani(bool ano);
void DoSchranky(const std::string& text);
void Prekresli();

// ---- Support number, connection request, the customer's session ----
void UkazKod(const std::string& cislo);
void VyprazdniKod();
// The connection request; its answer comes back with `cislo`, so a late one cannot answer another.
void UkazZadost(const std::string& kdo, std::uint64_t cislo);
void SkryjZadost();
void PopisTechnika(const std::string& technik, const std::string& odkud);
void ZvukZadosti();
void UkazSouhrnRelace(const SouhrnRelace& souhrn);
void NastavSpojeni(bool odpovida);
// The customer's frame (edge glow and a bar with "Ukončit") for the connected technician, and off.
void ZapniRamecek(const std::string& technik);
void VypniRamecek();
void NastavStavServeru(int stav);
void UkazBezSite(const Vypadek& v);
void SkryjBezSite();

// ---- Invitations, permanent access and rights ----
void UkazPozvanku(const std::string& text);
void StavPozvanky(const std::string& text);
void UkazKodPozvanky(bool pozdeji);
void TrvalyCeka(bool ceka);
void NastavTrvaly(bool zapnuto);
void UkazPristup(const std::vector<Pravo>& prava);
void UkazPristupProZapnuti(const std::vector<Pravo>& prava);
void PristupProUpravu();
void PristupHlaska(const std::string& text, bool priznak);
void UkazZadostNavic(const std::string& nadpis, const std::vector<PravoNavic>& prava);
void UkazKdoMaPristup(const std::string& hlavicka1, const std::string& hlavicka2,
                      const std::vector<PristupTechnik>& technici);
void UkazNastaveni(bool poPrihlaseni, bool nainstalovano, const std::string& pristup);

// ---- Installation ----
void NabidniInstalaci(bool nabidnuta);
void OtevriInstalaci(bool kTrvalemu);
void JmenoStroje(const std::string& jmeno);
void InstalaceKrok(const std::string& text);
void InstalaceHotova(const std::string& slozka, const std::string& veta);
void InstalaceNezdar(const VysledekInstalace& v);

// ---- Loading screen ----
// Shows it and advances its animation every 120 ms until the returned function ends it (that
// function acts once, later calls do nothing).
std::function<void()> UkazNacitani(const std::string& nadpis, const std::string& text,
                                   zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());

// ---- The technician console ----
void UkazParovani(const std::string& kod);
void OdkazParovani(const std::string& odkaz);
void PlatnostParovani(const std::string& text);
void StavPrihlaseni(const std::string& text);
void PrihlasovaniBezi(bool bezi);
void UkazSeznam(const std::string& titulek);
void ZamkniSeznam();
void NastavUcet(const std::string& jmeno, const std::string& organizace);
void NastavSpravce(bool spravce);
void NastavSmiPozvat(bool smi);
void Odhlas();
// The status menu, then the machine rows as they look at `ted`.
void NastavStroje(const std::vector<Stroj>& stroje, zaklad::Cas ted = zaklad::tedCas(zaklad::skutecneHodiny()));
void NastavPrehled(const Prehled& p);
void NastavPosledni(const std::vector<int>& id);
void ZobrazeniStroju(bool skupiny, bool dlazdice);
void NastavStrojuNaStrance(int n);
void NastavRelace(const std::vector<MinulaRelace>& relace, zaklad::Cas ted = zaklad::tedCas(zaklad::skutecneHodiny()));
void NastavStrankuRelaci(const std::vector<MinulaRelace>& relace, int celkem, const std::vector<std::string>& zakaznici,
                         const std::vector<std::string>& technici,
                         zaklad::Cas ted = zaklad::tedCas(zaklad::skutecneHodiny()));

// What the sessions page asks the portal for.
struct DotazRelaci {
  int Stranka = 1;  // 1-based
  int NaStranku = 10;
  std::string Kdy;    // "7", "dnes", "30", "vse"
  std::string Konec;  // "", "dokoncene", "nepovedene", "bez_odezvy", "probiha"
  std::string Zakaznik, Technik, Hledani;
};
DotazRelaci VyberRelaci();
// Sessions or machines per page of a page-size choice 0..3; 0 outside.
int PocetNaStrance(int volba);
void NastavRelaciNaStrance(int n);

void NastavVerzi(const std::string& text);
void NastavStavVerze(int stav);
void NastavAutoAktualizace(bool znama, bool zapnuta);
void NastavZarizeni(const std::string& a, const std::string& b, const std::string& c);
void NastavPredvolby(const zpravy::Predvolby& p);
void NastavZkratku(int slot, bool ctrl, bool shift, bool alt, int klavesa, int druh, bool zmenena);
// "soubory_vsude" or "nahravani_vsude"; any other key is ignored.
void NastavVolbuOrganizace(const std::string& klic, bool hodnota, const std::string& puvod, bool smiZmenit);

// ---- Tabs and the session panel ----
void NastavZalozky(const std::vector<PolozkaZalozky>& zalozky, int aktivni);
void NastavZalozkyVytrzene(const std::vector<PolozkaZalozky>& zalozky, int aktivni);
void StavRelace(const std::string& text);
void CekaniRelace(const std::string& text, int krok);
void MonitoryRelace(int pocet, int zobrazeny);
void HlaskaRelace(const std::string& text);
void KlavesniceRelace(bool vzdalena);
void KvalitaRelace(int volba);
void ZvukRelace(int volba);
int JeZvukRelace();
void RoztazeniRelace(bool roztazeno);
void CelaObrazovka(bool zapnout);
bool JeCelaObrazovka();
ObdelnikOkna MistoProRelaci();

// ---- Detached window ----
void PozadejOVytrzeni(const std::string& titulek, int sirka, int vyska);
void VytrzenaRelace(const std::string& titulek, bool sledovani, bool smimUkoncit, int kolegu, zaklad::Cas odKdy);
void Vytrzeno(bool vytrzeno);
void ZavriVytrzenou();
void VytrzenouDoPopredi();
bool VytrzeneOknoVidet();
// Whether leaving must ask first: colleagues stay and the technician could end it for all.
bool ChceDialogPriOdchodu(bool smimUkoncit, int kolegu);

// ---- Files view ----
// The open and close handlers, called on the task that opens or closes the view.
void PriZalozceSouboru(std::function<void(std::string)> otevreni, std::function<void()> zavreni);
void OtevriSoubory(const std::string& stroj);
void ZavriSoubory();
void NastavPanelSouboru(bool vzdaleny, const std::string& cesta, const std::vector<PolozkaSouboru>& polozky,
                        const std::string& oznameni);
// The items as lines of "a" (folder) or "s", name, size and date, TAB-separated. The name is the
// one on disk, any bytes, with a backslash written before each backslash and TAB, LF and CR
// written as a backslash and t, n or r.
std::string RadkyPanelu(const std::vector<PolozkaSouboru>& polozky);
// zlomek 0..1, negative: unknown.
void Prenos(const std::string& soubor, const std::string& detail, double zlomek);
void AktivniMisto(bool vzdaleny, int misto);
void VolnoSouboru(bool vzdaleny, const std::string& text);
void RychlostSouboru(const std::string& text);
void StavPrenosu(int stav);
void ObnovaPrenosu(bool mozna);
void RazeniSouboru(bool vzdaleny, bool podleData);
void SmazHledaniSouboru(bool vzdaleny);
void MazatBezPtani(bool zapnuto);

}  // namespace okno
