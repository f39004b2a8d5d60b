# Cross-building for 64-bit ARM (Debian's arm64) on an x86-64 Debian machine:
#   cmake --preset arm64
# Debian's cross compiler and, through multiarch, the arm64 builds of the
# libraries (Qt, GoogleTest) installed beside the native ones; the code
# generators (moc, uic) are the native ones. Programs built for the target,
# tests among them, run under user-mode emulation (qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The arm64 dynamic loader and libraries live where multiarch puts them
# (/lib/ld-linux-aarch64.so.1, /usr/lib/aarch64-linux-gnu), so the emulator
# needs no prefix of its own.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)

# Qt's code generators and their CMake packages come from the build machine.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# The package's architecture as Debian names it.
set(PARTICLESIMS_DEBIAN_ARCHITECTURE arm64)

# GCC notes every pair of floating-point values passed by value that code
# built by GCC before 10.1 would pass differently; everything here is built
# by one compiler, so the notes only bury real warnings.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
