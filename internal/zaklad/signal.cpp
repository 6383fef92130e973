/*
 * Built on stop sources: the waits use a predicate that stays false, so a stop request or the
 * time-out ends them, not a stray wake-up.
 */
#include "zaklad/signal.hpp"

#include <vector>

namespace zaklad {

// Keeps the callbacks that forward other signals into this one alive as long as it lives.
struct Signal::Propojeni {
  std::vector<std::unique_ptr<std::stop_callback<std::function<void()>>>> zpetna;
};

Signal::Signal() : propojeni_(std::make_shared<Propojeni>()) {}

bool Signal::zavri() { return zdroj_.request_stop(); }

bool Signal::pockej(Trvani kolik) const {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock l(m);
  cv.wait_for(l, zdroj_.get_token(), kolik, [] { return false; });
  return zdroj_.stop_requested();
}

void Signal::pockej() const {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock l(m);
  cv.wait(l, zdroj_.get_token(), [] { return false; });
}

// The callbacks hold the stop source, not s, which would then own itself through propojeni_. If a
// or b is already closed, the callback runs at registration and s comes back closed. Tokens taken
// from s follow a and b only while some copy of s lives.
Signal Signal::nebo(const Signal& a, const Signal& b) {
  Signal s;
  auto zdroj = s.zdroj_;
  for (const Signal* x : {&a, &b}) {
    s.propojeni_->zpetna.push_back(std::make_unique<std::stop_callback<std::function<void()>>>(
        x->zdroj_.get_token(), std::function<void()>([zdroj]() mutable { zdroj.request_stop(); })));
  }
  return s;
}

}  // namespace zaklad
