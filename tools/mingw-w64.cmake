# What both Windows toolchains share: the -posix compilers of the triple that
# the including file names (the -win32 ones have no std::thread, which
# GoogleTest needs), everything linked statically, so no DLL has to travel
# with the programs, and the Wine loader that runs the test programs.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${BRAMBLET_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRAMBLET_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BRAMBLET_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BRAMBLET_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Hardened programs: the stack protector (its libssp linked statically, as
# everything else), an address space laid out at random (DYNAMIC_BASE, with
# HIGH_ENTROPY_VA where the including file adds it) and no code run from data
# pages (NX_COMPAT). No time stamp in the headers: the same sources give the
# same bytes.
set(CMAKE_C_FLAGS_INIT "-fstack-protector-strong")
set(CMAKE_CXX_FLAGS_INIT "-fstack-protector-strong")
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "-static -static-libgcc -static-libstdc++ -fstack-protector-strong -Wl,--dynamicbase,--nxcompat,--no-insert-timestamp ${BRAMBLET_MINGW_LINKER_FLAGS}")

# Test programs run under Wine; ctest and test discovery prefix them with the
# loader of the programs' own architecture, so that a machine that cannot
# execute the other one's loader never needs it, through a script that says
# how Wine ended when it fails.
find_program(BRAMBLET_WINE NAMES ${BRAMBLET_WINE_LOADER} HINTS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${BRAMBLET_WINE})
