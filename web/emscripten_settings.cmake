# What every emscripten build of ours sets, right after its project(): C++20,
# an optimised release, warnings (failing with BRAMBLET_WERROR), and C++
# exceptions, which the engine's file errors travel as.
if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "Configure this folder with emcmake (Debian's emscripten)")
endif()
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release)
endif()
set(CMAKE_CXX_FLAGS_RELEASE "-O2")
add_compile_options(-Wall -Wextra -Wpedantic -fexceptions)
add_link_options(-fexceptions)
option(BRAMBLET_WERROR "Fail the build on any warning" OFF)
if(BRAMBLET_WERROR)
  add_compile_options(-Werror)
endif()
