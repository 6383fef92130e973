// The application's real main window for a test: its loop on a thread of its own, closed as a user
// closes it and joined at scope end (also after a failed ASSERT).
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "okno/skorapka/spust.hpp"
#include "testy/xvfb.hpp"

class HlavniOknoZkousky {
 public:
  explicit HlavniOknoZkousky(std::string displej)
      : o(std::make_shared<okno::OknoAplikace>("")),
        displej_(std::move(displej)),
        smycka_([this] { o->spust({.displej = displej_}); }) {}
  ~HlavniOknoZkousky() {
    if (o->existuje()) testy::zavriOkno(displej_, o->popisovac());
    smycka_.join();
  }
  HlavniOknoZkousky(const HlavniOknoZkousky&) = delete;
  HlavniOknoZkousky& operator=(const HlavniOknoZkousky&) = delete;

  const std::shared_ptr<okno::OknoAplikace> o;

 private:
  std::string displej_;
  std::thread smycka_;
};
