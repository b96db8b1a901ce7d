# Cross-builds the native 32-bit Windows programs with mingw-w64 (the -posix
# compilers: the -win32 ones have no std::thread, which GoogleTest needs).
# Everything is linked statically, so no DLL has to travel with the programs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(BRAMBLET_MINGW_TRIPLE i686-w64-mingw32)

set(CMAKE_C_COMPILER ${BRAMBLET_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRAMBLET_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BRAMBLET_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BRAMBLET_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine; ctest and test discovery prefix them with it.
find_program(BRAMBLET_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${BRAMBLET_WINE})
