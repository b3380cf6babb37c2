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

# quillon_link_avahi(<target>)
# Programs that use the NDI library carry the Avahi client (and D-Bus under it)
# for the library to find in the process, although their own code calls
# neither: linked without --as-needed so the linker keeps them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(AVAHI_CLIENT REQUIRED IMPORTED_TARGET avahi-client)
pkg_check_modules(DBUS REQUIRED IMPORTED_TARGET dbus-1)
set(CMAKE_LINK_LIBRARY_USING_NO_AS_NEEDED
  "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_NO_AS_NEEDED_SUPPORTED TRUE)
function(quillon_link_avahi target)
  target_link_libraries(${target} PRIVATE
    "$<LINK_LIBRARY:NO_AS_NEEDED,PkgConfig::AVAHI_CLIENT,PkgConfig::DBUS>")
endfunction()
