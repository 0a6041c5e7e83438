# The graphics library's core (lcdgfx/gfx_*, lcdgfx.h) includes nothing of the
# parts above it (text windows, meters, pictures): each part puts its own
# constant data in the program's data, and the core calls none of them.
#
#   cmake -DSOURCE_DIR=<root> -P lcdgfx_core.cmake
cmake_minimum_required(VERSION 3.22)
file(GLOB core RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/lcdgfx/gfx_*.cpp ${SOURCE_DIR}/lcdgfx/gfx_*.h
     ${SOURCE_DIR}/lcdgfx/lcdgfx.h)
set(bad "")
foreach(f ${core})
  file(STRINGS ${SOURCE_DIR}/${f} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(l ${lines})
    if(l MATCHES "lcdgfx/(ttywin|meters|picture)\\.h")
      list(APPEND bad "${f}: ${l}")
    endif()
  endforeach()
endforeach()
if(NOT core)
  message(FATAL_ERROR "no core files found under ${SOURCE_DIR}/lcdgfx")
endif()
if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "the graphics core includes a part above it:\n  ${text}")
endif()
