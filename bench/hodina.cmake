# A long session between the real roles: memory, descriptors and CPU of each, frames lost, with files
# each way every few minutes (bench/hodina.sh runs it in a network namespace of its own).
if(TARGET vorlanex)
  find_package(X11 REQUIRED)
  add_executable(bench_hodina ${CMAKE_CURRENT_LIST_DIR}/hodina_bench.cpp)
  target_link_libraries(bench_hodina PRIVATE prikazy_prijemce fmt::fmt X11::X11)
endif()
