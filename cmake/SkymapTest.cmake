# skymap_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2)
# ${SKYMAP_COUNTING_NEW} among the sources counts every allocation (tests/support/counting_new.h).
# One GoogleTest binary per tests/ folder; cases are discovered when ctest runs.
set(SKYMAP_COUNTING_NEW ${SKYMAP_SOURCE_DIR}/tests/support/counting_new.cpp)
function(skymap_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main skymap_warnings)
  target_include_directories(${name} PRIVATE ${SKYMAP_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE
    SKYMAP_TEST_ASSETS="${SKYMAP_ASSETS_DIR}"
    SKYMAP_TEST_GENERATED_ASSETS="${SKYMAP_GENERATED_ASSETS_DIR}"
    SKYMAP_TEST_SOURCE_DIR="${SKYMAP_SOURCE_DIR}")
  # A case that hangs fails after a minute instead of holding the whole run.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT 60)
endfunction()
