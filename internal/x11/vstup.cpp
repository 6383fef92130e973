#include "x11/vstup.hpp"

#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <cstring>

namespace x11 {

bool JeVstrknuta(Display* displej, int zdroj) {
  if (!displej || zdroj <= 0) return false;
  // Listing all devices cannot fail on a device that has gone meanwhile; asking for one could.
  int pocet = 0;
  XIDeviceInfo* info = XIQueryDevice(displej, XIAllDevices, &pocet);
  if (!info) return true;  // cannot tell: counted as injected
  bool nalezen = false, vstrknuta = false;
  for (int i = 0; i < pocet; ++i) {
    if (info[i].deviceid != zdroj) continue;
    nalezen = true;
    vstrknuta = info[i].name && std::strstr(info[i].name, "XTEST") != nullptr;
  }
  XIFreeDeviceInfo(info);
  // A device gone before the question (an XTEST client's own device can be) is no proof of a hand.
  if (!nalezen || vstrknuta) return true;
  // The server marks its XTEST devices with a property, whatever their names.
  const Atom xtest = XInternAtom(displej, "XTEST Device", True);
  if (xtest == None) return false;
  if (Atom* vlastnosti = XIListProperties(displej, zdroj, &pocet)) {
    vstrknuta = std::find(vlastnosti, vlastnosti + pocet, xtest) != vlastnosti + pocet;
    XFree(vlastnosti);
  }
  return vstrknuta;
}

}  // namespace x11
