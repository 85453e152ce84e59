# Cross build for 32-bit Windows (PE32, i386) with Debian's mingw-w64.
# The posix-thread variant of the compiler gives the C++ runtime its
# std::thread and std::mutex; the runtime, libgcc and winpthreads are linked
# in statically, so the DLL and the program import only Windows' own DLLs.
# Test programs run under Wine (scripts/wine.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(DORVA_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${DORVA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DORVA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DORVA_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DORVA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Header-only RapidJSON and CLI11 come from the build machine (cmake/cross).
set(RapidJSON_DIR ${CMAKE_CURRENT_LIST_DIR}/cross)
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/cross)

# SSE2 arithmetic, never x87: the 80-bit x87 registers round differently
# and would change amounts and trace lines in their last bit. Windows 7 is
# the oldest Windows whose API the build may use.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -D_WIN32_WINNT=0x0601")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -D_WIN32_WINNT=0x0601")
set(DORVA_MINGW_LINK_FLAGS
    "-static -Wl,--major-os-version=6,--minor-os-version=1,--major-subsystem-version=6,--minor-subsystem-version=1")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${DORVA_MINGW_LINK_FLAGS}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${DORVA_MINGW_LINK_FLAGS}")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine.sh)
