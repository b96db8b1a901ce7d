# Run by cpack on the staged package: adds the copyright notice and the
# changelog that Debian keeps for every package, and gzips the man pages.

# cpack's own message for a missing dpkg-shlibdeps or file is "Problem
# compressing the directory"; say what to install instead.
find_program(shlibdeps dpkg-shlibdeps)
find_program(file_program file)
if(NOT shlibdeps OR NOT file_program)
  message(FATAL_ERROR "The Debian package needs dpkg-shlibdeps and file: apt-get install dpkg-dev file")
endif()
set(usr ${CPACK_TEMPORARY_DIRECTORY}/usr)
set(doc ${usr}/share/doc/${CPACK_PACKAGE_NAME})
file(MAKE_DIRECTORY ${doc})

# The copyright file in Debian's machine-readable format: LICENSE's holders
# and its terms, under the name Debian gives the MIT licence (Expat).
file(STRINGS ${CPACK_BRAMBLET_LICENSE_FILE} holders REGEX "^Copyright \\(c\\) ")
string(REGEX REPLACE "^Copyright \\(c\\) " "" holders "${holders}")
file(READ ${CPACK_BRAMBLET_LICENSE_FILE} licence)
string(FIND "${licence}" "Permission is hereby granted" start)
if(NOT holders OR start LESS 0)
  message(FATAL_ERROR "${CPACK_BRAMBLET_LICENSE_FILE} is not the MIT licence with a copyright line")
endif()
string(SUBSTRING "${licence}" ${start} -1 terms)
string(STRIP "${terms}" terms)
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms "${terms}")
file(WRITE ${doc}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: Bramblet\n"
  "Upstream-Contact: ${CPACK_PACKAGE_CONTACT}\n\n"
  "Files: *\n"
  "Copyright: ${holders}\n"
  "License: Expat\n"
  " ${terms}\n")

execute_process(COMMAND date -R -u -d "${CPACK_BRAMBLET_RELEASE_DATE}" OUTPUT_VARIABLE released
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${doc}/changelog
  "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) stable; urgency=medium\n\n"
  "  * Release ${CPACK_PACKAGE_VERSION}.\n\n"
  " -- ${CPACK_PACKAGE_CONTACT}  ${released}\n")

file(GLOB_RECURSE pages ${usr}/share/man/*.[1-9])
foreach(file IN LISTS pages ITEMS ${doc}/changelog)
  execute_process(COMMAND ${CPACK_BRAMBLET_GZIP} -9n ${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
