# A file transfer between the file layer's two ends over a real peer connection, beside the raw
# data channel and iperf3 (bench/prenosy.sh runs them in a network namespace of its own).
if(TARGET prikazy_soubory)
  add_executable(bench_prenos ${CMAKE_CURRENT_LIST_DIR}/prenos_bench.cpp)
  target_link_libraries(bench_prenos PRIVATE prikazy_soubory fmt::fmt)
endif()
# The same between the real roles: the transmitter program and the technician's session.
if(TARGET vorlanex)
  find_package(X11 REQUIRED)
  add_executable(bench_prenos_relace ${CMAKE_CURRENT_LIST_DIR}/prenos_relace_bench.cpp)
  target_link_libraries(bench_prenos_relace PRIVATE prikazy_prijemce fmt::fmt X11::X11)
endif()
