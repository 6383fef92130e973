# Our data-channel layer beside two headless Chromium peers (bench/webrtc.sh runs it).
if(TARGET webrtc)
  add_executable(bench_webrtc ${CMAKE_CURRENT_LIST_DIR}/webrtc_rychlost.cpp)
  target_link_libraries(bench_webrtc PRIVATE webrtc)
endif()
