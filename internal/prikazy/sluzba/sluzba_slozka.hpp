// The service's data folder: the current one (/var/lib/vorlanex) and the one older installations
// kept (/var/opt/vorlanex, also passed as -totoznost). At every start the service chooses its
// folder, moves the old files over, keeps a lifecycle marker in the old folder while it exists and
// deletes the old folder 600 s after start once no identity is left in it.
//
// Nothing is taken over from an old folder that is not root's own or that others may write to:
// whoever could write there could hand the service an identity or settings of their choosing.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "cesty/cesty.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/signal.hpp"

namespace prikazy {

struct SlozkyDatSluzby {
  std::string stara = cesty::StaraDataSluzby();
  std::string nova = cesty::DataSluzby();
};

// Re-points the service's registered command line at the current program without -totoznost.
using OpravaCesty = std::function<zaklad::Vysledek<void>(std::string_view adresaSluzby)>;
// The lifecycle marker writer over a folder, until the stop signal.
using Zivot = std::function<void(const zaklad::Signal& konec, const std::string& slozka)>;

// The old folder may not be trusted (compare with zaklad::je).
extern const zaklad::Chyba ChybaNeduveryhodnaSlozka;

// Chooses the data folder from -totoznost and -sluzba (may migrate the old folder).
std::string slozkaDatSluzby(std::string_view totoznost, std::string_view sluzba, const OpravaCesty& oprava,
                            const SlozkyDatSluzby& slozky = {});
zaklad::Vysledek<void> presunDataSluzby(const std::string& stara, const std::string& nova);
zaklad::Vysledek<void> presunSoubor(const std::string& zdroj, const std::string& cil);
// Paths compared after cleaning; an empty path equals nothing.
bool stejnaSlozka(std::string_view a, std::string_view b);
std::string pripravCestu(std::string_view cesta);
void opravCestuSluzby(std::string_view sluzba, const OpravaCesty& oprava);
// Tasks of the service host.
void zivotVeStareSlozce(const zaklad::Signal& konec, const Zivot& zivot,
                        const std::string& stara = cesty::StaraDataSluzby());
void uklidStarouSlozku(const zaklad::Signal& konec, zaklad::Hodiny& hodiny,
                       const std::string& stara = cesty::StaraDataSluzby());

}  // namespace prikazy
