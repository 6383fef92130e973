// The notification-area icon: docked into the XEmbed system tray when one runs (its
// _NET_SYSTEM_TRAY_S<n> selection has an owner), else a StatusNotifierItem when the desktop's panel
// shows those (polozka_sni.hpp), else not added at all, so that closing falls through to
// destroying the window. A left click (the item's Activate) opens the window, a right click (its
// ContextMenu) shows the menu "Otevřít Vorlanex" / "Ukončit"; a panel that draws the item's menu
// itself gets the same rows.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <memory>

#include "okno/skorapka/polozka_sni.hpp"

namespace okno {

class Lista {
 public:
  // `naVlakne` runs a function on the window thread: the item's clicks arrive on its own thread.
  Lista(Display* d, std::function<void()> otevrit, std::function<void()> ukoncit,
        std::function<void(std::function<void()>)> naVlakne);
  ~Lista();
  Lista(const Lista&) = delete;
  Lista& operator=(const Lista&) = delete;

  // Docks the icon; false when no tray runs.
  bool pridej();
  void odeber();
  bool je() const { return ikona_ != None || sni_; }
  Window ikona() const { return ikona_; }
  Window nabidka() const { return nabidka_; }
  // Takes the icon's and the menu's events; true when it took one.
  bool udalost(const XEvent& e);

  // The icon's tip.
  static constexpr const char* TipIkony = "Vorlanex — běží na pozadí, stroj je k zastižení";
  // Menu rows in pixels: "Otevřít Vorlanex", then "Ukončit" after a separator.
  static constexpr int SirkaNabidky = 180, VyskaRadku = 24, Oddelovac = 9;

 private:
  bool pridejXEmbed();
  void kresliIkonu();
  void kresliNabidku();
  void otevriNabidku(int x, int y);
  void zavriNabidku();

  Display* d_;
  std::function<void()> otevrit_, ukoncit_;
  std::function<void(std::function<void()>)> naVlakne_;
  std::unique_ptr<PolozkaSni> sni_;
  Window ikona_ = None, nabidka_ = None;
  int sirka_ = 24, vyska_ = 24;
};

}  // namespace okno
