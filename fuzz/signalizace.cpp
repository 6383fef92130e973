// What the signalling service, a shared folder and the other end hand over to meet: the stored
// description (JSON holding the session description, read again by the connection), the service's
// headers that date it, the waiting room's instruction and the machine-event kinds. The first byte
// picks the decoder, the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "signalizace/cekarna.hpp"
#include "signalizace/seznameni.hpp"
#include "signalizace/vnitrni.hpp"
#include "vyber.hpp"
#include "webrtc/sdp.hpp"
#include "zaklad/json.hpp"
#include "zaklad/log.hpp"

namespace {

using vyber::over;

// A session description the reader took, written again, is read back the same.
void sdp(std::string_view text) {
  auto m = webrtc::readSdp(text);
  if (!m) return;
  auto znovu = webrtc::readSdp(webrtc::writeSdp(*m, 1, 1));
  over(znovu.has_value());
  over(znovu->ufrag == m->ufrag && znovu->pwd == m->pwd && znovu->fingerprint == m->fingerprint);
  over(znovu->setup == m->setup && znovu->sctpPort == m->sctpPort && znovu->maxMessageSize == m->maxMessageSize);
  over(znovu->candidates == m->candidates && znovu->endOfCandidates == m->endOfCandidates);
}

void zkus(std::uint8_t volba, std::string_view t) {
  switch (volba % 6) {
    case 0: {
      signalizace::Popis p;
      if (zaklad::dekodujJson(t, p)) sdp(p.Sdp);
      break;
    }
    case 1: sdp(t); break;
    case 2: {
      // The service's Date and X-Ulozeno headers, split at the first line feed.
      const std::size_t lf = t.find('\n');
      zaklad::HttpOdpoved o;
      o.stav = 200;
      o.hlavicky = {{"Date", std::string(t.substr(0, lf))},
                    {"X-Ulozeno", lf == std::string_view::npos ? std::string() : std::string(t.substr(lf + 1))}};
      const zaklad::Cas ted = *zaklad::ctiRfc3339("2026-09-03T15:04:05Z");
      (void)signalizace::vnitrni::zastaraly(o, "nabidka", ted, ted);
      break;
    }
    case 3: {
      signalizace::Pokyn p;
      (void)zaklad::dekodujJson(t, p);
      (void)p.JeProbuzeni();
      break;
    }
    case 4: {
      signalizace::vnitrni::Udalosti u;
      (void)zaklad::dekodujJson(t, u);
      break;
    }
    case 5: (void)signalizace::vnitrni::ctiHttpDatum(t); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zaklad::chyby().nastavCil([](std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  zkus(data[0], std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  return 0;
}
