# A session in a tab of the application beside the console receiver role: start to first picture
# and CPU of one 1080p30 stream, or the start through the machine's service split into phases
# (bench/zalozka.sh runs it in a network namespace of its own).
if(TARGET vorlanex AND TARGET aplikace AND TARGET okno_skorapka)
  find_package(X11 REQUIRED)
  add_executable(bench_zalozka ${CMAKE_CURRENT_LIST_DIR}/zalozka_bench.cpp)
  target_link_libraries(bench_zalozka PRIVATE aplikace okno_skorapka portal testy fmt::fmt X11::X11)
endif()
