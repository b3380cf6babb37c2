# quillon_add_test(<name> [THREADED] [ARCH | ARCH_CASES <gtest filter>]
#                  SOURCES <files...> LIBS <targets...> [PROPERTIES <name value>...])
# A GoogleTest executable whose cases are listed to CTest when the tests run;
# PROPERTIES are set on every case (TIMEOUT, ...). THREADED labels its cases
# "threads": the code under test runs threads of its own (or starts programs
# that do), so the ThreadSanitizer run takes them. ARCH labels its cases "arch",
# ARCH_CASES only the cases its filter (gtest's, ':'-separated) names: tests of
# code that differs by architecture (NEON copy, audio packing and compression,
# parsing that is sensitive to alignment, word size or char signedness), which
# the armhf stage runs under emulation.
function(quillon_add_test name)
  if(NOT QUILLON_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "THREADED;ARCH" "ARCH_CASES" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  separate_arguments(test_code_flags UNIX_COMMAND "${QUILLON_TEST_CODE_FLAGS}")
  target_compile_options(${name} PRIVATE ${test_code_flags})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QUILLON_BINARY_DIR="${CMAKE_BINARY_DIR}"
    QUILLON_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # The cases listed in QUILLON_NOT_UNDER_EMULATION and QUILLON_NOT_UNDER_TSAN
  # (testing/README.md says why) are left out of the runs they name.
  set(left_out)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(APPEND left_out ${QUILLON_NOT_UNDER_EMULATION})
  endif()
  if(QUILLON_TSAN)
    list(APPEND left_out ${QUILLON_NOT_UNDER_TSAN})
  endif()
  list(JOIN left_out ":" left_out)
  # One label a case: gtest_discover_tests passes no list as a property. CTest's
  # -L takes a regular expression, so a case labelled "threads+arch" is in both
  # the "threads" and the "arch" runs.
  set(label)
  if(T_THREADED)
    set(label threads)
    set_property(GLOBAL APPEND PROPERTY QUILLON_THREADED_TESTS ${name})
  endif()
  set(arch_label arch)
  if(label)
    set(arch_label ${label}+arch)
  endif()
  if(T_ARCH)
    set(label ${arch_label})
  endif()
  if(T_ARCH OR T_ARCH_CASES)
    set_property(GLOBAL APPEND PROPERTY QUILLON_ARCH_TESTS ${name})
  endif()
  if(T_ARCH_CASES)
    # Listed twice: the cases the filter names with the label, the rest without.
    _quillon_discover(${name} "${T_ARCH_CASES}" "${left_out}" "${arch_label}" "${T_PROPERTIES}")
    set(left_out "${T_ARCH_CASES}:${left_out}")
  endif()
  _quillon_discover(${name} "" "${left_out}" "${label}" "${T_PROPERTIES}")
endfunction()

# Lists the cases of test program <name> that the gtest filter <cases> names
# (all when empty), less those of the filter <left_out>, with the label and
# properties given.
function(_quillon_discover name cases left_out label properties)
  set(filter "${cases}")
  if(left_out)
    string(APPEND filter "-${left_out}")
  endif()
  if(filter)
    set(filter TEST_FILTER "${filter}")
  endif()
  if(label)
    list(APPEND properties LABELS ${label})
  endif()
  if(properties)
    set(properties PROPERTIES ${properties})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${filter} ${properties})
endfunction()

# The emulator's words, blank-separated, that start this tree's programs in a
# cross build's tests; empty when the tests run natively. Tests and the unit
# stand-ins read it as QUILLON_TEST_EMULATOR.
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " QUILLON_TEST_EMULATOR)

# Test cases that cannot run under the emulator of a cross build, with the reason.
set(QUILLON_NOT_UNDER_EMULATION
  # qemu-user runs posix_spawn's child as a plain fork, so a command that
  # cannot be started ends with status 127 instead of failing to spawn.
  Command.RunsWithArgumentsAndReportsHowItEnded
  ShellOutput.ACommandThatCannotStartGivesNothing
  # Counts the waiting thread's context switches, which the emulator's own
  # locking and signal delivery add to (0 to 66 seen for the same run).
  Command.SleepsUntilTheCommandEnds)

# Test cases of the ThreadSanitizer run left out, with the reason: each holds
# the web UI to a window of a second or two of real time, and under
# ThreadSanitizer its requests take several times as long.
set(QUILLON_NOT_UNDER_TSAN
  # A 40 MiB upload takes about a minute alone; beside the other tests its
  # request fails at the connection.
  Uploads.AnUploadLargerThanTheMemoryPartGoesThroughATemporaryFile
  # The outputs' pictures need the decoder and the logic model at their frame
  # rates for up to a minute; under ThreadSanitizer neither keeps up. The
  # model's own tests run here.
  OutputPictures.*)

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
