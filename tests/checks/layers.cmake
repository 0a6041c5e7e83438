# The layer check: every #include in the kit's code points within its layer or
# down to one it may use, never up or across the seam.
#
#   above  cmdline/ firmware/ lcdgfx/ wintour/ bgi/ setup/ ramdisk/ ripl/ serial/ pcx/ programs/ examples/
#   seam   platform/platform.h platform/dos.h
#   model  the rest of platform/: common/ machine/ card/ lines/ boards/, seam.cpp, run.h
#   host   platform/host/ and the host tty line end (platform/lines/tty_line.*)
#
# Above the seam: the seam's two headers, the libraries above it, the folder's
# own headers and the standard library, and no header of the host's system,
# nor the C library's output headers (<cstdio>, <iostream>: they print on the host).
# The seam: the standard library only. The model: the seam, itself, and of the
# host only its interfaces to the model (HOST_INTERFACES); within it, common/
# stands alone, machine/ does not know the card or the boards, and no card part
# or line end includes the Machine. The host side: anything but what is above
# the seam. Nobody climbs out of a folder with "../" or reaches into tests/ or
# tools/ (which may include anything themselves).
#
#   cmake -DSOURCE_DIR=<root> -P layers.cmake
cmake_minimum_required(VERSION 3.22)

set(ABOVE_LIBS cmdline firmware lcdgfx wintour bgi setup ramdisk ripl serial pcx)
set(HOST_INTERFACES platform/host/host_clock.h platform/host/host_wait.h platform/host/host_files.h platform/host/drive_root.h
    platform/host/temp_files.h)
# Headers of the host's system (what only platform/host may call), and the C
# library's output (cmake/seam_rules.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/seam_rules.cmake)
set(OS_HEADERS "${SEAM_OS_HEADERS}")

function(layer_of path out)
  if(path MATCHES "^platform/(platform|dos)\\.h$")
    set(l seam)
  elseif(path MATCHES "^platform/host/" OR path MATCHES "^platform/lines/tty_line\\.")
    set(l host)
  elseif(path MATCHES "^platform/")
    set(l model)
  elseif(path MATCHES "^(programs|examples)/")
    set(l above)
  else()
    string(REGEX REPLACE "/.*" "" top "${path}")
    if(top IN_LIST ABOVE_LIBS)
      set(l above)
    else()
      set(l none)
    endif()
  endif()
  set(${out} ${l} PARENT_SCOPE)
endfunction()

# What an include names, from the file that has it: seam, model, host,
# host_interface, above, own (a header beside it or of the same layer by a
# bare name), tests, os (a header of the host's system), std, up ("../").
function(target_of file include system out)
  if(system)
    if(include MATCHES "${OS_HEADERS}")
      set(t os)
    elseif(include MATCHES "${SEAM_OUTPUT_HEADERS}")
      set(t output)
    else()
      set(t std)
    endif()
  elseif(include MATCHES "(^|/)\\.\\./")
    set(t up)
  elseif(include IN_LIST HOST_INTERFACES)
    set(t host_interface)
  elseif(NOT include MATCHES "/")
    set(t own)
  elseif(include MATCHES "^(tests|tools|bench|fuzz)/")
    set(t tests)
  else()
    layer_of("${include}" t)
    if(t STREQUAL "none")
      set(t own)
    endif()
  endif()
  set(${out} ${t} PARENT_SCOPE)
endfunction()

function(refuse file line include rule)
  set_property(GLOBAL APPEND_STRING PROPERTY layer_problems "  ${file}:${line}: #include ${include}: ${rule}\n")
endfunction()

function(check_include file line name system)
  layer_of("${file}" layer)
  target_of("${file}" "${name}" "${system}" t)
  if(system)
    set(include "<${name}>")
  else()
    set(include "\"${name}\"")
  endif()
  if(t STREQUAL "up")
    refuse(${file} ${line} "${include}" "climbs out of its folder; name the header from the source root")
  elseif(t STREQUAL "tests")
    refuse(${file} ${line} "${include}" "the kit's code does not reach into tests, tools, bench or fuzz")
  elseif(layer STREQUAL "above")
    if(t STREQUAL "model")
      refuse(${file} ${line} "${include}" "above the seam: the model is reached only through platform/platform.h and platform/dos.h")
    elseif(t MATCHES "^host")
      refuse(${file} ${line} "${include}" "above the seam: the host side binds the program, the program does not name it")
    elseif(t STREQUAL "os")
      refuse(${file} ${line} "${include}" "above the seam: nothing touches the host; use the seam's DOS services")
    elseif(t STREQUAL "output")
      refuse(${file} ${line} "${include}" "${SEAM_OUTPUT_RULE}")
    endif()
  elseif(layer STREQUAL "seam")
    if(NOT t STREQUAL "std" AND NOT t STREQUAL "seam")
      refuse(${file} ${line} "${include}" "the seam names nothing but itself and the standard library")
    endif()
  elseif(layer STREQUAL "model")
    if(t STREQUAL "above")
      refuse(${file} ${line} "${include}" "the model knows no program and no library above the seam")
    elseif(t STREQUAL "host")
      refuse(${file} ${line} "${include}" "the model reaches the host only through its interfaces in platform/host (host_clock.h, host_files.h, ...)")
    elseif(t STREQUAL "os")
      refuse(${file} ${line} "${include}" "the model calls no host system header itself: wrap the call in platform/host")
    elseif(file MATCHES "^platform/common/" AND name MATCHES "^platform/" AND NOT name MATCHES "^platform/common/")
      refuse(${file} ${line} "${include}" "common/ is data both sides use: it includes nothing else of the platform")
    elseif(file MATCHES "^platform/machine/" AND name MATCHES "^platform/(card|boards)/")
      refuse(${file} ${line} "${include}" "the machine does not know the card or the boards: a board fits the card's parts")
    elseif(file MATCHES "^platform/(card|lines)/" AND name MATCHES "^platform/(machine/machine\\.h|boards/)")
      refuse(${file} ${line} "${include}" "a card part or line end is handed what it works on, not the Machine or the board")
    endif()
  elseif(layer STREQUAL "host")
    if(t STREQUAL "above")
      refuse(${file} ${line} "${include}" "the host side knows no program and no library above the seam")
    endif()
  endif()
endfunction()

set(roots platform programs examples ${ABOVE_LIBS})
set(files "")
foreach(r ${roots})
  if(EXISTS ${SOURCE_DIR}/${r})
    file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${r}/*.h ${SOURCE_DIR}/${r}/*.hpp
         ${SOURCE_DIR}/${r}/*.cpp ${SOURCE_DIR}/${r}/*.c ${SOURCE_DIR}/${r}/*.l ${SOURCE_DIR}/${r}/*.y)
    list(APPEND files ${found})
  endif()
endforeach()
list(SORT files)
list(LENGTH files count)
if(count EQUAL 0)
  message(FATAL_ERROR "no sources found under ${SOURCE_DIR}")
endif()

foreach(f IN LISTS files)
  file(READ ${SOURCE_DIR}/${f} text)
  if(NOT text MATCHES "#[ \t]*include")
    continue()
  endif()
  # One list element a line (with what would upset a CMake list taken out).
  string(REGEX REPLACE "[][;\\\\]" "_" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(n 0)
  foreach(l IN LISTS lines)
    math(EXPR n "${n} + 1")
    if(l MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      if(CMAKE_MATCH_1 STREQUAL "<")
        check_include(${f} ${n} "${CMAKE_MATCH_2}" TRUE)
      else()
        check_include(${f} ${n} "${CMAKE_MATCH_2}" FALSE)
      endif()
    endif()
  endforeach()
endforeach()

get_property(problems GLOBAL PROPERTY layer_problems)
if(problems)
  message(FATAL_ERROR "includes that point up or across the seam:\n${problems}")
endif()
message(STATUS "${count} files: every include within its layer")
