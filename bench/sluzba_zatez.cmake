# The machine's service under load: technicians in sessions with one machine at once, one of them
# leaving, another user at the service's socket (bench/sluzba_zatez.sh runs it in a network namespace
# of its own).
if(TARGET vorlanex)  # drives the program, so only beside it
  find_package(X11 REQUIRED)
  add_executable(bench_sluzba_zatez ${CMAKE_CURRENT_LIST_DIR}/sluzba_zatez_bench.cpp)
  target_link_libraries(bench_sluzba_zatez PRIVATE portal roura testy fmt::fmt X11::X11)
endif()
