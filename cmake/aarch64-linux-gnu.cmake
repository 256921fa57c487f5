# Cross-compiling for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu. The arm64 headers and
# libraries come from Debian's multi-arch packages (/usr/include/aarch64-linux-gnu,
# /usr/lib/aarch64-linux-gnu) and, for those that cannot be installed beside the machine's own,
# from the prefix that scripts/linux-arm64-deps builds (QUILLET_CROSS_DEPS). Programs run under
# qemu-user, with the arm64 C library of the multi-arch packages.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QUILLET_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${QUILLET_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QUILLET_CROSS_TRIPLE}-g++)
set(CMAKE_AR ${QUILLET_CROSS_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QUILLET_CROSS_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${QUILLET_CROSS_TRIPLE}-strip CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${QUILLET_CROSS_TRIPLE}-objdump CACHE FILEPATH "")
set(CMAKE_LIBRARY_ARCHITECTURE ${QUILLET_CROSS_TRIPLE})

# Only the arm64 directories of the multi-arch layout: never a library of the build machine.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${QUILLET_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

find_program(QUILLET_QEMU_AARCH64 qemu-aarch64)
if(QUILLET_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLET_QEMU_AARCH64})
endif()
