# Cross-builds the native 32-bit Windows programs with mingw-w64: the release,
# which runs on every Windows, 32-bit and 64-bit.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(BRAMBLET_MINGW_TRIPLE i686-w64-mingw32)
set(BRAMBLET_WINE_LOADER wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
