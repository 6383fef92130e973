#include "cestina/cestina.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace cestina {

namespace {

icu::UnicodeString zUtf8(std::string_view t) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(t.data(), static_cast<int32_t>(t.size())));
}

std::string doUtf8(const icu::UnicodeString& u) {
  std::string s;
  u.toUTF8String(s);
  return s;
}

// One collator per thread: ICU allows concurrent compares, but a clone per thread keeps that a
// non-question, and opening one costs more than a whole list's compares.
const icu::Collator* razeni() {
  thread_local std::unique_ptr<icu::Collator> c = [] {
    UErrorCode e = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> k(icu::Collator::createInstance(icu::Locale("cs", "CZ"), e));
    if (U_FAILURE(e) || !k) return std::unique_ptr<icu::Collator>{};
    k->setStrength(icu::Collator::SECONDARY);  // case is tertiary
    return k;
  }();
  return c.get();
}

}  // namespace

std::string velkaPismena(std::string_view text) {
  icu::UnicodeString u = zUtf8(text);
  u.toUpper(icu::Locale("cs", "CZ"));
  return doUtf8(u);
}

int porovnej(std::string_view a, std::string_view b) {
  const icu::Collator* c = razeni();
  if (!c) return a.compare(b);  // no collation data: byte order, still a total order
  UErrorCode e = U_ZERO_ERROR;
  const UCollationResult r = c->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                            icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), e);
  if (U_FAILURE(e)) return a.compare(b);
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

bool najde(std::string_view text, std::string_view hledane) {
  if (hledane.empty()) return true;
  icu::UnicodeString t = zUtf8(text), h = zUtf8(hledane);
  t.foldCase();
  h.foldCase();
  return t.indexOf(h) >= 0;
}

}  // namespace cestina
