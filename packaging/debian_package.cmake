# The Debian package: `cpack -G DEB` in the build folder writes
# bramblet_<version>_<architecture>.deb with everything `cmake --install`
# lays out under /usr, the programs stripped, and the libraries they link
# declared as dependencies by dpkg-shlibdeps.
set(BRAMBLET_MAINTAINER "Bramblet developers <bramblet@example.org>" CACHE STRING
  "Maintainer of the Debian package: name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bramblet)
set(CPACK_PACKAGE_VENDOR Quillon)
set(CPACK_PACKAGE_CONTACT ${BRAMBLET_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${BRAMBLET_SUMMARY})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# bramblet-chip runs flashrom as a separate program.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "flashrom")
if(BRAMBLET_WINDOWS)
  # Loaded at run time, so shlibdeps cannot see them: the platform plugins
  # that give Qt a window, and the font that stands in for the dialogs' Arial.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "flashrom, xdg-utils")  # xdg-utils opens the article's address in a browser
endif()

# The summary is the synopsis line; cpack indents the paragraphs and marks the empty lines.
list(JOIN BRAMBLET_DESCRIPTION "\n\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION)

# What Debian keeps beside every package: the copyright file (from LICENSE)
# and a changelog, both under /usr/share/doc/bramblet; man pages gzipped.
set(CPACK_BRAMBLET_LICENSE_FILE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_BRAMBLET_RELEASE_DATE ${BRAMBLET_RELEASE_DATE})
find_program(CPACK_BRAMBLET_GZIP gzip REQUIRED)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/debian_files.cmake)

include(CPack)
