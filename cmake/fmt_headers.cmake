# The shortest digits of the CSV and TSV numbers come from {fmt}'s Dragonbox, taken header-only
# (FMT_HEADER_ONLY): no library to link, so every build, the cross builds included, needs only
# the headers, which are the same on every processor (Debian: libfmt-dev).
#
# stepavg_use_fmt_headers(SOURCE) gives SOURCE the headers' folder. A cross build looks under
# CMAKE_FIND_ROOT_PATH first, then takes this machine's headers: it copies their fmt/ folder
# into the build folder and names that, since this machine's include folder as a whole would
# shadow the target's own system headers.
find_path(STEPAVG_FMT_INCLUDE_DIR fmt/format.h)
if(NOT STEPAVG_FMT_INCLUDE_DIR AND CMAKE_CROSSCOMPILING)
  find_path(STEPAVG_FMT_HOST_INCLUDE_DIR fmt/format.h NO_CMAKE_FIND_ROOT_PATH)
  if(STEPAVG_FMT_HOST_INCLUDE_DIR)
    set(stepavg_fmt_copy ${CMAKE_BINARY_DIR}/fmt-headers)
    file(COPY ${STEPAVG_FMT_HOST_INCLUDE_DIR}/fmt DESTINATION ${stepavg_fmt_copy})
    set(STEPAVG_FMT_INCLUDE_DIR ${stepavg_fmt_copy} CACHE PATH "The folder that holds fmt/format.h" FORCE)
  endif()
endif()
if(NOT STEPAVG_FMT_INCLUDE_DIR)
  message(FATAL_ERROR "{fmt}'s headers (fmt/format.h) not found: install libfmt-dev, or name their folder "
                      "with -DSTEPAVG_FMT_INCLUDE_DIR=")
endif()
message(STATUS "fmt headers: ${STEPAVG_FMT_INCLUDE_DIR}")

function(stepavg_use_fmt_headers source)
  set_property(SOURCE ${source} APPEND PROPERTY COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
  # Dragonbox takes each power of ten from a table of them whole (10 KB) rather than making it
  # from a compressed table with further multiplications: the same powers, so the same digits,
  # in less time a number.
  set_property(SOURCE ${source} APPEND PROPERTY COMPILE_DEFINITIONS FMT_USE_FULL_CACHE_DRAGONBOX=1)
  # A folder that the compiler searches anyway is not named again: named with -isystem, it
  # would come before the C++ library's own headers and break their #include_next.
  if(STEPAVG_FMT_INCLUDE_DIR IN_LIST CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    return()
  endif()
  # As a system folder: the warnings of the project's flags are for the project's own code.
  set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS -isystem ${STEPAVG_FMT_INCLUDE_DIR})
endfunction()
