// The local pipe between the application and the service, both ways: a request line as the service
// reads it (and the data of each request as its handler reads them), an answer line as the
// application reads it (and the records it decodes from the answer's data). The first byte picks
// the side, the rest is the line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "portal/pozvanky.hpp"
#include "roura/roura.hpp"
#include "sprava/sprava.hpp"
#include "sprava/zadosti.hpp"
#include "verze/verze.hpp"
#include "vyber.hpp"
#include "zaklad/json.hpp"

namespace {

using vyber::over;

template <class T>
void data(const std::string& text) {
  T t{};
  if (!zaklad::dekodujJson(text, t)) return;
  // What the client would send for it is read the same.
  T u{};
  over(zaklad::dekodujJson(zaklad::zakodujJson(t), u).has_value());
  over(zaklad::zakodujJson(u) == zaklad::zakodujJson(t));
}

template <class T>
void odpoved(const zaklad::Json& j) {
  T t{};
  (void)zaklad::dekodujUzel(j, t);
}

void zkus(std::uint8_t volba, std::string_view radek) {
  if (volba % 2 == 0) {
    auto p = roura::ctiPozadavek(radek);
    if (!p) return;
    // The answer to it is one line of JSON.
    const std::string o = roura::zakodujOdpoved(roura::vyrid(
        [](const std::string&, const std::string&) -> zaklad::Vysledek<std::optional<zaklad::Json>> {
          return std::optional<zaklad::Json>();
        },
        p->Verze, p->Druh, p->Data));
    over(o.find('\n') == std::string::npos);
    switch (volba / 2 % 5) {
      case 0: {
        sprava::zadostSparuj z;
        if (zaklad::dekodujJson(p->Data, z)) (void)portal::UklidKodPozvanky(z.Kod);
        break;
      }
      case 1: data<sprava::zadostAktualizace>(p->Data); break;
      case 2: data<sprava::zadostPrava>(p->Data); break;
      case 3: data<sprava::zadostTechnik>(p->Data); break;
      case 4: data<portal::Volba>(p->Data); break;
    }
    return;
  }
  auto o = roura::ctiOdpoved(radek);
  if (!o || !o->Data) return;
  switch (volba / 2 % 4) {
    case 0: {
      sprava::Stav s;
      (void)zaklad::dekodujUzel(*o->Data, s);
      (void)sprava::SestaveniSluzby(s);
      (void)verze::ZPopisu(s.Verze);
      break;
    }
    case 1: odpoved<portal::Volba>(*o->Data); break;
    case 2: odpoved<portal::Pristup>(*o->Data); break;
    case 3: odpoved<portal::KdoMaPristup>(*o->Data); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  zkus(data[0], std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  return 0;
}
