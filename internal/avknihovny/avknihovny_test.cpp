// Each test runs in a process of its own, so each starts without the libraries.
#include <gtest/gtest.h>

#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "avknihovny/avknihovny.hpp"
#include "testy/cekani.hpp"

namespace {

// RTLD_NOLOAD gives a handle only if the library is already in the process, so asking does not
// load it; the handle still counts as a reference, hence dlclose.
bool vProcesu(const char* knihovna) {
  void* h = dlopen(knihovna, RTLD_LAZY | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}
const char* const Kodeky = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);

}  // namespace

TEST(AvKnihovny, NactouSeAzPrvnimVolanimAVolaniDojdou) {
  EXPECT_FALSE(vProcesu(Kodeky));
  EXPECT_FALSE(avknihovny::Nacteno());

  // The first forwarded call is what loads the libraries, so both checks above must come before
  // it.
  const AVCodec* k = avcodec_find_decoder(AV_CODEC_ID_H264);
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(avknihovny::Nacteno());
  EXPECT_TRUE(vProcesu(Kodeky));
  // A call into each of the three.
  AVCodecContext* c = avcodec_alloc_context3(k);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(avcodec_open2(c, k, nullptr), 0);
  EXPECT_EQ(avcodec_is_open(c), 1);
  avcodec_free_context(&c);
  EXPECT_EQ(c, nullptr);
  EXPECT_NE(sws_isSupportedOutput(AV_PIX_FMT_BGR0), 0);
  AVFrame* f = av_frame_alloc();
  ASSERT_NE(f, nullptr);
  av_frame_free(&f);
}

TEST(AvKnihovny, NaPozadiSeNactouBezVolani) {
  EXPECT_FALSE(vProcesu(Kodeky));
  avknihovny::NactiNaPozadi();
  // Polls Nacteno and calls no library function, since such a call would do the loading itself and
  // hide a failed start.
  EXPECT_TRUE(testy::pockej([] { return avknihovny::Nacteno(); }));
  EXPECT_TRUE(vProcesu(Kodeky));
}
