# The background service: host, machine loop and waiting room, technician sessions, session group,
# machine events, and what the service keeps of the installation's services.
set(VORLANEX_ADRESA_SEZNAMENI "https://podpora.vorlanex.invalid/seznameni" CACHE STRING
    "The signalling service the installed service waits at (a deployment setting)")
target_sources(prikazy PRIVATE sluzba.cpp sluzba_stroj.cpp sluzba_relace.cpp sluzba_skupina.cpp
  sluzba_udalosti.cpp sluzba_verze.cpp)
set_source_files_properties(sluzba.cpp PROPERTIES
  COMPILE_DEFINITIONS "VORLANEX_ADRESA_SEZNAMENI=\"${VORLANEX_ADRESA_SEZNAMENI}\"")
target_link_libraries(prikazy PUBLIC adresa bdeni dostupnost probuzeni relace roura sluzba sprava verze zvuk)
if(TARGET prikazy_test)
  target_sources(prikazy_test PRIVATE sluzba_test.cpp sluzba_relace_test.cpp sluzba_konzole_test.cpp)
endif()
if(TARGET prikazy_netns_test)
  target_sources(prikazy_netns_test PRIVATE sluzba_netns_test.cpp)
endif()

# The service with real transmitters and receivers (the program itself, X servers, namespaces).
if(VORLANEX_TESTS)
  add_executable(sluzba_vysilac_test sluzba_vysilac_test.cpp)
  target_link_libraries(sluzba_vysilac_test PRIVATE prikazy testy portal GTest::gtest GTest::gtest_main)
  target_compile_definitions(sluzba_vysilac_test PRIVATE VORLANEX="$<TARGET_FILE:vorlanex>")
  add_dependencies(sluzba_vysilac_test vorlanex)
  gtest_discover_tests(sluzba_vysilac_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "x11;netns")
endif()
