// The application's handlers of what the user does in the window. The window thread never runs
// them: each …ZOkna call (zokna.hpp) copies its arguments and runs the handler on a task of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "okno/most/nastaveni_technika.hpp"

namespace okno {

// The window's handle as the window gives it (an X window id).
using Popisovac = std::uintptr_t;

// An empty field: nobody handles that action and it is dropped.
struct Obsluha {
  std::function<void(int)> Vybral;                                          // open or connect to a machine (id)
  std::function<void(int)> ChceSledovat;                                    // watch a machine without control (id)
  std::function<void()> ChceTrvaly;                                         // switch permanent access on (customer)
  std::function<void(ZmenaVNastaveni)> ZmenaNastaveni;                      // one action of the settings page
  std::function<void()> ChceZrusitTrvaly;                                   // switch permanent access off (customer)
  std::function<void()> ChcePrihlasit;                                      // sign in through the web browser
  std::function<void(std::string, std::string, bool)> ChcePrihlasitHeslem;  // e-mail, password, keep signed in
  std::function<void()> ChceNovyKod;                                        // a new support number (customer)
  std::function<void(std::string)> ChceKodPozvanky;                         // the invitation code typed
  std::function<void()> ChceNovouVerzi;                                     // update to the offered version
  std::function<void()> ChceKdoMaPristup;                                   // who has access to this computer
  std::function<void(int, int)> ChceZmenitTechnika;  // (row, right 0..3) toggles, (row, -1) removes or returns
  std::function<void(std::string)> PrisloOdkazem;    // an invitation link from a second start
  std::function<void()> ChcePreskocitPozvanku;       // keep the rights, no invitation code
  std::function<void(bool)> ChceNavic;               // answer to a request for more rights
  std::function<void()> ChceOtevritPristup;          // open the access-rights screen
  std::function<void()> ChceNastaveni;               // open the customer settings
  std::function<void()> ChceNapovedu;                // open the help
  std::function<void()> ChcePrepnoutSpousteni;       // toggle starting after login
  std::function<void()> ChceOdinstalovat;            // uninstall
  std::function<void(int, bool)> ChceUlozitPristup;  // rights mask, opened for switching on
  std::function<void(std::string)> ChceKod;          // connect by the support number typed
  std::function<void()> ChceZkusitSpojeni;           // try the portal again now
  std::function<void(int, int, int, int)> ZmenilaSeVelikostRelace;    // session area x, y, w, h
  std::function<void(int)> ChceZalozku;                               // switch tab (-1 home)
  std::function<void(int)> ChceSekci;                                 // console section 0..3
  std::function<void(int, std::string)> ZmenilPoznamku;               // machine id, note
  std::function<void()> ChcePozvat;                                   // invite a computer
  std::function<void(bool, bool, bool)> ChceInstalovat;               // desktop shortcut, menu entry, start after login
  std::function<void()> DokoncilInstalaci;                            // start the installed copy
  std::function<void()> ChceUkoncit;                                  // end the running session (customer)
  std::function<void()> ChceUkoncitRelaci;                            // close the technician's visible session
  std::function<void()> ChceUkoncitPodporu;                           // end the whole support
  std::function<void()> ChceOdejitZRelace;                            // leave a session colleagues continue
  std::function<void()> ChceCtrlAltDel;                               // send Ctrl+Alt+Del
  std::function<void(int)> ChceMonitor;                               // remote monitor (255 all)
  std::function<void()> ChcePrepnoutKlavesnici;                       // keyboard local / remote
  std::function<void(int)> ChceKvalitu;                               // 0 automatic, 1 low, 2 high
  std::function<void(int)> ChceZvuk;                                  // 0 off, 1 on, 2 only for me
  std::function<void(bool)> ChceRoztazeni;                            // stretch (true) or fit
  std::function<void(int)> ChceRelaciNaStrance;                       // 10, 20, 50 or 100
  std::function<void(int)> ChceStrojuNaStrance;                       // 10, 20, 50 or 100
  std::function<void()> ChceStrankuRelaci;                            // load the sessions page again
  std::function<void(int, int, int, int)> ZmenilaSeVelikostVytrzene;  // detached picture area
  std::function<void(Popisovac, int, int, int, int)> ChceObrazDoVytrzeneho;  // new detached window and its area
  std::function<void()> ChcePrepnoutKiosk;                                   // full screen of the session view
  std::function<void()> ChceSoubory;                                         // open the files tab
  std::function<void(bool, std::string)> ChceSlozku;                         // pane (true remote), folder name or ".."
  std::function<void(bool, std::string, std::string)> ChcePrenos;  // out of the remote pane?, item, target sub-folder
  std::function<void(bool)> ChceSkryte;                            // show hidden files
  std::function<void(bool, int)> ChceMisto;                        // pane, known place
  std::function<void(bool, std::string)> ChceCestu;                // pane, path
  std::function<void(bool, std::string)> ChceHledatSoubory;        // pane, search text
  std::function<void(bool, bool)> ChceRaditSoubory;                // pane, by date
  std::function<void()> ChceZavritSoubory;                         // close the files tab
  std::function<void(bool)> ChceRidicPrenosu;                      // false pauses, true cancels
  std::function<void()> ChcePokracovatVPrenosu;                    // resume the interrupted transfer
  std::function<void(bool, std::vector<std::string>)> ChceSmazat;  // pane, names
  std::function<void(bool, std::string, std::string)> ChcePrejmenovat;  // pane, old, new
  std::function<void(bool)> ChceMazatBezPtani;                          // stop asking before deleting
  std::function<void(int, int, bool, bool, bool)> ChceZkratku;          // slot, key, Ctrl, Shift, Alt
  std::function<void()> ChceVytrhnout;                                  // detach the visible session, or back
  std::function<void(int)> ChceUkoncitStroj;                            // end the sessions with a machine
  std::function<void(bool, bool, std::uint64_t)>
      Rozhodl;                            // connection request: allowed, return after an outage, its number
  std::function<void()> OpustilParovani;  // left the browser pairing screen (back, or e-mail instead)
};

// Replaces the table for every action whose task starts reading after this call. Called once at
// start-up, before the window exists.
void Nastav(Obsluha o);

// The machine-list view the user chose (grouped, tiles); a null function unregisters.
void PriZmeneZobrazeniStroju(std::function<void(bool, bool)> f);

// Stops the tasks of the window's actions: runs the hook of PriZastaveniUloh first (the handlers'
// waits end there), then waits for every running handler, and no action starts a handler
// afterwards. Called once at shutdown (a handler that calls it is not waited for).
void ZastavUlohy();
// What ZastavUlohy runs before it waits for the handlers; a null function unregisters.
void PriZastaveniUloh(std::function<void()> f);

}  // namespace okno
