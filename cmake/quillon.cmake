# quillon_add_test(<name> SOURCES <files...> LIBS <targets...> [PROPERTIES <name value>...])
# A GoogleTest executable whose cases are listed to CTest when the tests run;
# PROPERTIES are set on every case (LABELS, TIMEOUT, ...).
function(quillon_add_test name)
  if(NOT QUILLON_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QUILLON_BINARY_DIR="${CMAKE_BINARY_DIR}"
    QUILLON_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set(emulated)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    # The cases listed in QUILLON_NOT_UNDER_EMULATION (docs/host.md says why)
    # are left out.
    list(JOIN QUILLON_NOT_UNDER_EMULATION ":" left_out)
    set(emulated TEST_FILTER "-${left_out}")
  endif()
  set(properties)
  if(T_PROPERTIES)
    set(properties PROPERTIES ${T_PROPERTIES})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${emulated} ${properties})
endfunction()

# Test cases that cannot run under the emulator of a cross build, with the reason.
set(QUILLON_NOT_UNDER_EMULATION
  # qemu-user runs posix_spawn's child as a plain fork, so a command that
  # cannot be started ends with status 127 instead of failing to spawn.
  Command.RunsWithArgumentsAndReportsHowItEnded)

# quillon_link_ndi_program(<target>)
# A program that uses the NDI library also links the Avahi client and D-Bus
# libraries and exports their symbols, so that the NDI library finds them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(AVAHI_CLIENT REQUIRED IMPORTED_TARGET avahi-client)
pkg_check_modules(DBUS REQUIRED IMPORTED_TARGET dbus-1)
function(quillon_link_ndi_program target)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  target_link_options(${target} PRIVATE -Wl,--no-as-needed)
  target_link_libraries(${target} PRIVATE ndi PkgConfig::AVAHI_CLIENT PkgConfig::DBUS)
endfunction()
