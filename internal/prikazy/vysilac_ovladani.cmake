# The transmitter's control channel and the helpers around input injection.
target_sources(prikazy PRIVATE vysilac_vstupy.cpp vysilac_ovladani.cpp)
target_link_libraries(prikazy PUBLIC vstupy sluzba schranka pripravenost zvuk)
if(TARGET prikazy_test)
  target_sources(prikazy_test PRIVATE vysilac_vstupy_test.cpp vysilac_ovladani_test.cpp)
endif()
