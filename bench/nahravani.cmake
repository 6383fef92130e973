# The recording's writer beside dd to the same disk, and the receiver's callbacks while the disk
# stalls; bench/nahravani.sh runs both.
if(TARGET nahravani)
  add_executable(bench_nahravani ${CMAKE_CURRENT_LIST_DIR}/nahravani_bench.cpp)
  target_link_libraries(bench_nahravani PRIVATE nahravani fmt::fmt)
endif()
