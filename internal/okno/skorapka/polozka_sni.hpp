// The notification-area icon as a StatusNotifierItem on the session bus, for desktops whose panel
// shows such items instead of running an XEmbed tray (GNOME with its AppIndicator extension, KDE
// Plasma). Its menu is there twice: for panels that ask the item to show its own (ContextMenu) and
// as com.canonical.dbusmenu rows for panels that draw it themselves. The item lives on a thread of
// its own with a GLib main context of its own and a private connection to the bus; its clicks arrive
// there and go to the caller's functions, which hand them on to the window thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace okno {

class PolozkaSni {
 public:
  struct Obsluha {
    std::function<void()> aktivuj;              // the item clicked: open the window
    std::function<void(int x, int y)> nabidka;  // its menu asked for at a point of the screen
    std::function<void()> ukonci;               // "Ukončit" chosen in the panel's own menu
  };

  // Puts the item on the session bus and registers it with the desktop's StatusNotifierWatcher;
  // nullptr when there is no session bus, no watcher, or no panel registered there to show it.
  // Waits for the bus (each call a few seconds at most).
  static std::unique_ptr<PolozkaSni> zaregistruj(std::string tip, Obsluha o);
  // The item leaves the bus (the watcher forgets it with its name); the thread is joined.
  ~PolozkaSni();
  PolozkaSni(const PolozkaSni&) = delete;
  PolozkaSni& operator=(const PolozkaSni&) = delete;

  // Its bus name, org.kde.StatusNotifierItem-<pid>-<n>.
  const std::string& jmeno() const;

  struct Vnitrek;

 private:
  explicit PolozkaSni(std::unique_ptr<Vnitrek> v);
  std::unique_ptr<Vnitrek> v_;
};

}  // namespace okno
