// Decoding (libavcodec, hardware first where a VAAPI device answers), conversion and letterbox
// scaling (libswscale) and presenting (MIT-SHM, else XPutImage) of one remote screen. Everything
// happens inside ukazSnimek under the object's lock: there is no frame queue.
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "zaklad/log.hpp"
#include "zaklad/utf8.hpp"
#include "zobrazovac/zobrazovac_linux.hpp"

namespace zobrazovac {

namespace {

constexpr std::int64_t delkaSnimku = 166667;  // one 60th of a second in 100-ns units

unsigned long kodChyby(int averror) { return static_cast<std::uint32_t>(averror); }

// The VAAPI device is probed once per process; a machine without one answers quickly after that.
AVBufferRef* zarizeniVaapi() {
  static std::once_flag jednou;
  static AVBufferRef* zarizeni = nullptr;
  std::call_once(jednou, [] {
    if (av_hwdevice_ctx_create(&zarizeni, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0) < 0) { zarizeni = nullptr; }
  });
  return zarizeni;
}

bool umiVaapi(const AVCodec* kodek) {
  for (int i = 0;; ++i) {
    const AVCodecHWConfig* k = avcodec_get_hw_config(kodek, i);
    if (!k) return false;
    if (k->device_type == AV_HWDEVICE_TYPE_VAAPI && (k->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX)) {
      return true;
    }
  }
}

AVPixelFormat vyberFormat(AVCodecContext*, const AVPixelFormat* nabidka) {
  for (const AVPixelFormat* f = nabidka; *f != AV_PIX_FMT_NONE; ++f) {
    if (*f == AV_PIX_FMT_VAAPI) return *f;
  }
  // The decoder could not use the device for this stream: its first software format.
  for (const AVPixelFormat* f = nabidka; *f != AV_PIX_FMT_NONE; ++f) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(*f);
    if (d && !(d->flags & AV_PIX_FMT_FLAG_HWACCEL)) return *f;
  }
  return AV_PIX_FMT_NONE;
}

void zaznamenejZahozeni(Zobrazovac* z, std::string_view duvod, unsigned long kod) {
  ++z->zahozenoZaSebou;
  if (hlasitZahozeni(z->zahozenoZaSebou)) {
    loguj(z, "obraz: snímek se nevykreslil — {}, kód 0x{:08X}, zahozeno za sebou {}", duvod, kod, z->zahozenoZaSebou);
  }
}

// `sServerem` false: our side only, with no request (the connection is dead).
void uvolniObraz(Zobrazovac* z, bool sServerem = true) {
  if (!z->obraz) return;
  if (z->sdilena) {
    if (sServerem) {
      XShmDetach(z->kresleni, &z->shm);
      XSync(z->kresleni, False);
    }
    shmdt(z->shm.shmaddr);
    z->obraz->data = nullptr;
    z->sdilena = false;
  }
  XDestroyImage(z->obraz);
  z->obraz = nullptr;
  z->bezPozadi = true;
}

void uvolniDekoder(Zobrazovac* z) {
  avcodec_free_context(&z->dekoder);
  av_packet_free(&z->paket);
  av_frame_free(&z->snimek);
  av_frame_free(&z->prenesenyZKarty);
  av_frame_free(&z->posledni);
  av_freep(&z->vstup);
  z->vstupMisto = 0;
  sws_freeContext(z->prevodnik);
  z->prevodnik = nullptr;
  z->prevSirka = z->prevVyska = 0;
  z->prevFormat = -1;
  z->prevCil = {};
}

// The client-sized back buffer, made again when the client size changed.
int zajistiObraz(Zobrazovac* z, int cw, int ch) {
  if (z->obraz && z->obraz->width == cw && z->obraz->height == ch) return 0;
  uvolniObraz(z);
  if (cw <= 0 || ch <= 0) return EINVAL;
  if (XShmQueryExtension(z->kresleni)) {
    XImage* o = XShmCreateImage(z->kresleni, z->vizual, static_cast<unsigned>(z->hloubka), ZPixmap, nullptr, &z->shm,
                                static_cast<unsigned>(cw), static_cast<unsigned>(ch));
    if (o) {
      z->shm.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(o->bytes_per_line) * ch, IPC_CREAT | 0600);
      if (z->shm.shmid >= 0) {
        void* adresa = shmat(z->shm.shmid, nullptr, 0);
        int kod = -1;
        if (adresa != reinterpret_cast<void*>(-1)) {
          z->shm.shmaddr = o->data = static_cast<char*>(adresa);
          z->shm.readOnly = False;
          x11::ZachytChyb past(z->kresleni);
          XShmAttach(z->kresleni, &z->shm);
          kod = past.kod();
        }
        // Removed now, freed when both sides have detached.
        shmctl(z->shm.shmid, IPC_RMID, nullptr);
        if (kod == 0) {
          z->obraz = o;
          z->sdilena = true;
          z->bezPozadi = true;
          return 0;
        }
        if (adresa != reinterpret_cast<void*>(-1)) shmdt(adresa);
      }
      o->data = nullptr;
      XDestroyImage(o);
    }
  }
  // A server that cannot share memory with us (another machine) gets the pixels in the request.
  const std::size_t radek = (static_cast<std::size_t>(cw) * z->bajtuNaPixel + 3) / 4 * 4;
  char* data = static_cast<char*>(std::calloc(radek * static_cast<std::size_t>(ch), 1));
  if (!data) return ENOMEM;
  XImage* o = XCreateImage(z->kresleni, z->vizual, static_cast<unsigned>(z->hloubka), ZPixmap, 0, data,
                           static_cast<unsigned>(cw), static_cast<unsigned>(ch), 32, static_cast<int>(radek));
  if (!o) {
    std::free(data);
    return ENOMEM;
  }
  z->obraz = o;
  z->bezPozadi = true;
  return 0;
}

// Sends the back buffer to the window and waits until the server has taken it, so the next
// picture may be written into the same memory.
bool vysun(Zobrazovac* z, unsigned long& kod) {
  const ::Window okno = z->okno.load();
  x11::ZachytChyb past(z->kresleni);
  if (z->sdilena) {
    XShmPutImage(z->kresleni, okno, z->gc, z->obraz, 0, 0, 0, 0, static_cast<unsigned>(z->obraz->width),
                 static_cast<unsigned>(z->obraz->height), False);
  } else {
    XPutImage(z->kresleni, okno, z->gc, z->obraz, 0, 0, 0, 0, static_cast<unsigned>(z->obraz->width),
              static_cast<unsigned>(z->obraz->height));
  }
  kod = static_cast<unsigned long>(past.kod());
  return kod == 0;
}

// The X server dropped the drawing connection: final for this object, said once.
void ohlasPad(Zobrazovac* z) {
  if (z->hlasenPad) return;
  z->hlasenPad = true;
  loguj(z,
        "✗ obraz: grafické zařízení odpadlo (0x{:08X}, důvod 0x{:08X}) — obraz se v téhle relaci už "
        "neobnoví, zavřete ji a připojte se znovu",
        kodChyby(AVERROR(EPIPE)), 0UL);
}

// The back buffer made before the first picture, its pages touched here and by the server (black
// on the window's own black background): a fresh page's first touch is slow on some machines, and
// the first picture waited for a few megabytes of them twice (writing, then the server reading).
void pripravZadniPlochu(Zobrazovac* z) {
  if (z->dekSirka != 0 || z->xKresleni->mrtve()) return;
  if (zajistiObraz(z, z->klientSirka, z->klientVyska) != 0) return;
  std::memset(z->obraz->data, 0, static_cast<std::size_t>(z->obraz->bytes_per_line) * z->obraz->height);
  unsigned long kod = 0;
  (void)vysun(z, kod);  // a failure shows with the first picture, which tries again
}

// Converts one decoded picture into the back buffer at its letterbox place and presents it.
void vykresli(Zobrazovac* z, const AVFrame* f) {
  if (z->xKresleni->mrtve()) {
    ohlasPad(z);
    return;
  }
  const int sw = z->orezSirka > 0 ? z->orezSirka : z->dekSirka;
  const int sh = z->orezVyska > 0 ? z->orezVyska : z->dekVyska;
  const int cw = z->klientSirka, ch = z->klientVyska;

  if (int e = zajistiObraz(z, cw, ch); e != 0) {
    zaznamenejZahozeni(z, "nešlo sáhnout na zadní plochu řetězu", kodChyby(AVERROR(e)));
    return;
  }
  const Obdelnik cil = cilovyObdelnik(sw, sh, cw, ch, z->roztahnout != 0);
  const std::array<int, 4> geometrie{z->dekSirka, z->dekVyska, cw, ch};
  if (geometrie != z->posledniGeometrie) {
    loguj(z, "obraz: zdroj {}x{}, okno {}x{}, kreslím do [{},{} {}x{}]", z->dekSirka, z->dekVyska, cw, ch, cil.x, cil.y,
          cil.sirka, cil.vyska);
    z->posledniGeometrie = geometrie;
  }
  const bool jeCil = cil.sirka > 0 && cil.vyska > 0 && sw > 0 && sh > 0;
  if (jeCil && (!z->prevodnik || z->prevSirka != sw || z->prevVyska != sh || z->prevFormat != f->format ||
                z->prevCil.sirka != cil.sirka || z->prevCil.vyska != cil.vyska)) {
    z->prevodnik =
        sws_getCachedContext(z->prevodnik, sw, sh, static_cast<AVPixelFormat>(f->format), cil.sirka, cil.vyska,
                             static_cast<AVPixelFormat>(z->formatPixelu), SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!z->prevodnik) {
      zapisChybu(z, "převodník barev nevznikl", kodChyby(AVERROR(EINVAL)));
      zaznamenejZahozeni(z, "nestojí převodník barev", kodChyby(AVERROR(EINVAL)));
      z->prevSirka = z->prevVyska = 0;
      return;
    }
    // The stream's own matrix and range where it names them (BT.601 limited otherwise).
    const int matice = f->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : f->colorspace;
    const int* koef = sws_getCoefficients(matice);
    sws_setColorspaceDetails(z->prevodnik, koef, f->color_range == AVCOL_RANGE_JPEG,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    z->prevSirka = sw;
    z->prevVyska = sh;
    z->prevFormat = f->format;
  }
  // Bars are painted once per geometry; the picture then always covers the same place.
  if (z->bezPozadi || cil != z->prevCil) {
    std::memset(z->obraz->data, 0, static_cast<std::size_t>(z->obraz->bytes_per_line) * z->obraz->height);
    z->bezPozadi = false;
    z->prevCil = cil;
  }
  if (jeCil) {
    std::uint8_t* cilData[4] = {reinterpret_cast<std::uint8_t*>(z->obraz->data) +
                                    static_cast<std::size_t>(cil.y) * z->obraz->bytes_per_line +
                                    static_cast<std::size_t>(cil.x) * z->bajtuNaPixel,
                                nullptr, nullptr, nullptr};
    const int cilRadek[4] = {z->obraz->bytes_per_line, 0, 0, 0};
    sws_scale(z->prevodnik, f->data, f->linesize, 0, sh, cilData, cilRadek);
  }
  unsigned long kod = 0;
  if (!vysun(z, kod)) {
    if (z->xKresleni->mrtve()) {
      ohlasPad(z);
      return;
    }
    zaznamenejZahozeni(z, "snímek se nepodařilo vysunout na obrazovku", kod);
    return;
  }
  if (z->zahozenoZaSebou != 0) {
    loguj(z, "obraz: zase se kreslí, předtím zahozeno {} snímků za sebou", z->zahozenoZaSebou);
    z->zahozenoZaSebou = 0;
  }
}

bool nastavDekoder(Zobrazovac* z, Kodek k) {
  const AVCodecID idKodeku = k == Kodek::h264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC;
  const AVCodec* kodek = avcodec_find_decoder(idKodeku);
  if (!kodek) {
    zapisChybu(z, "nenašel se dekodér pro formát snímku", kodChyby(AVERROR_DECODER_NOT_FOUND));
    zaznamenejZahozeni(z, "nenašel se dekodér pro formát snímku", kodChyby(AVERROR_DECODER_NOT_FOUND));
    return false;
  }
  auto selhani = [&](std::string_view popis, int kod) {
    zapisChybu(z, popis, kodChyby(kod));
    zaznamenejZahozeni(z, "nešlo nastavit dekodér", kodChyby(kod));
    uvolniDekoder(z);
    return false;
  };
  // Hardware first; a device that refuses this stream leaves the software decoder.
  AVBufferRef* zarizeni = umiVaapi(kodek) ? zarizeniVaapi() : nullptr;
  int r = 0;
  for (int pokus = zarizeni ? 0 : 1; pokus < 2; ++pokus) {
    avcodec_free_context(&z->dekoder);
    z->dekoder = avcodec_alloc_context3(kodek);
    if (!z->dekoder) return selhani("dekodér nevznikl", AVERROR(ENOMEM));
    z->dekoder->flags |= AV_CODEC_FLAG_LOW_DELAY;
    z->dekoder->apply_cropping = 0;  // the crop is applied when scaling
    z->dekoder->thread_type = FF_THREAD_SLICE;
    z->dekoder->thread_count = 0;
    // The decoder's own complaints about a broken stream stay out of the log: the drop lines
    // report them, rate-limited.
    z->dekoder->log_level_offset = AV_LOG_DEBUG;
    if (pokus == 0) {
      z->dekoder->hw_device_ctx = av_buffer_ref(zarizeni);
      z->dekoder->get_format = vyberFormat;
    }
    r = avcodec_open2(z->dekoder, kodek, nullptr);
    if (r >= 0) break;
  }
  if (r < 0) return selhani("dekodér odmítl vstupní formát", r);
  z->paket = av_packet_alloc();
  z->snimek = av_frame_alloc();
  z->prenesenyZKarty = av_frame_alloc();
  z->posledni = av_frame_alloc();
  if (!z->paket || !z->snimek || !z->prenesenyZKarty || !z->posledni) {
    return selhani("dekodér nevznikl", AVERROR(ENOMEM));
  }
  loguj(z, "obraz: dekodér stojí, okno {}x{}", z->klientSirka, z->klientVyska);
  return true;
}

void nakrm(Zobrazovac* z, const std::uint8_t* data, std::int32_t delka) {
  const std::size_t potreba = static_cast<std::size_t>(delka) + AV_INPUT_BUFFER_PADDING_SIZE;
  if (z->vstupMisto < potreba) {
    av_freep(&z->vstup);
    z->vstup = static_cast<std::uint8_t*>(av_malloc(potreba));
    if (!z->vstup) {
      z->vstupMisto = 0;
      return;
    }
    z->vstupMisto = potreba;
  }
  std::memcpy(z->vstup, data, static_cast<std::size_t>(delka));
  std::memset(z->vstup + delka, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  z->paket->data = z->vstup;
  z->paket->size = delka;
  z->paket->pts = static_cast<std::int64_t>(z->podanoSnimku) * delkaSnimku;
  z->paket->duration = delkaSnimku;
  ++z->podanoSnimku;
  const int r = avcodec_send_packet(z->dekoder, z->paket);
  if (r == AVERROR(EAGAIN)) {
    ++z->dekoderMlci;
    if (hlasitRadu(z->dekoderMlci)) {
      loguj(z, "obraz: dekodér si o snímek neřekl už {}krát za sebou — snímky chodí, ale nedekódují se",
            z->dekoderMlci);
    }
    return;
  }
  if (r < 0) {
    zaznamenejZahozeni(z, "dekodér nepřijal snímek", kodChyby(r));
    return;
  }
  if (z->dekoderMlci >= 120) { loguj(z, "obraz: dekodér si zase řekl o snímek po {} zahozených", z->dekoderMlci); }
  z->dekoderMlci = 0;
}

// The decoded size and the visible part; a crop counts only when it starts at the top left.
void zmenaProudu(Zobrazovac* z, const AVFrame* f) {
  const int w = f->width, h = f->height;
  const long long ow = static_cast<long long>(w) - static_cast<long long>(f->crop_left + f->crop_right);
  const long long oh = static_cast<long long>(h) - static_cast<long long>(f->crop_top + f->crop_bottom);
  int orezW = 0, orezH = 0;
  if (f->crop_left == 0 && f->crop_top == 0 && ow > 0 && oh > 0 && ow <= w && oh <= h) {
    orezW = static_cast<int>(ow);
    orezH = static_cast<int>(oh);
  }
  if (w == z->dekSirka && h == z->dekVyska && orezW == z->orezSirka && orezH == z->orezVyska) return;
  z->dekSirka = w;
  z->dekVyska = h;
  z->orezSirka = orezW;
  z->orezVyska = orezH;
  loguj(z, "obraz: dekodér vydává {}x{}, z toho obraz {}x{}{}", w, h, orezW > 0 ? orezW : w, orezH > 0 ? orezH : h,
        orezW > 0 ? "" : " (ořez nehlášen)");
}

void vyberVystup(Zobrazovac* z) {
  for (;;) {
    const int r = avcodec_receive_frame(z->dekoder, z->snimek);
    if (r < 0) return;  // wants more input, or failed: the next frame tries again
    AVFrame* f = z->snimek;
    if (f->format == AV_PIX_FMT_VAAPI) {
      av_frame_unref(z->prenesenyZKarty);
      const int t = av_hwframe_transfer_data(z->prenesenyZKarty, f, 0);
      if (t < 0) {
        av_frame_unref(f);
        zaznamenejZahozeni(z, "z vyrovnávky nejde dostat plocha", kodChyby(t));
        continue;
      }
      av_frame_copy_props(z->prenesenyZKarty, f);
      z->prenesenyZKarty->crop_left = f->crop_left;
      z->prenesenyZKarty->crop_right = f->crop_right;
      z->prenesenyZKarty->crop_top = f->crop_top;
      z->prenesenyZKarty->crop_bottom = f->crop_bottom;
      av_frame_unref(f);
      f = z->prenesenyZKarty;
    }
    zmenaProudu(z, f);
    vykresli(z, f);
    // Kept for repaints (exposure, resize, stretch) until the next picture.
    av_frame_unref(z->posledni);
    av_frame_move_ref(z->posledni, f);
  }
}

}  // namespace

// --- shared helpers ---

Obdelnik cilovyObdelnik(int sw, int sh, int cw, int ch, bool roztahnout) {
  if (sw > 0 && sh > 0 && cw > 0 && ch > 0 && !roztahnout) {
    const std::uint64_t a = static_cast<std::uint64_t>(cw) * static_cast<std::uint64_t>(sh);
    const std::uint64_t b = static_cast<std::uint64_t>(sw) * static_cast<std::uint64_t>(ch);
    if (a < b) {
      const int v = static_cast<int>(a / static_cast<std::uint64_t>(sw));
      return {0, (ch - v) / 2, cw, v};
    }
    const int s = static_cast<int>(static_cast<std::uint64_t>(ch) * static_cast<std::uint64_t>(sw) /
                                   static_cast<std::uint64_t>(sh));
    return {(cw - s) / 2, 0, s, ch};
  }
  return {0, 0, cw, ch};
}

Kodek rozpoznejKodek(const std::uint8_t* d, std::size_t delka) {
  if (!d || delka < 6) return Kodek::zadny;
  for (std::size_t p = 0; p + 6 <= delka; ++p) {
    if (d[p] != 0 || d[p + 1] != 0 || d[p + 2] != 1) continue;
    const std::uint8_t h = d[p + 3];
    if (h & 0x80) continue;
    if ((h & 0x1F) == 7) return Kodek::h264;
    const std::uint8_t dalsi = d[p + 4];
    const bool parametry = (h & 0x7C) == 0x40 || (h & 0x7E) == 0x44;
    if (parametry && !(h & 1) && (dalsi & 0xF8) == 0 && (dalsi & 7) != 0) return Kodek::hevc;
  }
  return Kodek::zadny;
}

bool hlasitZahozeni(std::uint32_t pocet) { return pocet == 1 || (pocet != 0 && pocet % 350 == 0); }
bool hlasitRadu(std::uint32_t pocet) { return pocet == 120 || (pocet != 0 && pocet % 600 == 0); }

void zapis(Zobrazovac* z, std::string_view text) {
  zapisZeZobrazovace(z->id, zaklad::orizniNaHraniciZnaku(text, 1023));
}

void zapisChybu(Zobrazovac* z, std::string_view popis, unsigned long kod) {
  const std::string t = fmt::format("{} (0x{:08X})", popis, kod);
  const std::string_view s = zaklad::orizniNaHraniciZnaku(t, sizeof z->chyba - 1);
  std::memcpy(z->chyba, s.data(), s.size());
  z->chyba[s.size()] = 0;
}

void ohlasNevzniklo(Zobrazovac* z) { zaklad::loguj("✗ okno se vzdálenou plochou nevzniklo: {}", z->chyba); }

Obdelnik obdelnikObrazu(const Zobrazovac* z) {
  const int sw = z->orezSirka > 0 ? z->orezSirka : z->dekSirka;
  const int sh = z->orezVyska > 0 ? z->orezVyska : z->dekVyska;
  return cilovyObdelnik(sw, sh, z->klientSirka, z->klientVyska, z->roztahnout != 0);
}

// --- the object ---

Zobrazovac* zobrazovacNovy(std::uint64_t id) {
  auto* z = new (std::nothrow) Zobrazovac;
  if (z) z->id = id;
  return z;
}

int zobrazovacUvolni(Zobrazovac* z) {
  if (!z) return 1;
  if (z->okno.load() != 0) return 0;
  uvolniDekoder(z);
  if (z->udalostFd >= 0) close(z->udalostFd);
  delete z;
  return 1;
}

void ukazSnimek(Zobrazovac* z, const std::uint8_t* data, std::int32_t delka, int) {
  if (!z || !data || delka < 1) return;
  std::lock_guard l(z->zamek);
  if (!z->pripraveno) {
    ++z->nepripraveno;
    if (hlasitRadu(z->nepripraveno)) {
      loguj(z, "obraz: snímky chodí, ale okno ještě nestojí — {}krát za sebou", z->nepripraveno);
    }
    return;
  }
  z->nepripraveno = 0;
  if (!z->dekoder) {
    const Kodek k = rozpoznejKodek(data, static_cast<std::size_t>(delka));
    if (k == Kodek::zadny) {
      ++z->neznamyFormat;
      if (hlasitRadu(z->neznamyFormat)) {
        std::uint8_t b[8] = {};
        std::memcpy(b, data, std::min<std::size_t>(8, static_cast<std::size_t>(delka)));
        loguj(z,
              "obraz: v {} snímcích za sebou nepoznávám formát — {} B, začátek {:02X} {:02X} {:02X} {:02X} "
              "{:02X} {:02X} {:02X} {:02X}",
              z->neznamyFormat, delka, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
      }
      return;
    }
    z->neznamyFormat = 0;
    if (!nastavDekoder(z, k)) return;
  }
  nakrm(z, data, delka);
  vyberVystup(z);
}

void zobrazovacRoztahni(Zobrazovac* z, int roztahnout) {
  if (!z) return;
  std::lock_guard l(z->zamek);
  z->roztahnout = roztahnout ? 1 : 0;
  loguj(z, "obraz: {}", roztahnout ? "roztahuji přes celé okno" : "vejdu se se zachovaným poměrem");
  if (z->pripraveno && z->posledni && z->posledni->data[0]) vykresli(z, z->posledni);
}

int zobrazovacUmimKodeky() {
  int maska = 0;
  if (avcodec_find_decoder(AV_CODEC_ID_H264)) maska |= 1;
  if (avcodec_find_decoder(AV_CODEC_ID_HEVC)) maska |= 2;
  return maska;
}

namespace {

// The pixel format libswscale writes for a true-colour visual: 32 bits (8 per colour and a pad, or 10
// per colour and 2 of pad for a depth of 30), 24 bits packed, or 16 bits (5-6-5 or 5-5-5), in the
// image's byte order; none for anything else or a format libswscale cannot write.
AVPixelFormat formatVizualu(int bitu, bool lsb, unsigned long r, unsigned long g, unsigned long b) {
  struct druh {
    int bitu;
    unsigned long r, g, b;
    AVPixelFormat lsb, msb;
  };
  static constexpr druh druhy[] = {
      {32, 0xFF0000, 0xFF00, 0xFF, AV_PIX_FMT_BGR0, AV_PIX_FMT_0RGB},
      {32, 0xFF, 0xFF00, 0xFF0000, AV_PIX_FMT_RGB0, AV_PIX_FMT_0BGR},
      {32, 0x3FF00000, 0xFFC00, 0x3FF, AV_PIX_FMT_X2RGB10LE, AV_PIX_FMT_X2RGB10BE},
      {32, 0x3FF, 0xFFC00, 0x3FF00000, AV_PIX_FMT_X2BGR10LE, AV_PIX_FMT_X2BGR10BE},
      {24, 0xFF0000, 0xFF00, 0xFF, AV_PIX_FMT_BGR24, AV_PIX_FMT_RGB24},
      {24, 0xFF, 0xFF00, 0xFF0000, AV_PIX_FMT_RGB24, AV_PIX_FMT_BGR24},
      {16, 0xF800, 0x7E0, 0x1F, AV_PIX_FMT_RGB565LE, AV_PIX_FMT_RGB565BE},
      {16, 0x1F, 0x7E0, 0xF800, AV_PIX_FMT_BGR565LE, AV_PIX_FMT_BGR565BE},
      {16, 0x7C00, 0x3E0, 0x1F, AV_PIX_FMT_RGB555LE, AV_PIX_FMT_RGB555BE},
      {16, 0x1F, 0x3E0, 0x7C00, AV_PIX_FMT_BGR555LE, AV_PIX_FMT_BGR555BE},
  };
  for (const druh& d : druhy) {
    if (d.bitu != bitu || d.r != r || d.g != g || d.b != b) continue;
    const AVPixelFormat f = lsb ? d.lsb : d.msb;
    return sws_isSupportedOutput(f) ? f : AV_PIX_FMT_NONE;
  }
  return AV_PIX_FMT_NONE;
}

}  // namespace

// --- steps called by the window ---

int postavGrafiku(Zobrazovac* z) {
  auto selhani = [&](std::string_view popis, unsigned long kod) {
    zapisChybu(z, popis, kod);
    ohlasNevzniklo(z);
    return 1;
  };
  z->xKresleni = otevriSpojeni(DisplayString(z->displej));
  if (!z->xKresleni) return selhani("grafické zařízení nevzniklo", 0);
  z->kresleni = z->xKresleni->d();
  const int obrazovka = DefaultScreen(z->kresleni);
  z->vizual = DefaultVisual(z->kresleni, obrazovka);
  z->hloubka = DefaultDepth(z->kresleni, obrazovka);
  int bitu = 0;
  int pocet = 0;
  if (XPixmapFormatValues* f = XListPixmapFormats(z->kresleni, &pocet)) {
    for (int i = 0; i < pocet; ++i) {
      if (f[i].depth == z->hloubka) bitu = f[i].bits_per_pixel;
    }
    XFree(f);
  }
  // Pictures are converted straight into the screen's true-colour pixels.
  const AVPixelFormat format = z->vizual->c_class == TrueColor
                                   ? formatVizualu(bitu, ImageByteOrder(z->kresleni) == LSBFirst, z->vizual->red_mask,
                                                   z->vizual->green_mask, z->vizual->blue_mask)
                                   : AV_PIX_FMT_NONE;
  if (format == AV_PIX_FMT_NONE) return selhani("karta neumí převod barev", static_cast<unsigned long>(bitu));
  z->formatPixelu = format;
  z->bajtuNaPixel = bitu / 8;
  {
    x11::ZachytChyb past(z->kresleni);
    z->gc = XCreateGC(z->kresleni, z->okno.load(), 0, nullptr);
    if (int kod = past.kod(); kod != 0) {
      if (z->gc) XFreeGC(z->kresleni, z->gc);
      z->gc = nullptr;
      return selhani("řetěz ploch nevznikl", static_cast<unsigned long>(kod));
    }
  }
  diagnostikaOkna(z, "po postavení grafiky");
  // The hardware decoder's device is probed now rather than at the first picture.
  for (const AVCodecID id : {AV_CODEC_ID_H264, AV_CODEC_ID_HEVC}) {
    const AVCodec* k = avcodec_find_decoder(id);
    if (k && umiVaapi(k)) {
      (void)zarizeniVaapi();
      break;
    }
  }
  std::lock_guard l(z->zamek);
  z->pripraveno = 1;
  pripravZadniPlochu(z);
  return 0;
}

void zmenVelikost(Zobrazovac* z, int sirka, int vyska) {
  std::lock_guard l(z->zamek);
  z->klientSirka = sirka;
  z->klientVyska = vyska;
  // Once pictures flow, the back buffer and the converter follow at the next picture or repaint.
  if (z->pripraveno) pripravZadniPlochu(z);
}

void prekresli(Zobrazovac* z) {
  std::lock_guard l(z->zamek);
  if (z->pripraveno && z->posledni && z->posledni->data[0]) vykresli(z, z->posledni);
}

void strhni(Zobrazovac* z) {
  bool mrtve;
  {
    std::lock_guard l(z->zamek);
    z->pripraveno = 0;
    // Read under the lock every drawing holds: a connection that died under a picture being drawn
    // stays that thread's in Xlib for good, and a call from here would wait for it for ever.
    mrtve = z->xKresleni && z->xKresleni->mrtve();
  }
  uvolniDekoder(z);
  z->dekSirka = z->dekVyska = 0;
  z->orezSirka = z->orezVyska = 0;
  if (z->kresleni) {
    // Should it die meanwhile, the requests go nowhere; our side is freed all the same. A dead
    // one gets none: the GC goes with it.
    uvolniObraz(z, !mrtve);
    if (z->gc && !mrtve) XFreeGC(z->kresleni, z->gc);
  }
  z->xKresleni.reset();
  z->kresleni = nullptr;
  z->gc = nullptr;
  z->hlasenPad = false;
  z->podanoSnimku = 0;
  z->posledniGeometrie = {};
  z->chyba[0] = 0;
}

}  // namespace zobrazovac
