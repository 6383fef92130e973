#include "snimac/kodovac.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "snimac/prevod.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace snimac {

namespace {

// Codes for failures that have no library code of their own.
constexpr std::uint32_t KodNeuspech = 0x80004005;
constexpr std::uint32_t KodPamet = 0x8007000E;
constexpr std::uint32_t KodArgument = 0x80070057;
constexpr std::uint32_t KodZadnyKodek = 0xC00D5212;

constexpr int Kvalita = 78;
constexpr int VlakenPrevodu = 4;
constexpr int MaxKvantizer = 32;
constexpr int MinKvantizer = 16;
// Under a frame-size limit the rate control may go as coarse as the codecs allow: a frame too
// detailed for the limit at 32 then comes coarser (the next ones refine it) instead of not at all.
constexpr int MaxKvantizerSeStropem = 51;
// Rate-control modes in the order they are tried: 3 quality-based, 2 unconstrained
// VBR, 4 low-delay VBR, 1 peak-constrained VBR, 0 constant bit rate.
constexpr std::array<int, 5> PoradiRezimu{3, 2, 4, 1, 0};

zaklad::Chyba selhaniKodem(std::string_view text, std::uint32_t kod) {
  return zaklad::Chyba(fmt::format("{} (0x{:08X})", text, kod));
}
std::uint32_t kodAv(int chyba) { return static_cast<std::uint32_t>(chyba); }

struct Fakta {
  std::mutex m;
  FaktaObrazu obraz;
  int rozestup = -1;
  int gop = -1;
  FaktaStroje stroj;
  FaktaRegulace regulace;
};
// Never destroyed: the capture thread may still write while the process exits.
Fakta& fakta() {
  static Fakta* f = new Fakta;
  return *f;
}

std::atomic<bool> jenH264{false};
std::atomic<std::size_t> stropSnimku{0};

struct Kandidat {
  const char* jmeno;
  bool hevc;
  bool hardware;
};
constexpr std::array<Kandidat, 4> Kandidati{{
    {"hevc_vaapi", true, true},
    {"libx265", true, false},
    {"h264_vaapi", false, true},
    {"libx264", false, false},
}};

// The first VA-API render node that opens; its driver's name describes the adapter.
struct ZarizeniVaapi {
  AVBufferRef* zarizeni = nullptr;
  std::string popis;
  bool zkouseno = false;
  ~ZarizeniVaapi() { av_buffer_unref(&zarizeni); }
  AVBufferRef* ziskej() {
    if (zkouseno) return zarizeni;
    zkouseno = true;
    for (int n = 128; n < 136; ++n) {
      std::string cesta = fmt::format("/dev/dri/renderD{}", n);
      std::error_code ec;
      if (!std::filesystem::exists(cesta, ec)) continue;
      if (av_hwdevice_ctx_create(&zarizeni, AV_HWDEVICE_TYPE_VAAPI, cesta.c_str(), nullptr, 0) == 0) {
        auto ovladac = std::filesystem::read_symlink(fmt::format("/sys/class/drm/renderD{}/device/driver", n), ec);
        popis = ec ? cesta : ovladac.filename().string();
        return zarizeni;
      }
      zarizeni = nullptr;
    }
    return nullptr;
  }
};

void utisKnihovnu() {
  static std::once_flag jednou;
  // The libraries' informational lines would only clutter the transmitter's log.
  std::call_once(jednou, [] {
    if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
  });
}

}  // namespace

class Kodovac {
 public:
  ~Kodovac() {
    for (AVFrame*& f : kruh) av_frame_free(&f);
    av_buffer_unref(&predchozi);
    av_buffer_pool_uninit(&plochy);
    av_packet_free(&paket);
    av_frame_free(&vstup);
    avcodec_free_context(&kontext);
    sws_freeContext(prevod);
  }

  AVCodecContext* kontext = nullptr;
  SwsContext* prevod = nullptr;  // only when the width changes; else prevedNa420
  std::vector<std::uint8_t> pomocneRadky;
  // A slot holds its picture from its conversion until the encoder has taken it (the software
  // encoders and the upload to the card copy it); the pictures come from one pool, so a ring of 8
  // keeps one or two 1080p pictures resident, not eight.
  std::array<AVFrame*, VelikostKruhu> kruh{};
  AVBufferPool* plochy = nullptr;
  // The planes of the last conversion by prevedNa420, held for the next one: once the encoder has
  // let them go, a picture that changed in a few rows needs only those converted.
  AVBufferRef* predchozi = nullptr;
  std::array<int, 4> radkyKruhu{};
  AVPixelFormat formatKruhu = AV_PIX_FMT_NV12;
  int poziceKruhu = 0;
  AVPacket* paket = nullptr;
  AVFrame* vstup = nullptr;
  int sirkaObrazu = 0, vyskaObrazu = 0;
  int sirka = 0, vyska = 0;
  int fps = 0;
  bool hardware = false;
  bool klicovy = false;
  std::string kodek;
};

void UvolneniKodovace::operator()(Kodovac* k) const {
  if (!k) return;
  if (k->kontext && avcodec_is_open(k->kontext)) {
    // End of stream: drain what the encoder still holds and throw it away.
    if (avcodec_send_frame(k->kontext, nullptr) == 0 && k->paket) {
      for (int i = 0; i < 1000; ++i) {
        if (avcodec_receive_packet(k->kontext, k->paket) != 0) break;
        av_packet_unref(k->paket);
      }
    }
  }
  delete k;
}

int rozmerKodovani(int obraz, int chtena) {
  int r = (chtena >= 1 && chtena < obraz) ? chtena : obraz;
  r &= ~1;
  if (r >= 32) r -= r % 32;
  return r;
}

namespace {

// Reads the rate-control mode back from what the opened encoder holds.
int rezimZKontextu(AVCodecContext* c) {
  double crf = -1;
  if (av_opt_get_double(c->priv_data, "crf", 0, &crf) >= 0 && crf >= 0) return 3;
  std::int64_t rc = 0;
  if (av_opt_get_int(c->priv_data, "rc_mode", 0, &rc) >= 0) {
    switch (rc) {
      case 5: return 3;  // QVBR
      case 6: return 2;  // AVBR
      case 3: return c->rc_buffer_size > 0 && c->rc_buffer_size < c->rc_max_rate / 2 ? 4 : 1;
      case 2: return 0;  // CBR
      default: break;
    }
  }
  if (c->rc_max_rate <= 0) return 2;
  if (c->rc_max_rate == c->bit_rate) return 0;
  if (c->rc_buffer_size < c->rc_max_rate / 2) return 4;
  return 1;
}

std::int64_t jako32(std::int64_t v) { return v >= 0 && v <= UINT32_MAX ? v : -1; }

struct Nastaveni {
  int sirka, vyska, fps, kbitu;
};

// Keeps every frame within the frame-size limit: the rate control's buffer (the most one frame
// may take) at 7/8 of it, since the rate control plans a frame's size rather than measures it.
// Without a peak rate (unconstrained VBR) there is no buffer to bound.
void drzStropSnimku(AVCodecContext* c) {
  const std::size_t strop = stropSnimku.load();
  if (strop == 0 || c->rc_buffer_size <= 0) return;
  const std::int64_t bitu = static_cast<std::int64_t>(std::min<std::size_t>(strop, INT_MAX / 8)) * 7;
  c->rc_buffer_size = static_cast<int>(std::min<std::int64_t>(c->rc_buffer_size, bitu));
  c->qmax = MaxKvantizerSeStropem;
}

// x264's slice threads: about one per megapixel. Its own choice, one per core, wakes every core for
// every frame: on a busy machine that cost a third more CPU per frame and brought no frame out
// sooner; a megapixel takes one thread a few milliseconds.
int vlakenKodovani(int sirka, int vyska) {
  const auto jader = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return std::clamp(static_cast<int>(std::int64_t{sirka} * vyska / 1'000'000), 1, jader);
}

// One encoder context for a candidate and a rate-control mode (-1: none chosen).
AVCodecContext* novyKontext(const AVCodec* kodek, const Kandidat& k, const Nastaveni& n, int rezim,
                            AVBufferRef* ramceHw) {
  AVCodecContext* c = avcodec_alloc_context3(kodek);
  if (!c) return nullptr;
  c->width = n.sirka;
  c->height = n.vyska;
  c->time_base = AVRational{1, n.fps};
  c->framerate = AVRational{n.fps, 1};
  c->sample_aspect_ratio = AVRational{1, 1};
  c->gop_size = RozestupKlicovych;
  c->max_b_frames = 0;
  c->qmin = MinKvantizer;
  c->qmax = MaxKvantizer;
  const std::int64_t prumer = std::int64_t{n.kbitu} * 1000;
  const std::int64_t spicka = std::int64_t{n.kbitu} * 1500;
  c->bit_rate = prumer;
  c->rc_max_rate = spicka;
  c->rc_buffer_size = static_cast<int>(std::min<std::int64_t>(spicka / 2, INT_MAX));
  if (k.hardware) {
    c->pix_fmt = AV_PIX_FMT_VAAPI;
    c->hw_frames_ctx = av_buffer_ref(ramceHw);
    av_opt_set_int(c->priv_data, "async_depth", 1, 0);
    // VA-API modes: 2 CBR, 3 VBR, 5 QVBR, 6 AVBR.
    int rc = 0;
    switch (rezim) {
      case 3:
        rc = 5;
        av_opt_set_int(c, "global_quality", 51 * (100 - Kvalita) / 100, 0);
        break;
      case 2: rc = 6; break;
      case 4:
        rc = 3;
        c->rc_buffer_size = static_cast<int>(spicka / n.fps);
        break;
      case 1: rc = 3; break;
      case 0:
        rc = 2;
        c->rc_max_rate = prumer;
        break;
      default: break;
    }
    if (rc) av_opt_set_int(c->priv_data, "rc_mode", rc, 0);
    drzStropSnimku(c);
    return c;
  }
  c->pix_fmt = k.hevc ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NV12;
  if (!k.hevc) c->thread_count = vlakenKodovani(n.sirka, n.vyska);
  av_opt_set(c->priv_data, "preset", "ultrafast", 0);
  av_opt_set(c->priv_data, "tune", "zerolatency", 0);
  av_opt_set_int(c->priv_data, "forced-idr", 1, 0);
  std::string parametry = fmt::format("scenecut=0:keyint={}", RozestupKlicovych);
  switch (rezim) {
    case 3: {
      // Quality 0..100 onto the quantiser scale 51..0; the peak rate caps it.
      double crf = 51.0 * (100 - Kvalita) / 100.0;
      av_opt_set_double(c->priv_data, "crf", crf, 0);
      break;
    }
    case 2:
      c->rc_max_rate = 0;
      c->rc_buffer_size = 0;
      break;
    case 4: c->rc_buffer_size = static_cast<int>(spicka / n.fps); break;
    case 1: break;
    case 0:
      c->rc_max_rate = prumer;
      c->rc_buffer_size = static_cast<int>(std::min<std::int64_t>(prumer / 2, INT_MAX));
      if (!k.hevc) av_opt_set_int(c->priv_data, "nal-hrd", 2, 0);
      break;
    default: break;
  }
  drzStropSnimku(c);
  if (k.hevc) {
    parametry += fmt::format(":log-level=error:bframes=0:qpmin={}:qpmax={}", c->qmin, c->qmax);
    if (c->rc_max_rate > 0) {
      parametry += fmt::format(":vbv-maxrate={}:vbv-bufsize={}", c->rc_max_rate / 1000, c->rc_buffer_size / 1000);
    }
    av_opt_set(c->priv_data, "x265-params", parametry.c_str(), 0);
  } else {
    av_opt_set(c->priv_data, "x264-params", parametry.c_str(), 0);
  }
  return c;
}

// What the choice of the encoder found out, for the facts.
struct vyberKoderu {
  const Kandidat* kandidat = nullptr;
  int prijaty = -1;  // the rate-control mode the encoder took
  std::uint32_t vysledekZapisu = 0;
  bool lzeVolit = false;
  std::string adapter;
};

// The first candidate that opens (with `jenHardware` only hardware ones), each with the rate-control
// modes it offers in order, then without one; a hardware candidate with its frame pool on the
// VA-API device.
zaklad::Vysledek<vyberKoderu> vyberKoder(Kodovac& k, const Nastaveni& n, bool jenHardware) {
  ZarizeniVaapi vaapi;
  AVBufferRef* ramceHw = nullptr;
  struct Uklid {
    AVBufferRef** r;
    ~Uklid() { av_buffer_unref(r); }
  } uklidRamcu{&ramceHw};

  const bool jenH = jenH264.load();
  int posledni = 0;
  bool nejakyKandidat = false;
  vyberKoderu v;

  for (const Kandidat& kand : Kandidati) {
    if ((jenH && kand.hevc) || (jenHardware && !kand.hardware)) continue;
    const AVCodec* kodek = avcodec_find_encoder_by_name(kand.jmeno);
    if (!kodek) continue;
    if (kand.hardware) {
      AVBufferRef* zar = vaapi.ziskej();
      if (!zar) continue;
      av_buffer_unref(&ramceHw);
      ramceHw = av_hwframe_ctx_alloc(zar);
      if (!ramceHw) {
        posledni = AVERROR(ENOMEM);
        continue;
      }
      auto* r = reinterpret_cast<AVHWFramesContext*>(ramceHw->data);
      r->format = AV_PIX_FMT_VAAPI;
      r->sw_format = AV_PIX_FMT_NV12;
      r->width = n.sirka;
      r->height = n.vyska;
      r->initial_pool_size = VelikostKruhu + 4;
      if (int e = av_hwframe_ctx_init(ramceHw); e < 0) {
        posledni = e;
        continue;
      }
    }
    nejakyKandidat = true;
    {
      AVCodecContext* zkus = avcodec_alloc_context3(kodek);
      v.lzeVolit = zkus && (av_opt_find(zkus->priv_data, "crf", nullptr, 0, 0) ||
                            av_opt_find(zkus->priv_data, "rc_mode", nullptr, 0, 0));
      avcodec_free_context(&zkus);
    }
    std::vector<int> rezimy;
    if (v.lzeVolit) rezimy.assign(PoradiRezimu.begin(), PoradiRezimu.end());
    rezimy.push_back(-1);
    for (int rezim : rezimy) {
      AVCodecContext* c = novyKontext(kodek, kand, n, rezim, ramceHw);
      if (!c) {
        posledni = AVERROR(ENOMEM);
        break;
      }
      int e = avcodec_open2(c, kodek, nullptr);
      if (rezim >= 0) v.vysledekZapisu = kodAv(e);
      if (e == 0) {
        k.kontext = c;
        v.prijaty = rezim;
        break;
      }
      posledni = e;
      avcodec_free_context(&c);
    }
    if (k.kontext) {
      v.kandidat = &kand;
      if (kand.hardware) v.adapter = vaapi.popis;
      break;
    }
  }
  if (!v.kandidat) {
    return zaklad::selhani(selhaniKodem("žádný kodér se nenašel, ani softwarový",
                                        nejakyKandidat || posledni ? kodAv(posledni) : KodZadnyKodek));
  }
  return v;
}

// The ring the conversions write and the encoder reads.
zaklad::Vysledek<void> vytvorKruh(Kodovac& k) {
  k.formatKruhu = k.hardware ? AV_PIX_FMT_NV12 : k.kontext->pix_fmt;
  for (AVFrame*& f : k.kruh) {
    f = av_frame_alloc();
    if (!f) return zaklad::selhani(selhaniKodem("nedostatek paměti", KodPamet));
  }
  // Rows 64-byte aligned, as av_frame_get_buffer lays them out.
  int e = av_image_fill_linesizes(k.radkyKruhu.data(), k.formatKruhu, (k.sirka + 63) & ~63);
  std::array<std::ptrdiff_t, 4> radky{};
  for (std::size_t i = 0; i < radky.size(); ++i) radky[i] = k.radkyKruhu[i];
  std::array<std::size_t, 4> velikosti{};
  if (e >= 0) e = av_image_fill_plane_sizes(velikosti.data(), k.formatKruhu, k.vyska, radky.data());
  if (e < 0) return zaklad::selhani(selhaniKodem("plochu NV12 nelze vytvořit", kodAv(e)));
  std::size_t celkem = 0;
  for (std::size_t v : velikosti) celkem += v;
  k.plochy = av_buffer_pool_init(celkem, av_buffer_alloc);
  if (!k.plochy) return zaklad::selhani(selhaniKodem("plochu NV12 nelze vytvořit", KodPamet));
  return {};
}

// A picture coded at its own width goes through prevedNa420. Otherwise the scaler runs in slices
// on a few threads: one 1080p picture takes several milliseconds on one core, a good part of a
// frame's time.
zaklad::Vysledek<void> vytvorPrevod(Kodovac& k) {
  if ((k.formatKruhu == AV_PIX_FMT_NV12 || k.formatKruhu == AV_PIX_FMT_YUV420P) &&
      umiPrevodNa420(k.sirkaObrazu, k.vyskaObrazu, k.sirka, k.vyska)) {
    return {};
  }
  k.prevod = sws_alloc_context();
  if (k.prevod) {
    av_opt_set_int(k.prevod, "srcw", k.sirkaObrazu, 0);
    av_opt_set_int(k.prevod, "srch", k.vyskaObrazu, 0);
    av_opt_set_int(k.prevod, "src_format", AV_PIX_FMT_BGR0, 0);
    av_opt_set_int(k.prevod, "dstw", k.sirka, 0);
    av_opt_set_int(k.prevod, "dsth", k.vyska, 0);
    av_opt_set_int(k.prevod, "dst_format", k.formatKruhu, 0);
    av_opt_set_int(k.prevod, "sws_flags", SWS_BILINEAR, 0);
    av_opt_set_int(k.prevod, "threads", VlakenPrevodu, 0);
    if (sws_init_context(k.prevod, nullptr, nullptr) < 0) {
      sws_freeContext(k.prevod);
      k.prevod = nullptr;
    }
  }
  if (!k.prevod) return zaklad::selhani(selhaniKodem("převodník barev nevznikl", KodNeuspech));
  return {};
}

std::string jmenoKodeku(const Kodovac& k) { return k.kodek + (k.hardware ? "" : " (softwarově)"); }

void zapisFakta(const Kodovac& k, const vyberKoderu& v) {
  AVCodecContext* c = k.kontext;
  Fakta& f = fakta();
  std::lock_guard l(f.m);
  f.stroj.Kodek = jmenoKodeku(k);
  f.stroj.Adapter = v.adapter.substr(0, 127);
  f.obraz = {c->width, c->height, c->framerate.den ? c->framerate.num / c->framerate.den : -1};
  f.rozestup = RozestupKlicovych;
  f.gop = c->gop_size;
  f.regulace.LzeVolitRezim = v.lzeVolit;
  f.regulace.PrijatyRezim = v.prijaty;
  f.regulace.RezimZpet = rezimZKontextu(c);
  f.regulace.VysledekZapisu = v.vysledekZapisu;
  f.regulace.Prumer = jako32(c->bit_rate);
  f.regulace.Spicka = jako32(c->rc_max_rate);
  f.regulace.MaxKvantizer = c->qmax;
  f.regulace.MinKvantizer = c->qmin;
}

// `zapsat`: the new encoder's facts become the reported ones.
zaklad::Vysledek<KodovacPtr> vytvor(int sirkaObrazu, int vyskaObrazu, int chtenaSirka, int chtenaVyska, int fps,
                                    int kbitu, bool zapsat, bool jenHardware = false) {
  utisKnihovnu();
  KodovacPtr k(new (std::nothrow) Kodovac);
  if (!k) return zaklad::selhani(selhaniKodem("nedostatek paměti", KodPamet));
  if (sirkaObrazu < 2 || vyskaObrazu < 2) {
    return zaklad::selhani(selhaniKodem("převodník barev nelze vyjmenovat", KodArgument));
  }
  if (fps < 1) fps = 60;
  if (kbitu < 1) kbitu = 4000;
  k->sirkaObrazu = sirkaObrazu;
  k->vyskaObrazu = vyskaObrazu;
  k->sirka = rozmerKodovani(sirkaObrazu, chtenaSirka);
  k->vyska = rozmerKodovani(vyskaObrazu, chtenaVyska);
  k->fps = fps;
  k->paket = av_packet_alloc();
  k->vstup = av_frame_alloc();
  if (!k->paket || !k->vstup) return zaklad::selhani(selhaniKodem("nedostatek paměti", KodPamet));

  auto vyber = vyberKoder(*k, {k->sirka, k->vyska, fps, kbitu}, jenHardware);
  if (!vyber) return zaklad::selhani(vyber.error());
  k->hardware = vyber->kandidat->hardware;
  k->kodek = vyber->kandidat->hevc ? "HEVC" : "H.264";
  if (auto r = vytvorKruh(*k); !r) return zaklad::selhani(r.error());
  if (auto r = vytvorPrevod(*k); !r) return zaklad::selhani(r.error());
  if (zapsat) zapisFakta(*k, *vyber);
  return k;
}

}  // namespace

zaklad::Vysledek<KodovacPtr> vytvorKodovac(int sirkaObrazu, int vyskaObrazu, int chtenaSirka, int chtenaVyska, int fps,
                                           int kbitu) {
  return vytvor(sirkaObrazu, vyskaObrazu, chtenaSirka, chtenaVyska, fps, kbitu, true);
}

void uvolniKodovac(KodovacPtr& k) { k.reset(); }

zaklad::Vysledek<std::string> kodekZkusebnihoKodovace(bool jenHardware) {
  auto k = vytvor(64, 64, 64, 64, 30, 1000, false, jenHardware);
  if (!k) return zaklad::selhani(k.error());
  return jmenoKodeku(**k);
}

zaklad::Vysledek<int> prevedDoNV12(Kodovac& k, const ObrazBgra& obraz, ZmeneneRadky zmena) {
  if (!obraz.data || obraz.sirka != k.sirkaObrazu || obraz.vyska != k.vyskaObrazu) {
    return zaklad::selhani(selhaniKodem("převod barev selhal", KodArgument));
  }
  const int slot = k.poziceKruhu;
  // The new picture replaces any still waiting; the encoder keeps its own reference to what it
  // took, so a picture is never written under it.
  for (AVFrame* jiny : k.kruh) av_frame_unref(jiny);
  AVFrame* f = k.kruh[static_cast<std::size_t>(slot)];
  // Ours alone again (the encoder copied them): the last planes differ only in the changed rows.
  const bool castecne = !k.prevod && !zmena.vse() && k.predchozi && av_buffer_is_writable(k.predchozi);
  if (castecne) {
    f->buf[0] = std::exchange(k.predchozi, nullptr);
  } else {
    av_buffer_unref(&k.predchozi);
    f->buf[0] = av_buffer_pool_get(k.plochy);
  }
  if (!f->buf[0]) return zaklad::selhani(selhaniKodem("výstupní pohled nevznikl", KodPamet));
  f->format = k.formatKruhu;
  f->width = k.sirka;
  f->height = k.vyska;
  for (std::size_t i = 0; i < k.radkyKruhu.size(); ++i) f->linesize[i] = k.radkyKruhu[i];
  if (int e = av_image_fill_pointers(f->data, k.formatKruhu, k.vyska, f->buf[0]->data, f->linesize); e < 0) {
    av_frame_unref(f);
    return zaklad::selhani(selhaniKodem("výstupní pohled nevznikl", kodAv(e)));
  }
  k.poziceKruhu = (slot + 1) % VelikostKruhu;
  if (!k.prevod) {
    const bool nv12 = k.formatKruhu == AV_PIX_FMT_NV12;
    prevedNa420(obraz,
                {f->data[0], f->linesize[0], f->data[1], nv12 ? nullptr : f->data[2], f->linesize[1], k.sirka, k.vyska},
                k.pomocneRadky, castecne ? zmena : ZmeneneRadky{});
    k.predchozi = av_buffer_ref(f->buf[0]);  // none (no memory): the next picture is converted whole
    return slot;
  }
  // The picture wrapped without a copy: the buffer only borrows the caller's pixels.
  AVFrame* vstup = k.vstup;
  av_frame_unref(vstup);
  vstup->format = AV_PIX_FMT_BGR0;
  vstup->width = obraz.sirka;
  vstup->height = obraz.vyska;
  vstup->linesize[0] = obraz.radek;
  vstup->data[0] = const_cast<std::uint8_t*>(obraz.data);
  vstup->buf[0] = av_buffer_create(
      vstup->data[0], static_cast<std::size_t>(obraz.radek) * obraz.vyska, [](void*, std::uint8_t*) {}, nullptr,
      AV_BUFFER_FLAG_READONLY);
  if (!vstup->buf[0]) return zaklad::selhani(selhaniKodem("vstupní pohled nevznikl", KodPamet));
  int e = sws_scale_frame(k.prevod, f, vstup);
  av_frame_unref(vstup);
  if (e < 0) return zaklad::selhani(selhaniKodem("převod barev selhal", kodAv(e)));
  return slot;
}

bool zadejKlicovy(Kodovac& k) {
  k.klicovy = true;
  return true;
}

zaklad::Vysledek<bool> predejSnimek(Kodovac& k, int slot, std::int64_t cislo) {
  if (slot < 0 || slot >= VelikostKruhu) { return zaklad::selhani(selhaniKodem("kodér nepřijal snímek", KodArgument)); }
  AVFrame* f = k.kruh[static_cast<std::size_t>(slot)];
  if (!f->buf[0]) return zaklad::selhani(selhaniKodem("kodér nepřijal snímek", KodArgument));
  f->pts = cislo;
  f->pict_type = k.klicovy ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  AVFrame* vstup = f;
  AVFrame* hw = nullptr;
  if (k.hardware) {
    hw = av_frame_alloc();
    int e = hw ? av_hwframe_get_buffer(k.kontext->hw_frames_ctx, hw, 0) : AVERROR(ENOMEM);
    if (e == 0) e = av_hwframe_transfer_data(hw, f, 0);
    if (e == 0) e = av_frame_copy_props(hw, f);
    if (e < 0) {
      av_frame_free(&hw);
      return zaklad::selhani(selhaniKodem("plochu nelze předat kodéru", kodAv(e)));
    }
    vstup = hw;
  }
  int e = avcodec_send_frame(k.kontext, vstup);
  av_frame_free(&hw);
  f->pict_type = AV_PICTURE_TYPE_NONE;
  if (e == AVERROR(EAGAIN)) return false;
  if (e < 0) return zaklad::selhani(selhaniKodem("kodér nepřijal snímek", kodAv(e)));
  av_frame_unref(f);
  k.klicovy = false;
  return true;
}

zaklad::Vysledek<bool> vyzvedniSnimek(Kodovac& k, const Doruceni& dorucit) {
  int e = avcodec_receive_packet(k.kontext, k.paket);
  if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return false;
  if (e < 0) return zaklad::selhani(selhaniKodem("hotový snímek nelze vyzvednout", kodAv(e)));
  const bool klicovy = (k.paket->flags & AV_PKT_FLAG_KEY) != 0;
  if (dorucit) dorucit(zaklad::Pohled(k.paket->data, static_cast<std::size_t>(k.paket->size)), klicovy);
  av_packet_unref(k.paket);
  return true;
}

void kodovacJenH264(bool jen) { jenH264.store(jen); }
void kodovacStropSnimku(std::size_t bajtu) { stropSnimku.store(bajtu); }
bool kodovacJenH264() { return jenH264.load(); }

FaktaObrazu kodovacZjistenyObraz() {
  std::lock_guard l(fakta().m);
  return fakta().obraz;
}
int kodovacZjistenyRozestup() {
  std::lock_guard l(fakta().m);
  return fakta().rozestup;
}
int kodovacZjistenyGop() {
  std::lock_guard l(fakta().m);
  return fakta().gop;
}
FaktaStroje kodovacZjistenyStroj() {
  std::lock_guard l(fakta().m);
  return fakta().stroj;
}
FaktaRegulace kodovacDiagnostikaRegulace() {
  std::lock_guard l(fakta().m);
  return fakta().regulace;
}

}  // namespace snimac
