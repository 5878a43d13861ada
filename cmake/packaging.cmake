# Installation and packaging of stepavg: a Debian package on Linux, a zip on Windows.
#
# Included at the end of the top-level CMakeLists.txt, after the executable
# target `stepavg` exists.  All destinations are relative, so
# `cmake --install build --prefix DIR` and `DESTDIR=... cmake --install build`
# both work, and so does `cpack` in the build folder.

set(STEPAVG_MAN_PAGE ${PROJECT_SOURCE_DIR}/docs/stepavg.1)
set(STEPAVG_EXAMPLE_FILES ${PROJECT_SOURCE_DIR}/examples/hourly.txt ${PROJECT_SOURCE_DIR}/examples/README.md)

set(CPACK_PACKAGE_NAME stepavg)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the stepavg authors")
set(CPACK_PACKAGE_CONTACT "stepavg authors <stepavg-authors@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "average consecutive rows of time-series text tables in blocks")
set(CPACK_PACKAGE_INSTALL_DIRECTORY stepavg)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/packaging_windows.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/packaging_debian.cmake)
endif()

include(CPack)
