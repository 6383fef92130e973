// Big-endian writers and readers for the wire formats.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zaklad {

using Bajty = std::vector<std::uint8_t>;
using Pohled = std::span<const std::uint8_t>;

// Reinterprets the characters in place without copying, so the view is valid only while the text
// behind `s` lives.
inline Pohled pohled(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }
inline std::string_view jakoText(Pohled p) { return {reinterpret_cast<const char*>(p.data()), p.size()}; }

// Appends big-endian numbers to a buffer. Reserve first to keep one allocation.
class Zapisovac {
 public:
  // Keeps a reference and appends after whatever `cil` already holds, so the buffer must outlive
  // the writer.
  explicit Zapisovac(Bajty& cil) : b_(cil) {}
  Zapisovac& u8(std::uint8_t v) {
    b_.push_back(v);
    return *this;
  }
  Zapisovac& u16(std::uint16_t v) { return cislo(v, 2); }
  Zapisovac& i16(std::int16_t v) { return cislo(static_cast<std::uint16_t>(v), 2); }
  Zapisovac& u32(std::uint32_t v) { return cislo(v, 4); }
  Zapisovac& u64(std::uint64_t v) { return cislo(v, 8); }
  Zapisovac& bajty(Pohled p) {
    // `p` must not point into the buffer being written, since growing it would invalidate the
    // source range.
    b_.insert(b_.end(), p.begin(), p.end());
    return *this;
  }
  Zapisovac& text(std::string_view s) { return bajty(pohled(s)); }
  // Takes a two-character literal; the array's third element, the terminator, is not written.
  Zapisovac& tag(const char (&t)[3]) {
    b_.push_back(static_cast<std::uint8_t>(t[0]));
    b_.push_back(static_cast<std::uint8_t>(t[1]));
    return *this;
  }

 private:
  Zapisovac& cislo(std::uint64_t v, int n) {
    // The highest byte goes first: 0x1234 with n = 2 is shifted by 8 to give 0x12, then by 0 to
    // give 0x34.
    for (int i = n - 1; i >= 0; --i) b_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bajty& b_;
};

// Reads big-endian numbers; once a read runs past the end, ok() is false and reads give 0.
class Ctenar {
 public:
  explicit Ctenar(Pohled p) : p_(p) {}
  std::uint8_t u8() { return static_cast<std::uint8_t>(cislo(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(cislo(2)); }
  std::int16_t i16() { return static_cast<std::int16_t>(static_cast<std::uint16_t>(cislo(2))); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(cislo(4)); }
  std::uint64_t u64() { return cislo(8); }
  Pohled bajty(std::size_t n) {
    // Comparing with the bytes left, rather than adding `n` to `pos_`, cannot overflow for a huge
    // `n`. A failed read leaves `pos_` where it was.
    if (!ok_ || zbyva() < n) {
      ok_ = false;
      return {};
    }
    Pohled r = p_.subspan(pos_, n);
    pos_ += n;
    return r;
  }
  Pohled zbytek() {
    Pohled r = p_.subspan(pos_);
    pos_ = p_.size();
    return r;
  }
  // `pos_` never exceeds the size, because reads check before advancing, so the subtraction cannot
  // wrap.
  std::size_t zbyva() const { return p_.size() - pos_; }
  bool ok() const { return ok_; }

 private:
  std::uint64_t cislo(std::size_t n) {
    if (!ok_ || zbyva() < n) {
      ok_ = false;
      return 0;
    }
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p_[pos_ + i];
    pos_ += n;
    return v;
  }
  Pohled p_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace zaklad
