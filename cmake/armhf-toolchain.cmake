# Cross build for the board's architecture: 32-bit ARM (Cortex-A9 with NEON,
# hard-float), with Debian's cross compiler and multiarch armhf libraries.
#   cmake -S . -B build/armhf -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/armhf-toolchain.cmake
# scripts/install-deps-armhf.sh installs what it needs. Host-flavour tests run
# under qemu-user, emulating the board's processor.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
# The board's processor and float ABI, as compile options rather than initial
# flags: a configure that passes its own CMAKE_CXX_FLAGS replaces the initial
# ones, and the build would then target another processor without a word.
# -Wno-psabi: the compiler notes that passing some structures changed in GCC
# 7.1; everything linked here is built by GCC 12, so there is nothing to mix.
add_compile_options(-mcpu=cortex-a9 -mfpu=neon -mfloat-abi=hard -Wno-psabi)

find_program(QUILLON_QEMU_ARM qemu-arm)
if(QUILLON_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLON_QEMU_ARM} -cpu cortex-a9)
endif()

# glog, gflags and ctemplate's armhf development files are unpacked here
# (see scripts/install-deps-armhf.sh); everything else comes from /usr.
set(QUILLON_ARMHF_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/armhf-deps/root" CACHE PATH
    "Unpacked armhf packages that cannot be installed beside their amd64 versions")
set(CMAKE_PREFIX_PATH ${QUILLON_ARMHF_DEPS}/usr)
# Their folder goes into the programs as RPATH, not RUNPATH, so that it serves
# their libraries' own dependencies too (glog needs gflags).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--disable-new-dtags")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,--disable-new-dtags")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-Wl,--disable-new-dtags")
set(ENV{PKG_CONFIG_LIBDIR}
    "${QUILLON_ARMHF_DEPS}/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig")
# Programs the build runs (ffmpeg) are the machine's own.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
