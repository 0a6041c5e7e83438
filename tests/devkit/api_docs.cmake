# The headers' reference: doxygen makes it from the Doxyfile of the build into WORK with no
# warning (the Doxyfile fails on one), and the comments of the headers reach it.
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
message(STATUS "the headers' reference made with no warning")
