/*
 * Holds the machine's process-wide file transfer state and switches the service on and off with
 * the customer's permission. An allowed channel is passed to obsluzSoubory; prihlasKanalStroje
 * records it with its reception and sender control, and odhlasKanalStroje or OdeberPravoSouboru
 * takes all three out again. The permission is an atomic flag, while everything else is guarded by
 * one mutex that is released before outside code is called.
 */
#include "prikazy/soubory/sluzba_souboru.hpp"

#include <atomic>
#include <mutex>

#include "prenos/zpravy_soubory.hpp"
#include "prikazy/soubory/kanal_souboru.hpp"
#include "prikazy/soubory/obsluha_souboru.hpp"
#include "prikazy/soubory/odesilani.hpp"
#include "prikazy/soubory/prijem.hpp"

namespace prikazy {

namespace {

struct vrstvaSouboru {
  std::atomic<bool> smi{false};

  std::mutex zamek;
  std::string firma;
  std::int64_t stroj = 0;                      // the technician's id of the session's machine
  std::shared_ptr<webrtc::DataChannel> kanal;  // the current file channel
  std::shared_ptr<prijemSouboru> prijem;       // its reception
  std::shared_ptr<RizeniPrenosu> rizeni;       // the control of its senders
  std::function<void()> priDokonceni;
};

vrstvaSouboru& vrstva() {
  static vrstvaSouboru v;
  return v;
}

// Returns a copy made under the lock, so the caller can use it after the lock is gone.
template <class T>
T cti(T vrstvaSouboru::*pole) {
  auto& v = vrstva();
  std::lock_guard l(v.zamek);
  return v.*pole;
}

template <class T, class U>
void nastav(T vrstvaSouboru::*pole, U&& hodnota) {
  auto& v = vrstva();
  std::lock_guard l(v.zamek);
  v.*pole = std::forward<U>(hodnota);
}

}  // namespace

void NastavFirmuRelace(std::string_view firma) { nastav(&vrstvaSouboru::firma, firma); }
std::string FirmaRelace() { return cti(&vrstvaSouboru::firma); }
void NastavStrojRelace(std::int64_t stroj) { nastav(&vrstvaSouboru::stroj, stroj); }
std::int64_t strojRelace() { return cti(&vrstvaSouboru::stroj); }

void PriDokonceniPrenosu(std::function<void()> f) { nastav(&vrstvaSouboru::priDokonceni, std::move(f)); }
void ohlasDokonceniPrenosu() {
  // The hook runs on a copy, without the lock, so it may itself call the setters here; the mutex
  // is not recursive.
  if (const auto f = cti(&vrstvaSouboru::priDokonceni)) f();
}

bool SmiSoubory() { return vrstva().smi.load(); }
void NastavSmiSoubory(bool smi) { vrstva().smi.store(smi); }

void prijmiKanalSouboru(std::shared_ptr<webrtc::DataChannel> kanal, bool povoleno, zaklad::Log& log) {
  // A null channel leaves the permission as it was.
  if (!kanal) return;
  auto& v = vrstva();
  if (!povoleno) {
    v.smi.store(false);
    log("soubory: zákazník přenos souborů nepovolil — kanál se zavírá");
    kanal->close();
    return;
  }
  v.smi.store(true);
  obsluzSoubory(kanal, log);
}

void prihlasKanalStroje(std::shared_ptr<webrtc::DataChannel> kanal, std::shared_ptr<prijemSouboru> prijem,
                        std::shared_ptr<RizeniPrenosu> rizeni) {
  auto& v = vrstva();
  // One lock for all three: a channel is never seen paired with the reception or control of
  // another.
  std::lock_guard l(v.zamek);
  v.kanal = std::move(kanal);
  v.prijem = std::move(prijem);
  v.rizeni = std::move(rizeni);
}

void odhlasKanalStroje(const std::shared_ptr<webrtc::DataChannel>& kanal) {
  auto& v = vrstva();
  std::lock_guard l(v.zamek);
  // A late sign-off must not clear a successor: if B was recorded after A, signing off A changes
  // nothing.
  if (v.kanal != kanal) return;
  v.kanal.reset();
  v.prijem.reset();
  v.rizeni.reset();
}

void VratPravoSouboru(zaklad::Log& log) {
  // exchange gives the previous value, so a repeated call logs nothing. Only the flag changes; a
  // closed channel is not reopened.
  if (!vrstva().smi.exchange(true)) log("soubory: zákazník přenos souborů zase povolil");
}

void OdeberPravoSouboru(zaklad::Log& log) {
  auto& v = vrstva();
  v.smi.store(false);
  std::shared_ptr<webrtc::DataChannel> kanal;
  std::shared_ptr<prijemSouboru> prijem;
  std::shared_ptr<RizeniPrenosu> rizeni;
  {
    // Taken out under the lock, used without it: a second call, or a sign-off during the close,
    // finds no channel and does nothing.
    std::lock_guard l(v.zamek);
    kanal = std::move(v.kanal);
    prijem = std::move(v.prijem);
    rizeni = std::move(v.rizeni);
    v.kanal.reset();
  }
  if (!kanal) return;
  log("soubory: zákazník přenos souborů vypnul — přenos se zastavuje a rozepsané se maže");
  if (rizeni) rizeni->zastav(DuvodZrusit);
  if (prijem) prijem->zahodSeZapisy();
  // Both messages have to go before close(), after which the channel carries nothing.
  posli(kanal, prenos::ZabalRizeni(prenos::RizeniZrusit), log);
  posli(kanal, prenos::ZabalSelhani("zákazník přenos souborů vypnul"), log);
  kanal->close();
}

}  // namespace prikazy
