# A program's folder builds its own sources only: code two programs share is a
# library folder of its own (wintour/ and the like), not a file of one of them
# that the other reaches into.
#
#   cmake -DSOURCE_DIR=<root> -P program_sources.cmake
cmake_minimum_required(VERSION 3.22)
file(GLOB lists RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/programs/*/CMakeLists.txt)
if(NOT lists)
  message(FATAL_ERROR "no programs found under ${SOURCE_DIR}/programs")
endif()
set(bad "")
foreach(f ${lists})
  get_filename_component(dir ${f} DIRECTORY)
  file(STRINGS ${SOURCE_DIR}/${f} lines)
  foreach(l ${lines})
    string(REGEX MATCHALL "programs/[A-Za-z0-9_]+" named "${l}")
    foreach(n ${named})
      if(NOT n STREQUAL dir)
        list(APPEND bad "${f}: ${l}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "a program builds another program's code:\n  ${text}")
endif()
