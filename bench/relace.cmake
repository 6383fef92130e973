# A whole session between the two roles: change-to-presentation time, CPU and memory of both
# (bench/relace.sh runs it in a network namespace of its own).
if(TARGET vorlanex)  # drives the program, so only beside it
  find_package(X11 REQUIRED)
  add_executable(bench_relace ${CMAKE_CURRENT_LIST_DIR}/relace_bench.cpp)
  target_link_libraries(bench_relace PRIVATE fmt::fmt X11::X11)
endif()
