# The file layer's local work: SHA-256 of a whole file and of a resume prefix (beside sha256sum) and
# a listing of 200,000 entries with its "FT" parts (beside `ls -f | wc -l`); bench/soubory.sh runs both.
if(TARGET soubory AND TARGET prenos)
  add_executable(bench_soubory ${CMAKE_CURRENT_LIST_DIR}/soubory_bench.cpp)
  target_link_libraries(bench_soubory PRIVATE soubory prenos fmt::fmt)
endif()
