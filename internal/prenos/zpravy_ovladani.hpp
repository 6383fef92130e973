// One decoder for the "ovladani" channel: it reads the tag once and hands back one value of the
// kind the tag names, through that kind's own unpacker (so every check of lengths, ranges, UTF-8
// and limits stays where it is). Dispatchers visit the value instead of trying kinds in turn.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "prenos/obsluhy.hpp"
#include "prenos/zpravy.hpp"

namespace prenos {

// Who the message is for: both directions use "SU" (end of support and its answer) and only the
// machine's side takes untagged input events.
enum class Smer { KeStroji, KTechnikovi };

// Anything this side does not take: an unknown tag, a message its unpacker refuses, one of the
// other direction.
struct NeznamaZprava {
  bool operator==(const NeznamaZprava&) const = default;
};

// ---- technician to machine (besides Telemetrie, PraniPrenosu and Udalost) ----

struct Ohlaseni {  // "SR"
  std::uint16_t Verze = 0;
  bool operator==(const Ohlaseni&) const = default;
};
struct JmenoTechnika {  // "ST"
  std::string Jmeno;
  bool operator==(const JmenoTechnika&) const = default;
};
struct VolbaKvality {  // "SQ"
  std::uint8_t Volba = 0;
  bool operator==(const VolbaKvality&) const = default;
};
struct UmimKodeky {  // "SK"
  std::uint8_t Kodeky = 0;
  bool operator==(const UmimKodeky&) const = default;
};
struct PraniZvuku {  // "SZ"
  std::uint8_t Prani = 0;
  bool operator==(const PraniZvuku&) const = default;
};
struct Nahravani {  // "NZ"
  bool Zacit = false;
  bool operator==(const Nahravani&) const = default;
};
struct VyberMonitoru {  // "SV"
  std::uint8_t Index = 0;
  bool operator==(const VyberMonitoru&) const = default;
};
struct KonecRelace {  // "SU" 1
  bool operator==(const KonecRelace&) const = default;
};
struct ZadostOKlicovy {  // "KS"
  std::uint32_t PrvniChybejici = 0;
  bool operator==(const ZadostOKlicovy&) const = default;
};

// ---- both directions ----

struct Schranka {  // "SC"
  std::string Text;
  bool operator==(const Schranka&) const = default;
};

// ---- machine to technician (besides StavKvality) ----

struct OdpovedNahravani {  // "NS"
  std::uint8_t Kod = 0;
  bool operator==(const OdpovedNahravani&) const = default;
};
struct KonecOdpoved {  // "SU" 2 or 3
  bool Prijato = false;
  bool operator==(const KonecOdpoved&) const = default;
};
struct Kolegove {  // "SN"
  std::uint8_t Pocet = 0;
  bool operator==(const Kolegove&) const = default;
};
struct Hlaska {  // "SH"
  std::string Text;
  bool operator==(const Hlaska&) const = default;
};
struct SeznamMonitoru {  // "SM"
  std::vector<Monitor> Monitory;
  bool operator==(const SeznamMonitoru&) const = default;
};

using ZpravaOvladani =
    std::variant<NeznamaZprava, Ohlaseni, JmenoTechnika, Schranka, VolbaKvality, Telemetrie, PraniPrenosu, UmimKodeky,
                 PraniZvuku, Nahravani, VyberMonitoru, KonecRelace, ZadostOKlicovy, Udalost, OdpovedNahravani,
                 KonecOdpoved, Kolegove, Hlaska, SeznamMonitoru, StavKvality>;

// Only the kinds of `smer`. Towards the machine, a message that is no valid tagged one but has an
// input event's length is an input event (events carry no tag).
ZpravaOvladani RozbalOvladani(Pohled zprava, Smer smer);

}  // namespace prenos
