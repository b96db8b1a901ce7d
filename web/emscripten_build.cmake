# bramblet_emscripten_build(NAME SOURCE_DIR <dir> BINARY_DIR <dir> BYPRODUCTS <files>...)
# Builds an emscripten project (configured with emcmake) as a build of its
# own. Under a Makefile generator the sub-build is a recursive $(MAKE) of the
# same generator, so that it takes its jobs from the parent's job server (a
# plain "cmake --build" would get none and build with one job); other
# generators run their own jobs. The sub-build decides what is out of date.
find_program(BRAMBLET_EMCMAKE emcmake REQUIRED)
include(ExternalProject)

function(bramblet_emscripten_build name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SOURCE_DIR;BINARY_DIR" "BYPRODUCTS")
  # Debian's emscripten finds its JavaScript tools (acorn, terser) there.
  set(environment ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(generator -G ${CMAKE_GENERATOR})
    set(build $(MAKE))
  else()
    set(generator)
    set(build ${CMAKE_COMMAND} --build <BINARY_DIR>)
  endif()
  ExternalProject_Add(${name}
    SOURCE_DIR ${arg_SOURCE_DIR}
    BINARY_DIR ${arg_BINARY_DIR}
    CONFIGURE_COMMAND ${environment} ${BRAMBLET_EMCMAKE} ${CMAKE_COMMAND} ${generator} -S <SOURCE_DIR> -B <BINARY_DIR>
                      --log-level=WARNING -DBRAMBLET_WERROR=${BRAMBLET_WERROR}
    BUILD_COMMAND ${environment} ${build}
    INSTALL_COMMAND ""
    BUILD_ALWAYS TRUE
    BUILD_BYPRODUCTS ${arg_BYPRODUCTS}
  )
endfunction()
