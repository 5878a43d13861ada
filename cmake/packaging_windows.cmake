# The Windows zip: stepavg.exe with the README, the licence and the man page as HTML, all in
# one folder, the example table with its worked example in `examples`, and the licences of the
# libraries linked in, in `licenses`. The HTML page is made with mandoc when it is found.

install(TARGETS stepavg RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
install(FILES ${STEPAVG_EXAMPLE_FILES} DESTINATION examples)

# The licences of the libraries linked into stepavg.exe, which ask to go with the program, in
# `licenses`: each where it lies beside the library's headers, in share/licenses/<name>/ of
# their prefix (as .ci/build_windows_libraries.sh leaves them).
foreach(library ZLIB ZSTD LZMA BZIP2)
  string(TOLOWER ${library} name)
  set(licence ${STEPAVG_${library}_INCLUDE_DIR}/../share/licenses/${name}/LICENSE)
  if(STEPAVG_${library}_INCLUDE_DIR AND STEPAVG_${library}_LIBRARY AND EXISTS ${licence})
    install(FILES ${licence} DESTINATION licenses RENAME ${name}.txt)
  endif()
endforeach()

find_program(STEPAVG_MANDOC mandoc)
mark_as_advanced(STEPAVG_MANDOC)
if(STEPAVG_MANDOC)
  set(STEPAVG_MAN_HTML ${PROJECT_BINARY_DIR}/stepavg.html)
  add_custom_command(
    OUTPUT ${STEPAVG_MAN_HTML}
    COMMAND ${STEPAVG_MANDOC} -Thtml ${STEPAVG_MAN_PAGE} > ${STEPAVG_MAN_HTML}
    DEPENDS ${STEPAVG_MAN_PAGE}
    COMMENT "Making the man page's HTML"
    VERBATIM)
  add_custom_target(stepavg_man_html ALL DEPENDS ${STEPAVG_MAN_HTML})
  install(FILES ${STEPAVG_MAN_HTML} DESTINATION .)
endif()

if(NOT CPACK_GENERATOR)
  set(CPACK_GENERATOR ZIP)
endif()
set(CPACK_PACKAGE_FILE_NAME stepavg-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
