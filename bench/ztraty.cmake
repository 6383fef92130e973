# A whole session under random packet loss: frames per second, lost, damaged and the longest gap
# (bench/ztraty.sh runs it in a network namespace of its own).
if(TARGET vorlanex)  # drives the program, so only beside it
  find_package(X11 REQUIRED)
  add_executable(bench_ztraty ${CMAKE_CURRENT_LIST_DIR}/ztraty_bench.cpp)
  target_link_libraries(bench_ztraty PRIVATE prikazy_prijemce fmt::fmt X11::X11)
endif()
