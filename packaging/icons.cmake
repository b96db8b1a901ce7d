# The icon group that the resource script names and the PNGs of the hicolor
# theme, drawn at build time; for the Linux and the Windows build alike.
if(BRAMBLET_WINDOWS)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  find_program(BRAMBLET_RSVG_CONVERT rsvg-convert REQUIRED)
  set(BRAMBLET_ICON_DIR ${CMAKE_BINARY_DIR}/icons CACHE INTERNAL "")
  set(BRAMBLET_ICON_SVG ${PROJECT_SOURCE_DIR}/app/bramblet.svg CACHE INTERNAL "")
  set(BRAMBLET_DESKTOP_ICON_SIZES 16 24 32 48 64 128 256 CACHE INTERNAL "")
  set(icon_pngs ${BRAMBLET_DESKTOP_ICON_SIZES})
  list(TRANSFORM icon_pngs REPLACE "(.+)" "${BRAMBLET_ICON_DIR}/bramblet-\\1.png")
  add_custom_command(
    OUTPUT ${BRAMBLET_ICON_DIR}/Bramblet.ico ${icon_pngs}
    COMMAND ${CMAKE_COMMAND} -E env RSVG_CONVERT=${BRAMBLET_RSVG_CONVERT}
            ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_icons.py ${BRAMBLET_ICON_SVG} ${BRAMBLET_ICON_DIR}
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/make_icons.py ${BRAMBLET_ICON_SVG}
    COMMENT "Drawing Bramblet.ico and the desktop icons from bramblet.svg"
    VERBATIM)
  add_custom_target(bramblet_icons ALL DEPENDS ${BRAMBLET_ICON_DIR}/Bramblet.ico ${icon_pngs})
endif()
