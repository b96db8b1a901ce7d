# Cross-builds the native 64-bit Windows programs with mingw-w64, for 64-bit
# Windows only. Their tests run under Wine's 64-bit loader, which also works
# where 32-bit Linux programs cannot be executed.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(BRAMBLET_MINGW_TRIPLE x86_64-w64-mingw32)
set(BRAMBLET_WINE_LOADER wine64)
# The 64-bit address space is laid out at random in full.
set(BRAMBLET_MINGW_LINKER_FLAGS -Wl,--high-entropy-va)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
