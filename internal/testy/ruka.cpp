/*
 * Sends pointer and key events into an X server through two opened XInput devices. The constructor
 * picks the devices; a failed connection or a missing device leaves a null pointer, and the
 * methods that need it then do nothing. Each action ends with XSync, so the server has handled it
 * before the call returns.
 */
#include "testy/ruka.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <cstring>

namespace testy {

namespace {
XDevice* zarizeni(void* z) { return static_cast<XDevice*>(z); }
}  // namespace

Ruka::Ruka(const std::string& displej) : d_(XOpenDisplay(displej.c_str())) {
  if (!d_) return;
  int pocet = 0;
  XIDeviceInfo* info = XIQueryDevice(d_, XIAllDevices, &pocet);
  if (!info) return;
  for (int i = 0; i < pocet; ++i) {
    const XIDeviceInfo& z = info[i];
    // The XTEST slaves have the same `use` values as the server's own devices, so only the name
    // tells them apart.
    if (!z.name || std::strstr(z.name, "XTEST")) continue;
    if (z.use == XISlavePointer && !mys_) mys_ = XOpenDevice(d_, static_cast<XID>(z.deviceid));
    if (z.use == XISlaveKeyboard && !klavesnice_) klavesnice_ = XOpenDevice(d_, static_cast<XID>(z.deviceid));
  }
  XIFreeDeviceInfo(info);
}

Ruka::~Ruka() {
  if (!d_) return;
  if (mys_) XCloseDevice(d_, zarizeni(mys_));
  if (klavesnice_) XCloseDevice(d_, zarizeni(klavesnice_));
  XCloseDisplay(d_);
}

void Ruka::presun(unsigned long okno, int x, int y) {
  if (!d_) return;
  XWarpPointer(d_, None, okno, 0, 0, 0, 0, x, y);
  XSync(d_, False);
}

void Ruka::tlacitko(int tlacitko, bool dolu) {
  if (!mys_) return;
  XTestFakeDeviceButtonEvent(d_, zarizeni(mys_), static_cast<unsigned>(tlacitko), dolu ? True : False, nullptr, 0, 0);
  XSync(d_, False);
}

void Ruka::klikni(unsigned long okno, int x, int y, int cislo) {
  presun(okno, x, y);
  tlacitko(cislo, true);
  tlacitko(cislo, false);
}

void Ruka::klavesa(unsigned long znak) {
  if (!klavesnice_) return;
  // The events carry a keycode, not a keysym, so the server's keyboard map has to translate `znak`
  // first.
  const unsigned kod = XKeysymToKeycode(d_, znak);
  XTestFakeDeviceKeyEvent(d_, zarizeni(klavesnice_), kod, True, nullptr, 0, 0);
  XTestFakeDeviceKeyEvent(d_, zarizeni(klavesnice_), kod, False, nullptr, 0, 0);
  XSync(d_, False);
}

}  // namespace testy
