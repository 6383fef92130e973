# Run after a test program is linked: lists its tests and writes the CTest file that registers them
# in groups of up to VELIKOST tests, each group one run of the program: a larger suite in parts of
# one suite, smaller suites whole, several of them together. Starting and ending a
# sanitizer-instrumented program costs 0.2–1.3 s of processor, more than most tests take.
# Tests named in SAMOSTATNE keep a run of their own and the label "ceka".
#   cmake -D PROGRAM=… -D VYSTUP=… [-D PREDPONA=…] [-D STITKY=a;b] [-D SAMOSTATNE=A.b;C.d]
#         [-D VELIKOST=8] -P skupiny_testu.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT VELIKOST)
  set(VELIKOST 8)
endif()

execute_process(COMMAND "${PROGRAM}" --gtest_list_tests --gtest_also_run_disabled_tests
  OUTPUT_VARIABLE vypis RESULT_VARIABLE vysledek TIMEOUT 60)
if(NOT vysledek EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests skončil s ${vysledek}:\n${vypis}")
endif()

# One test runs for at most the per-test watchdog's time (internal/testy/hlavni.cpp); a group gets
# that for each of its tests.
set(na_test 300)
set(obsah "")
set(vypsano 0)
set(zapsano 0)

macro(pridej jmeno testy stitky)
  list(JOIN ${testy} ":" filtr)
  list(LENGTH ${testy} v_behu)
  math(EXPR lhuta "${na_test} * ${v_behu}")
  math(EXPR zapsano "${zapsano} + ${v_behu}")
  string(APPEND obsah
    "add_test([=[${PREDPONA}${jmeno}]=] [==[${PROGRAM}]==] [==[--gtest_filter=${filtr}]==] --gtest_also_run_disabled_tests)\n"
    "set_tests_properties([=[${PREDPONA}${jmeno}]=] PROPERTIES TIMEOUT ${lhuta} LABELS [==[${stitky}]==])\n")
endmacro()

# Registers the small suites gathered so far as one group, named after them ("A.*+B.c+C.*").
macro(zapis_balik)
  list(LENGTH balik v_baliku)
  if(v_baliku GREATER 0)
    list(JOIN balik_jmena "+" jmeno)
    pridej("${jmeno}" balik "${STITKY}")
  endif()
  set(balik "")
  set(balik_jmena "")
endmacro()

# Registers the suite collected so far: a suite smaller than a group joins the gathered ones ("Sada.*",
# or its test's name when it has one); a larger one is "Sada.*", or "Sada.*1", "Sada.*2", … when it
# has more tests than one group takes.
macro(zapis_sadu)
  list(LENGTH testy_sady pocet)
  if(pocet GREATER 0 AND pocet LESS VELIKOST)
    list(LENGTH balik v_baliku)
    math(EXPR spolu "${v_baliku} + ${pocet}")
    if(spolu GREATER VELIKOST)
      zapis_balik()
    endif()
    list(APPEND balik ${testy_sady})
    if(pocet EQUAL 1)
      list(APPEND balik_jmena "${testy_sady}")
    else()
      list(APPEND balik_jmena "${sada}*")
    endif()
  elseif(pocet GREATER 0)
    math(EXPR skupin "(${pocet} + ${VELIKOST} - 1) / ${VELIKOST}")
    math(EXPR posledni "${skupin} - 1")
    foreach(k RANGE ${posledni})
      math(EXPR od "${k} * ${pocet} / ${skupin}")
      math(EXPR do "(${k} + 1) * ${pocet} / ${skupin}")
      math(EXPR delka "${do} - ${od}")
      list(SUBLIST testy_sady ${od} ${delka} skupina)
      if(delka EQUAL 1)
        set(jmeno "${skupina}")
      elseif(skupin EQUAL 1)
        set(jmeno "${sada}*")
      else()
        math(EXPR cislo "${k} + 1")
        set(jmeno "${sada}*${cislo}")
      endif()
      pridej("${jmeno}" skupina "${STITKY}")
    endforeach()
  endif()
  set(testy_sady "")
endmacro()

set(sada "")
set(testy_sady "")
set(balik "")
set(balik_jmena "")
string(REPLACE "\n" ";" radky "${vypis}")
foreach(radek IN LISTS radky)
  # Comments: "  # GetParam() = …" and "  # TypeParam = …".
  string(REGEX REPLACE " *#.*$" "" radek "${radek}")
  if(radek STREQUAL "")
    continue()
  elseif(radek MATCHES "^ +(.+)$")
    set(test "${sada}${CMAKE_MATCH_1}")
    math(EXPR vypsano "${vypsano} + 1")
    if(test IN_LIST SAMOSTATNE)
      set(sam "${test}")
      set(stitky "${STITKY}")
      list(APPEND stitky ceka)
      pridej("${test}" sam "${stitky}")
    else()
      list(APPEND testy_sady "${test}")
    endif()
  else()
    zapis_sadu()
    set(sada "${radek}")
  endif()
endforeach()
zapis_sadu()
zapis_balik()
if(NOT zapsano EQUAL vypsano)
  message(FATAL_ERROR "${PROGRAM}: ${vypsano} testů, ve skupinách ${zapsano}")
endif()
file(WRITE "${VYSTUP}" "${obsah}")
