# Decode, convert and present 1920×1080 H.264 at 30 fps beside ffmpeg's decode-only run.
if(TARGET zobrazovac)
  add_executable(bench_zobrazovac ${CMAKE_CURRENT_LIST_DIR}/zobrazovac_bench.cpp)
  target_link_libraries(bench_zobrazovac PRIVATE zobrazovac testy)
endif()
