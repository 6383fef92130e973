/*
 * Loads three FFmpeg libraries at run time and stands in for them: functions defined here under
 * the libraries' own names pass each call on to the address found there. One macro list yields the
 * indexes, the names to look up and the size of the address table, so one index fits all of them.
 * The first forwarded call, or Nacti, fills the table under a once flag and then sets an atomic
 * flag, which later calls check before they read an address. A library or function that cannot be
 * found aborts the process.
 */
#include "avknihovny/avknihovny.hpp"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// The file names of the versions whose headers the program was built with.
const char* const Knihovny[] = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
};
// Indexes into Knihovny and into the handles nacti opens, so the order must follow that array:
// swscale is 1 and picks the second name.
enum { avutil, swscale, avcodec };

// Every function of theirs that the program calls, with its library.
#define AV_FUNKCE(X)                                                                                              \
  X(avutil, av_buffer_alloc) X(avutil, av_buffer_create) X(avutil, av_buffer_pool_get)                            \
  X(avutil, av_buffer_pool_init) X(avutil, av_buffer_pool_uninit) X(avutil, av_buffer_ref)                        \
  X(avutil, av_buffer_unref) X(avutil, av_frame_alloc) X(avutil, av_frame_copy_props) X(avutil, av_frame_free)    \
  X(avutil, av_frame_move_ref) X(avutil, av_frame_unref) X(avutil, av_freep) X(avutil, av_hwdevice_ctx_create)    \
  X(avutil, av_hwframe_ctx_alloc) X(avutil, av_hwframe_ctx_init) X(avutil, av_hwframe_get_buffer)                 \
  X(avutil, av_hwframe_transfer_data) X(avutil, av_image_fill_linesizes) X(avutil, av_image_fill_plane_sizes)     \
  X(avutil, av_image_fill_pointers) X(avutil, av_log_get_level) X(avutil, av_log_set_level) X(avutil, av_malloc)  \
  X(avutil, av_opt_find) X(avutil, av_opt_get_double) X(avutil, av_opt_get_int) X(avutil, av_opt_set)            \
  X(avutil, av_opt_set_double) X(avutil, av_opt_set_int) X(avutil, av_pix_fmt_desc_get)                          \
  X(avcodec, av_packet_alloc) X(avcodec, av_packet_free) X(avcodec, av_packet_unref)                              \
  X(avcodec, avcodec_alloc_context3) X(avcodec, avcodec_find_decoder) X(avcodec, avcodec_find_encoder_by_name)    \
  X(avcodec, avcodec_free_context) X(avcodec, avcodec_get_hw_config) X(avcodec, avcodec_is_open)                 \
  X(avcodec, avcodec_open2) X(avcodec, avcodec_receive_frame) X(avcodec, avcodec_receive_packet)                 \
  X(avcodec, avcodec_send_frame) X(avcodec, avcodec_send_packet) X(swscale, sws_alloc_context)                   \
  X(swscale, sws_freeContext) X(swscale, sws_getCachedContext) X(swscale, sws_getCoefficients)                   \
  X(swscale, sws_init_context) X(swscale, sws_isSupportedOutput) X(swscale, sws_scale) X(swscale, sws_scale_frame) \
  X(swscale, sws_setColorspaceDetails)

#define AV_CISLO(knihovna, jmeno) c_##jmeno,
// Each entry becomes a constant with the prefix c_, which keeps it apart from the function itself:
// c_av_buffer_alloc is 0, c_av_buffer_create 1. PocetFunkci comes after the last and so equals
// their number. A forwarder for a function not in the list does not compile, having no constant.
enum Cislo { AV_FUNKCE(AV_CISLO) PocetFunkci };

struct Funkce {
  int knihovna;
  const char* jmeno;
};
#define AV_ZAZNAM(knihovna, jmeno) {knihovna, #jmeno},
// Runs in the order of Cislo, being built from the same list: the entry for av_malloc holds 0, the
// handle to search, and the name to look for.
constexpr Funkce Seznam[] = {AV_FUNKCE(AV_ZAZNAM)};

// Written only by nacti, inside call_once. Plain pointers are enough because readers come here
// after nacteno reads true or call_once returns, and both make the writes visible.
void* adresy[PocetFunkci] = {};
std::once_flag jednou;
std::atomic<bool> nacteno{false};

[[noreturn]] void nelze(const char* co, const char* proc) {
  std::fprintf(stderr, "vorlanex: %s se nenačetla: %s\n", co, proc ? proc : "?");
  std::abort();
}

void nacti() {
  void* h[std::size(Knihovny)] = {};
  for (std::size_t i = 0; i < std::size(Knihovny); ++i) {
    // RTLD_NOW resolves the library's functions here, so a missing dependency stops the loading
    // and not a later call. The handles are never closed, which keeps the addresses valid until
    // the process ends.
    h[i] = dlopen(Knihovny[i], RTLD_NOW | RTLD_LOCAL);
    if (!h[i]) nelze(Knihovny[i], dlerror());
  }
  for (int i = 0; i < PocetFunkci; ++i) {
    // Looking through the library's own handle matters: this program defines functions of the same
    // names, and a search of the global scope could return a forwarder that then calls itself.
    adresy[i] = dlsym(h[Seznam[i].knihovna], Seznam[i].jmeno);
    if (!adresy[i]) nelze(Seznam[i].jmeno, dlerror());
  }
  // Last, and with release order: a thread that sees true must also see the whole table, or it
  // could call through a null address.
  nacteno.store(true, std::memory_order_release);
}

// Gives the address for index c, cast to the type F. Once loaded, this costs one atomic read;
// before that, the first caller loads and callers arriving meanwhile wait in call_once until the
// table is full.
template <class F>
F adresa(Cislo c) {
  if (!nacteno.load(std::memory_order_acquire)) std::call_once(jednou, nacti);
  return reinterpret_cast<F>(adresy[c]);
}

}  // namespace

namespace avknihovny {

// Shares jednou with adresa, so loading in the background and a first call at the same moment
// still load once, the later one waiting.
void Nacti() { std::call_once(jednou, nacti); }

void NactiNaPozadi() {
  if (Nacteno()) return;
  std::thread(Nacti).detach();
}

bool Nacteno() { return nacteno.load(std::memory_order_acquire); }

}  // namespace avknihovny

// The forwarding functions, with the headers' own declarations.
#define F(jmeno) adresa<decltype(&::jmeno)>(c_##jmeno)

extern "C" {

// Bears the library's name with C linkage, so the program's calls link to it. F takes the pointer
// type from the header's declaration and the index from the list: av_buffer_alloc(64) reads
// adresy[0] and calls it with 64.
AVBufferRef* av_buffer_alloc(size_t size) { return F(av_buffer_alloc)(size); }
AVBufferRef* av_buffer_create(uint8_t* data, size_t size, void (*uvolni)(void*, uint8_t*), void* opaque,
                              int flags) {
  return F(av_buffer_create)(data, size, uvolni, opaque, flags);
}
AVBufferRef* av_buffer_pool_get(AVBufferPool* pool) { return F(av_buffer_pool_get)(pool); }
AVBufferPool* av_buffer_pool_init(size_t size, AVBufferRef* (*alloc)(size_t)) {
  return F(av_buffer_pool_init)(size, alloc);
}
void av_buffer_pool_uninit(AVBufferPool** pool) { F(av_buffer_pool_uninit)(pool); }
AVBufferRef* av_buffer_ref(const AVBufferRef* buf) { return F(av_buffer_ref)(buf); }
void av_buffer_unref(AVBufferRef** buf) { F(av_buffer_unref)(buf); }
AVFrame* av_frame_alloc(void) { return F(av_frame_alloc)(); }
int av_frame_copy_props(AVFrame* dst, const AVFrame* src) { return F(av_frame_copy_props)(dst, src); }
void av_frame_free(AVFrame** frame) { F(av_frame_free)(frame); }
void av_frame_move_ref(AVFrame* dst, AVFrame* src) { F(av_frame_move_ref)(dst, src); }
void av_frame_unref(AVFrame* frame) { F(av_frame_unref)(frame); }
// Takes the address of the caller's pointer, not the pointer itself; void* lets either compile.
void av_freep(void* ptr) { F(av_freep)(ptr); }
int av_hwdevice_ctx_create(AVBufferRef** device_ctx, enum AVHWDeviceType type, const char* device,
                           AVDictionary* opts, int flags) {
  return F(av_hwdevice_ctx_create)(device_ctx, type, device, opts, flags);
}
AVBufferRef* av_hwframe_ctx_alloc(AVBufferRef* device_ctx) { return F(av_hwframe_ctx_alloc)(device_ctx); }
int av_hwframe_ctx_init(AVBufferRef* ref) { return F(av_hwframe_ctx_init)(ref); }
int av_hwframe_get_buffer(AVBufferRef* hwframe_ctx, AVFrame* frame, int flags) {
  return F(av_hwframe_get_buffer)(hwframe_ctx, frame, flags);
}
int av_hwframe_transfer_data(AVFrame* dst, const AVFrame* src, int flags) {
  return F(av_hwframe_transfer_data)(dst, src, flags);
}
int av_image_fill_linesizes(int linesizes[4], enum AVPixelFormat pix_fmt, int width) {
  return F(av_image_fill_linesizes)(linesizes, pix_fmt, width);
}
int av_image_fill_plane_sizes(size_t size[4], enum AVPixelFormat pix_fmt, int height, const ptrdiff_t linesizes[4]) {
  return F(av_image_fill_plane_sizes)(size, pix_fmt, height, linesizes);
}
int av_image_fill_pointers(uint8_t* data[4], enum AVPixelFormat pix_fmt, int height, uint8_t* ptr,
                           const int linesizes[4]) {
  return F(av_image_fill_pointers)(data, pix_fmt, height, ptr, linesizes);
}
// Even this loads the libraries if nothing has yet, so reading or setting the log level early
// gives up the late loading.
int av_log_get_level(void) { return F(av_log_get_level)(); }
void av_log_set_level(int level) { F(av_log_set_level)(level); }
void* av_malloc(size_t size) { return F(av_malloc)(size); }
const AVOption* av_opt_find(void* obj, const char* name, const char* unit, int opt_flags, int search_flags) {
  return F(av_opt_find)(obj, name, unit, opt_flags, search_flags);
}
int av_opt_get_double(void* obj, const char* name, int search_flags, double* out_val) {
  return F(av_opt_get_double)(obj, name, search_flags, out_val);
}
int av_opt_get_int(void* obj, const char* name, int search_flags, int64_t* out_val) {
  return F(av_opt_get_int)(obj, name, search_flags, out_val);
}
int av_opt_set(void* obj, const char* name, const char* val, int search_flags) {
  return F(av_opt_set)(obj, name, val, search_flags);
}
int av_opt_set_double(void* obj, const char* name, double val, int search_flags) {
  return F(av_opt_set_double)(obj, name, val, search_flags);
}
int av_opt_set_int(void* obj, const char* name, int64_t val, int search_flags) {
  return F(av_opt_set_int)(obj, name, val, search_flags);
}
const AVPixFmtDescriptor* av_pix_fmt_desc_get(enum AVPixelFormat pix_fmt) { return F(av_pix_fmt_desc_get)(pix_fmt); }

AVPacket* av_packet_alloc(void) { return F(av_packet_alloc)(); }
void av_packet_free(AVPacket** pkt) { F(av_packet_free)(pkt); }
void av_packet_unref(AVPacket* pkt) { F(av_packet_unref)(pkt); }
AVCodecContext* avcodec_alloc_context3(const AVCodec* codec) { return F(avcodec_alloc_context3)(codec); }
const AVCodec* avcodec_find_decoder(enum AVCodecID id) { return F(avcodec_find_decoder)(id); }
const AVCodec* avcodec_find_encoder_by_name(const char* name) { return F(avcodec_find_encoder_by_name)(name); }
void avcodec_free_context(AVCodecContext** avctx) { F(avcodec_free_context)(avctx); }
const AVCodecHWConfig* avcodec_get_hw_config(const AVCodec* codec, int index) {
  return F(avcodec_get_hw_config)(codec, index);
}
int avcodec_is_open(AVCodecContext* s) { return F(avcodec_is_open)(s); }
int avcodec_open2(AVCodecContext* avctx, const AVCodec* codec, AVDictionary** options) {
  return F(avcodec_open2)(avctx, codec, options);
}
int avcodec_receive_frame(AVCodecContext* avctx, AVFrame* frame) { return F(avcodec_receive_frame)(avctx, frame); }
// AVERROR(EAGAIN) and AVERROR_EOF come back unchanged; they tell the caller to send more input or
// that the stream has ended.
int avcodec_receive_packet(AVCodecContext* avctx, AVPacket* avpkt) { return F(avcodec_receive_packet)(avctx, avpkt); }
int avcodec_send_frame(AVCodecContext* avctx, const AVFrame* frame) { return F(avcodec_send_frame)(avctx, frame); }
int avcodec_send_packet(AVCodecContext* avctx, const AVPacket* avpkt) { return F(avcodec_send_packet)(avctx, avpkt); }

SwsContext* sws_alloc_context(void) { return F(sws_alloc_context)(); }
void sws_freeContext(SwsContext* c) { F(sws_freeContext)(c); }
// May free c and return another context, so the caller must go on with the returned pointer only.
SwsContext* sws_getCachedContext(SwsContext* c, int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH,
                                 enum AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter, SwsFilter* dstFilter,
                                 const double* param) {
  return F(sws_getCachedContext)(c, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param);
}
// Points into the library's own table, which the caller must not free.
const int* sws_getCoefficients(int colorspace) { return F(sws_getCoefficients)(colorspace); }
int sws_init_context(SwsContext* c, SwsFilter* srcFilter, SwsFilter* dstFilter) {
  return F(sws_init_context)(c, srcFilter, dstFilter);
}
int sws_isSupportedOutput(enum AVPixelFormat pix_fmt) { return F(sws_isSupportedOutput)(pix_fmt); }
int sws_scale(SwsContext* c, const uint8_t* const srcSlice[], const int srcStride[], int srcSliceY, int srcSliceH,
              uint8_t* const dst[], const int dstStride[]) {
  return F(sws_scale)(c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride);
}
int sws_scale_frame(SwsContext* c, AVFrame* dst, const AVFrame* src) { return F(sws_scale_frame)(c, dst, src); }
int sws_setColorspaceDetails(SwsContext* c, const int inv_table[4], int srcRange, const int table[4], int dstRange,
                             int brightness, int contrast, int saturation) {
  return F(sws_setColorspaceDetails)(c, inv_table, srcRange, table, dstRange, brightness, contrast, saturation);
}

}  // extern "C"

#undef F
