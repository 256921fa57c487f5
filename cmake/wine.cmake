# Running the cross-compiled Windows programs under wine: CTest starts every test program through
# the wine-run wrapper, in a prefix of this build dir that the "wine" test fixture makes once per
# test run, with one wineserver kept for all of the run's programs.
find_program(QUILLET_WINE wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH REQUIRED)
set(QUILLET_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                   WORLD_READ WORLD_EXECUTE
  @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

if(QUILLET_BUILD_TESTS)
  enable_testing()
  add_test(NAME wine_start
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/wine-prefix.sh start ${QUILLET_WINEPREFIX})
  add_test(NAME wine_stop
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/wine-prefix.sh stop ${QUILLET_WINEPREFIX})
  set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 120)
  set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)
endif()
