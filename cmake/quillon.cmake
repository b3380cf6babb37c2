# quillon_add_test(<name> SOURCES <files...> LIBS <targets...>)
# A GoogleTest executable whose cases are listed to CTest when the tests run.
function(quillon_add_test name)
  if(NOT QUILLON_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QUILLON_BINARY_DIR="${CMAKE_BINARY_DIR}"
    QUILLON_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
