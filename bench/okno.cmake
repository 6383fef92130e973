# The window layer without a display: parsing a files-tab listing of 199,999 entries (beside
# `ls -f | wc -l`) and the hover sweep over a full hit table (bench/okno.sh runs both).
if(TARGET okno_zasahy)
  add_executable(bench_okno ${CMAKE_CURRENT_LIST_DIR}/okno_bench.cpp)
  target_link_libraries(bench_okno PRIVATE okno_zasahy fmt::fmt)
endif()
