# The technician's peak memory while a download goes into a slow disk and into a fast one, the
# machine's sender in a second process; bench/prijem.sh runs it.
if(TARGET prikazy_soubory)
  add_executable(bench_prijem ${CMAKE_CURRENT_LIST_DIR}/prijem_bench.cpp)
  target_link_libraries(bench_prijem PRIVATE prikazy_soubory fmt::fmt)
endif()
