/*
 * Reads whole properties, answers selection requests and turns the bytes of a value into valid
 * UTF-8 text. A missing property is no error: it reads as an empty value of type None.
 */
#include "x11/vyber.hpp"

#include <X11/Xatom.h>

#include "zaklad/utf8.hpp"

namespace x11 {

std::expected<Hodnota, Necteno> vezmiVlastnost(Display* d, Window okno, Atom vlastnost, std::size_t nejvic) {
  Hodnota h;
  long od = 0;
  for (;;) {
    Atom typ = None;
    int format = 0;
    unsigned long pocet = 0, zbyva = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, okno, vlastnost, od, 1 << 20, False, AnyPropertyType, &typ, &format, &pocet, &zbyva,
                           &data) != Success) {
      return std::unexpected(Necteno::Selhalo);
    }
    // Counts bytes as they lie in memory, where format 32 items are longs.
    const std::size_t bajtu = format == 32 ? pocet * sizeof(long) : pocet * static_cast<std::size_t>(format / 8);
    if (data) {
      h.data.append(reinterpret_cast<char*>(data), bajtu);
      XFree(data);
    }
    h.typ = typ;
    h.format = format;
    if (h.data.size() > nejvic) return std::unexpected(Necteno::PresMez);
    if (zbyva == 0) break;
    // The offset counts 4-byte units of the server's data, not of ours: a full read of 4194304
    // items of format 8 moves it by 1048576.
    od += static_cast<long>(pocet * static_cast<unsigned long>(format / 8) / 4);
  }
  XDeleteProperty(d, okno, vlastnost);
  XFlush(d);
  return h;
}

void odpovez(Display* d, const XSelectionRequestEvent& z, Atom vlastnost) {
  XEvent u{};
  XSelectionEvent& o = u.xselection;
  o.type = SelectionNotify;
  o.display = d;
  o.requestor = z.requestor;
  o.selection = z.selection;
  o.target = z.target;
  o.time = z.time;
  o.property = vlastnost;
  XSendEvent(d, z.requestor, False, NoEventMask, &u);
  XFlush(d);
}

std::string ocisti(std::string_view s) {
  if (auto nula = s.find('\0'); nula != std::string_view::npos) s = s.substr(0, nula);
  if (zaklad::platneUtf8(s)) return std::string(s);
  std::string v;
  v.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t od = i;
    const std::int32_t z = zaklad::dalsiZnak(s, i);
    // A negative result marks invalid bytes; for a valid character the original bytes from od to
    // the advanced i are copied.
    if (z < 0) zaklad::pridejZnak(v, 0xFFFD);
    else v.append(s.substr(od, i - od));
  }
  return v;
}

std::string textHodnoty(const Hodnota& h) {
  if (h.format != 8) return {};
  if (h.typ != XA_STRING) return ocisti(h.data);
  std::string v;
  // Latin-1 bytes equal their code points, so 0xE9 becomes U+00E9, two bytes in UTF-8.
  for (unsigned char c : h.data) zaklad::pridejZnak(v, c);
  return ocisti(v);
}

}  // namespace x11
