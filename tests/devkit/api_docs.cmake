# The headers' reference: doxygen makes it from the Doxyfile of the build into WORK with no
# warning (the Doxyfile fails on one, an undocumented declaration among them), and the comments
# of the headers reach it.
#   cmake -DDOXYGEN=<doxygen> -DDOXYFILE=<build/docs/Doxyfile> -DWORK=<folder> -P api_docs.cmake
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(READ ${DOXYFILE} config)
file(WRITE ${WORK}/Doxyfile "${config}\nOUTPUT_DIRECTORY = ${WORK}\nWARN_LOGFILE = ${WORK}/warnings.txt\n")
execute_process(COMMAND ${DOXYGEN} ${WORK}/Doxyfile RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(warnings "")
if(EXISTS ${WORK}/warnings.txt)
  file(READ ${WORK}/warnings.txt warnings)
endif()
if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "doxygen ended with ${rc}:\n${out}${err}${warnings}")
endif()
foreach(row
    "html/index.html|Vorn card kit"
    "html/meters_8h.html|inverts the strip"
    "html/structFarHandle.html|A handle of one kind of record on the heap"
    "html/dos_8h.html|printf")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 page)
  list(GET row 1 text)
  if(NOT EXISTS ${WORK}/${page})
    message(FATAL_ERROR "the reference has no ${page}")
  endif()
  file(READ ${WORK}/${page} html)
  string(FIND "${html}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${page} lacks \"${text}\": the headers' comments did not reach it")
  endif()
endforeach()
# The same settings refuse a header with an undocumented function: the reference of the kit
# stays complete only because every declaration has its comment.
file(MAKE_DIRECTORY ${WORK}/undocumented)
file(WRITE ${WORK}/undocumented/probe.h "// A header with one routine commented and one not.\n#pragma once\n\n// Draws nothing.\nvoid Commented();\nvoid LeftBare();\n")
file(WRITE ${WORK}/undocumented/Doxyfile "${config}\nINPUT = ${WORK}/undocumented/probe.h\nOUTPUT_DIRECTORY = ${WORK}/undocumented\nWARN_LOGFILE = ${WORK}/undocumented/warnings.txt\n")
execute_process(COMMAND ${DOXYGEN} ${WORK}/undocumented/Doxyfile RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
file(READ ${WORK}/undocumented/warnings.txt warnings)
if(rc EQUAL 0 OR NOT warnings MATCHES "LeftBare" OR warnings MATCHES "Commented")
  message(FATAL_ERROR "an undocumented function passed the reference's check (exit ${rc}):\n${warnings}")
endif()
message(STATUS "the headers' reference made with no warning")
