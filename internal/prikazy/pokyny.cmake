# Instruction lines and the rights watch, recording consent, and the transmitter's file rights.
target_sources(prikazy PRIVATE pokyny.cpp hlidka_prav.cpp nahravani.cpp vysilac_soubory.cpp)
target_link_libraries(prikazy PUBLIC ukazatel)
if(TARGET prikazy_test)
  target_sources(prikazy_test PRIVATE pokyny_test.cpp hlidka_prav_test.cpp nahravani_test.cpp
    vysilac_soubory_test.cpp)
  # A transmitter's instruction reader as a child process of the rights-watch tests.
  add_executable(pokyny_dite pokyny_dite.cpp)
  target_link_libraries(pokyny_dite PRIVATE prikazy)
  add_dependencies(prikazy_test pokyny_dite)
  target_link_libraries(prikazy_test PRIVATE relace)
  target_compile_definitions(prikazy_test PRIVATE POKYNY_DITE="$<TARGET_FILE:pokyny_dite>")
endif()
