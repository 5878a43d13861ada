# The Debian package: the program, its man page, the example table, and the copyright file and
# changelog that Debian's policy asks for. Cross builds name their architecture in their
# toolchain file (STEPAVG_DEBIAN_ARCHITECTURE).
#
# `cmake --install` puts the program, the man page, the licence and the example under the
# prefix; the files that only a Debian package has a use for (its changelog, the lintian
# overrides) are in the component `debian`, which a plain install leaves out and the package
# takes in.

include(GNUInstallDirs)

install(TARGETS stepavg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian policy wants man pages and changelogs gzipped.  They are compressed in the
# build folder with the gzip found there (-n: no name or time stamp in the
# result, so it is the same on every build); without gzip the man page is installed
# as it is.
set(STEPAVG_DEBIAN_FILES ${PROJECT_SOURCE_DIR}/packaging/debian)
set(STEPAVG_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/stepavg)
find_program(STEPAVG_GZIP gzip)
mark_as_advanced(STEPAVG_GZIP)
if(STEPAVG_GZIP)
  set(STEPAVG_MAN_DIR ${PROJECT_BINARY_DIR}/man)
  add_custom_command(
    OUTPUT ${STEPAVG_MAN_DIR}/stepavg.1.gz ${STEPAVG_MAN_DIR}/changelog.Debian.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${STEPAVG_MAN_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${STEPAVG_MAN_PAGE} ${STEPAVG_MAN_DIR}/stepavg.1
    COMMAND ${CMAKE_COMMAND} -E copy ${STEPAVG_DEBIAN_FILES}/changelog ${STEPAVG_MAN_DIR}/changelog.Debian
    COMMAND ${STEPAVG_GZIP} -9 -n -f ${STEPAVG_MAN_DIR}/stepavg.1 ${STEPAVG_MAN_DIR}/changelog.Debian
    DEPENDS ${STEPAVG_MAN_PAGE} ${STEPAVG_DEBIAN_FILES}/changelog
    COMMENT "Compressing the man page and the changelog"
    VERBATIM)
  add_custom_target(stepavg_man ALL DEPENDS ${STEPAVG_MAN_DIR}/stepavg.1.gz ${STEPAVG_MAN_DIR}/changelog.Debian.gz)
  install(FILES ${STEPAVG_MAN_DIR}/stepavg.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${STEPAVG_MAN_DIR}/changelog.Debian.gz DESTINATION ${STEPAVG_DOC_DIR}
    COMPONENT debian EXCLUDE_FROM_ALL)
else()
  install(FILES ${STEPAVG_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${STEPAVG_DEBIAN_FILES}/copyright DESTINATION ${STEPAVG_DOC_DIR})
install(FILES ${STEPAVG_DEBIAN_FILES}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
  RENAME stepavg COMPONENT debian EXCLUDE_FROM_ALL)
# The table of the README's worked example, with that example beside it.
install(FILES ${STEPAVG_EXAMPLE_FILES} DESTINATION ${STEPAVG_DOC_DIR}/examples)
# The package is one whole: what a plain install has, and the Debian component.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
  "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")

set(CPACK_PACKAGE_DESCRIPTION
  "stepavg condenses a time series stored as a text table (header rows,
then rows of year, month, day, hour and one value per column) by averaging
consecutive rows in blocks of a fixed size, for example hourly values to
daily means. Missing values (-998 or less) are left out of the means; a
closing row holds the means over all written blocks. The number of header
rows and data columns is found from the input.")
if(NOT CPACK_GENERATOR)
  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_PACKAGE_NAME stepavg)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The package only holds files under the install prefix.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

find_program(STEPAVG_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(STEPAVG_DPKG_SHLIBDEPS)
if(CMAKE_CROSSCOMPILING)
  # dpkg-shlibdeps knows the libraries of the installed architecture only: a cross build
  # names what the program links with, at the versions that dpkg-shlibdeps finds for the amd64
  # build, the libraries of the compressed in-files included.
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${STEPAVG_DEBIAN_ARCHITECTURE})
  get_property(STEPAVG_LIBRARY_DEBIAN_PACKAGES GLOBAL PROPERTY STEPAVG_LIBRARY_DEBIAN_PACKAGES)
  set(STEPAVG_DEBIAN_DEPENDS "libc6 (>= 2.34)" "libgcc-s1 (>= 3.4)" "libstdc++6 (>= 11)"
    ${STEPAVG_LIBRARY_DEBIAN_PACKAGES})
  list(SORT STEPAVG_DEBIAN_DEPENDS)
  list(JOIN STEPAVG_DEBIAN_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
elseif(STEPAVG_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()
