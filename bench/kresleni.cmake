# Paint time of a full 1920×1080 console frame through the frame entry, into an image and into an
# X pixmap, and a hover sweep (bench/kresleni.sh starts its own Xvfb).
if(TARGET okno_obrazovky)
  pkg_check_modules(BENCH_KRESLENI_SYS REQUIRED IMPORTED_TARGET cairo-xlib x11)
  add_executable(bench_kresleni ${CMAKE_CURRENT_LIST_DIR}/kresleni_bench.cpp)
  target_link_libraries(bench_kresleni PRIVATE okno_obrazovky fmt::fmt PkgConfig::BENCH_KRESLENI_SYS)
endif()
