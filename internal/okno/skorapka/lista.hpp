// The notification-area icon over XEmbed: docked into the system tray when one runs (its
// _NET_SYSTEM_TRAY_S<n> selection has an owner), else not added at all, so that closing falls
// through to destroying the window. A left click opens the window, a right click shows the menu
// "Otevřít Vorlanex" / "Ukončit".
#pragma once

#include <X11/Xlib.h>

#include <functional>

namespace okno {

class Lista {
 public:
  Lista(Display* d, std::function<void()> otevrit, std::function<void()> ukoncit);
  ~Lista();
  Lista(const Lista&) = delete;
  Lista& operator=(const Lista&) = delete;

  // Docks the icon; false when no tray runs.
  bool pridej();
  void odeber();
  bool je() const { return ikona_ != None; }
  Window ikona() const { return ikona_; }
  Window nabidka() const { return nabidka_; }
  // Takes the icon's and the menu's events; true when it took one.
  bool udalost(const XEvent& e);

  // The icon's tip.
  static constexpr const char* TipIkony = "Vorlanex — běží na pozadí, stroj je k zastižení";
  // Menu rows in pixels: "Otevřít Vorlanex", then "Ukončit" after a separator.
  static constexpr int SirkaNabidky = 180, VyskaRadku = 24, Oddelovac = 9;

 private:
  void kresliIkonu();
  void kresliNabidku();
  void otevriNabidku(int x, int y);
  void zavriNabidku();

  Display* d_;
  std::function<void()> otevrit_, ukoncit_;
  Window ikona_ = None, nabidka_ = None;
  int sirka_ = 24, vyska_ = 24;
};

}  // namespace okno
