# The transmitter role.
target_sources(prikazy PRIVATE vysilac.cpp)
target_link_libraries(prikazy PUBLIC bdeni pripravenost ukazatel vstupy)
if(TARGET prikazy_test)
  target_sources(prikazy_test PRIVATE vysilac_test.cpp)
endif()
