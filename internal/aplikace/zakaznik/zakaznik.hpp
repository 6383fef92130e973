// The customer side's record (a member of `Aplikace`, made with it): receive mode, the one-off
// transmitter child and the state of permanent access, invitations and the installation. Its window
// actions and start-up steps each run on a task of their own and may overlap (a link handed over
// while a code is typed, a button pressed twice), so the flags are atomic and the rest is under
// zamekZakaznika or zamekRelace, each held only to copy or replace, never across a portal, window or
// service call, never both at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "portal/zaznamy.hpp"

namespace aplikace {

// The customer's answer to a connection request.
struct OdpovedZakaznika {
  bool povolil = false;
  bool povolitNavrat = false;  // may come back after an outage
};

// The customer's receive mode (prijem.hpp).
struct Prijem;
// The transmitter child of a one-off session (jednorazova.cpp).
struct BeziciVysilac;

struct Zakaznik {
  std::atomic<bool> menimTrvaly{false};  // permanent access

  // Permanent access, invitations, rights and the installation (pozvanka, trvaly, pristup, instalace).
  std::atomic<bool> instalujeProTrvaly{false};
  std::atomic<bool> trvalyPoInstalaci{false};
  std::atomic<bool> ptameSeNaVic{false};
  std::mutex zamekZakaznika;
  // zamekZakaznika; owner: instalace. Written by the installation's task, read by the task of the
  // finish button: two window actions, which may overlap.
  std::string nainstalovanoDo;
  std::string pozvankaPoInstalaci;                  // zamekZakaznika
  std::function<void()> dokresleno;                 // zamekZakaznika; closes the loading screen of -pokracuj trvaly
  portal::Pristup ukazanyKatalog;                   // zamekZakaznika
  std::vector<portal::Pravo> ukazanaPrava;          // zamekZakaznika; the machine's rights on the edit screen
  std::shared_ptr<portal::Volba> pristupPoZapnuti;  // zamekZakaznika; the pointer replaced, never the choice
  std::optional<portal::Volba> predvyplnenaZadost;  // zamekZakaznika; set: the rights screen shows this request once
  portal::Volba zadostTechnika;                     // zamekZakaznika
  // zamekZakaznika; owner: pristup. The extra rights the question on screen shows, the only ones
  // its "yes" grants; taken by the answer.
  std::vector<std::string> ukazanoNavic;
  std::string kdoZadal;  // zamekZakaznika

  // Receive mode and its one-off session.
  std::mutex zamekRelace;
  std::shared_ptr<Prijem> prijem;         // made once at the receive task's start
  std::string kdoSePripojil;              // the technician of the request being answered
  bool ukoncilZakaznik = false;           // the customer ended the one-off session from the window
  bool bezObrazovky = false;              // the customer's X server went away under that session
  std::shared_ptr<BeziciVysilac> bezici;  // the one-off session's transmitter child; empty: none runs

  // The customer's answer to the connection request on screen, taken only with that request's
  // number: an answer to an earlier one, however late, never admits the next.
  std::mutex zamekOdpovedi;
  std::condition_variable_any odpovedPrisla;  // also woken by the application's end
  std::uint64_t cisloZadosti = 0;             // zamekOdpovedi; the request asked last, counted from 1
  std::optional<OdpovedZakaznika> odpoved;    // zamekOdpovedi
};

}  // namespace aplikace
