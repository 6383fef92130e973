# Capture and encode 1920×1080 at 30 fps beside ffmpeg's x11grab + libx264 (bench/snimac.sh runs it).
if(TARGET snimac)
  find_package(X11 REQUIRED)
  add_executable(bench_snimac ${CMAKE_CURRENT_LIST_DIR}/snimac_bench.cpp)
  target_link_libraries(bench_snimac PRIVATE snimac X11::X11)
endif()
