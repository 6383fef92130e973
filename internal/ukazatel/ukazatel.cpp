/*
 * Forwards the logic's calls to the native functions, copying text into a std::string first
 * because a string_view need not end with a zero byte. panelRelace puts a one-way latch over two
 * callbacks, so one session lights the overlay at most once. Lines from the native part get a
 * local timestamp here and go to the error log.
 */
#include "ukazatel/ukazatel.hpp"

#include <ctime>
#include <string>

#include <fmt/format.h>

#include "ukazatel/nativni.hpp"
#include "zaklad/log.hpp"

namespace ukazatel {

void Zapni(std::string_view text, bool sTlacitkem) { ukazatelZapni(std::string(text).c_str(), sTlacitkem); }
void Vypni() { ukazatelVypni(); }
void Technik(std::string_view organizace) { ukazatelTechnik(std::string(organizace).c_str()); }
void Nahrava(bool nahrava) { ukazatelNahrava(nahrava); }
bool UmiNahravani() { return ukazatelBezi(); }
void SDotazem(bool sDotazem) { ukazatelSDotazem(sDotazem); }
bool ChceUkoncit() { return ukazatelChceUkoncit(); }
bool ChceOdebrat() { return ukazatelChceOdebrat(); }

// Calls zapnout with the lock held, so a concurrent zhasni waits and cannot switch off before
// switching on has finished. The callback must not call back into this object: the mutex is not
// recursive.
bool panelRelace::zapni(std::string_view text, bool sTlacitkem) {
  std::lock_guard l(zamek);
  if (bezi || skoncila) return false;
  bezi = true;
  if (zapnout) zapnout(text, sTlacitkem);
  return true;
}

void panelRelace::zhasni() {
  std::function<void()> v;
  {
    std::lock_guard l(zamek);
    skoncila = true;
    if (!bezi) return;
    bezi = false;
    // Copied out so that vypnout runs after the lock is released; bezi is already false, so a
    // second call returns above.
    v = vypnout;
  }
  if (v) v();
}

void zapisZUkazatele(const char* radek) {
  // Null becomes an empty line.
  std::string_view r(radek ? radek : "");
  while (!r.empty() && r.back() == '\n') r.remove_suffix(1);
  const std::time_t t = std::time(nullptr);
  std::tm m{};
  localtime_r(&t, &m);
  zaklad::chyby().pis(fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} {}", m.tm_year + 1900, m.tm_mon + 1, m.tm_mday,
                                  m.tm_hour, m.tm_min, m.tm_sec, r));
}

}  // namespace ukazatel
