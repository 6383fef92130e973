#include "prikazy/soubory/zapisy_prenosu.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/random.h>
#include <unistd.h>

#include <fmt/format.h>

#include "cesty/cesty.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/soubor.hpp"
#include "zaklad/text.hpp"

namespace prikazy {

namespace {
std::atomic<std::int64_t> strojSezeni{0};
}

void to_json(zaklad::Json& j, const ZapisPrenosu& z) {
  j["id"] = z.Id;
  j["smer"] = z.Smer;
  j["prijemce"] = z.Prijemce;
  if (z.Stroj != 0) j["stroj"] = z.Stroj;
  if (!z.Organizace.empty()) j["organizace"] = z.Organizace;
  j["jmeno"] = z.Jmeno;
  if (!z.Kam.empty()) j["kam"] = z.Kam;
  if (!z.Docasny.empty()) j["docasny"] = z.Docasny;
  if (!z.Zdroj.empty()) j["zdroj"] = z.Zdroj;
  j["velikost"] = z.Velikost;
  j["zmeneno"] = z.Zmeneno;
  j["algoritmus"] = z.Algoritmus;
  j["blok"] = z.Blok;
  j["zapsano"] = z.Zapsano;
  j["pohyb"] = z.Pohyb;
}

zaklad::Vysledek<std::string> slozkaPrenosu(bool naStroji) {
  if (naStroji) return cesty::DataSluzby() + "/prenosy";
  auto d = cesty::DataUzivatele();
  if (!d) return zaklad::selhani(d.error());
  return *d + "/prenosy";
}

std::string TextId(const prenos::IdPrenosu& id) {
  std::string t;
  for (auto b : id) t += fmt::format("{:02x}", b);
  return t;
}

zaklad::Vysledek<prenos::IdPrenosu> NoveIdPrenosu() {
  prenos::IdPrenosu id{};
  if (::getrandom(id.data(), id.size(), 0) != static_cast<ssize_t>(id.size()))
    return zaklad::selhani(zaklad::chybaf("náhodné id přenosu: {}", std::strerror(errno)));
  return id;
}

void NastavStrojRelace(std::int64_t stroj) { strojSezeni.store(stroj); }
std::int64_t strojRelace() { return strojSezeni.load(); }

zaklad::Vysledek<void> UlozZapisPrenosu(bool naStroji, ZapisPrenosu z) {
  auto slozka = slozkaPrenosu(naStroji);
  if (!slozka) return zaklad::selhani(slozka.error());
  std::error_code e;
  std::filesystem::create_directories(*slozka, e);
  if (e) return zaklad::selhani(zaklad::chybaf("složka záznamů {}: {}", zaklad::uvozovky(*slozka), e.message()));
  std::filesystem::permissions(*slozka, std::filesystem::perms::owner_all, e);
  if (z.Id.size() != 2 * prenos::DelkaIdPrenosu || z.Id.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return zaklad::selhani(zaklad::chybaf("id přenosu {} není šestnáct bajtů v hex", zaklad::uvozovky(z.Id)));
  z.Pohyb = zaklad::skutecneHodiny().unixNs() / 1'000'000'000;
  return zaklad::zapisAtomicky(*slozka + "/" + z.Id + ".json", zaklad::zakodujJson(z, 2), 0600);
}

void SmazZapisPrenosu(bool naStroji, const prenos::IdPrenosu& id, zaklad::Log& log) {
  auto slozka = slozkaPrenosu(naStroji);
  if (!slozka) return;
  const std::string cesta = *slozka + "/" + TextId(id) + ".json";
  if (::unlink(cesta.c_str()) != 0 && errno != ENOENT)
    log("soubory: zápis přenosu se nepodařilo smazat: {}", std::strerror(errno));
}

}  // namespace prikazy
