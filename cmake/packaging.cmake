# Installation and Debian packaging of stepavg.
#
# Included at the end of the top-level CMakeLists.txt, after the executable
# target `stepavg` exists.  All destinations are relative, so
# `cmake --install build --prefix DIR` and `DESTDIR=... cmake --install build`
# both work, and so does `cpack -G DEB` in the build folder.

include(GNUInstallDirs)

install(TARGETS stepavg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian policy wants man pages gzipped.  The page is compressed in the
# build folder with the gzip found there (-n: no name or time stamp in the
# result, so it is the same on every build); without gzip it is installed
# as it is.
set(STEPAVG_MAN_PAGE ${PROJECT_SOURCE_DIR}/docs/stepavg.1)
find_program(STEPAVG_GZIP gzip)
mark_as_advanced(STEPAVG_GZIP)
if(STEPAVG_GZIP)
  set(STEPAVG_MAN_DIR ${PROJECT_BINARY_DIR}/man)
  add_custom_command(
    OUTPUT ${STEPAVG_MAN_DIR}/stepavg.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${STEPAVG_MAN_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${STEPAVG_MAN_PAGE} ${STEPAVG_MAN_DIR}/stepavg.1
    COMMAND ${STEPAVG_GZIP} -9 -n -f ${STEPAVG_MAN_DIR}/stepavg.1
    DEPENDS ${STEPAVG_MAN_PAGE}
    COMMENT "Compressing the man page"
    VERBATIM)
  add_custom_target(stepavg_man ALL DEPENDS ${STEPAVG_MAN_DIR}/stepavg.1.gz)
  install(FILES ${STEPAVG_MAN_DIR}/stepavg.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${STEPAVG_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# --- CPack: Debian package ---------------------------------------------------

set(CPACK_PACKAGE_NAME stepavg)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "stepavg developers")
set(CPACK_PACKAGE_CONTACT "stepavg developers <stepavg@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "average consecutive rows of time-series text tables in blocks")
set(CPACK_PACKAGE_DESCRIPTION
  "stepavg condenses a time series stored as a text table (header rows,
then rows of year, month, day, hour and one value per column) by averaging
consecutive rows in blocks of a fixed size, for example hourly values to
daily means. Missing values (-998 or less) are left out of the means; a
closing row holds the means over all written blocks. The number of header
rows and data columns is found from the input.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY stepavg)
set(CPACK_STRIP_FILES ON)
if(NOT CPACK_GENERATOR)
  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_PACKAGE_NAME stepavg)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "stepavg developers <stepavg@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package only holds files under the install prefix.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

find_program(STEPAVG_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(STEPAVG_DPKG_SHLIBDEPS)
if(STEPAVG_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()

include(CPack)
