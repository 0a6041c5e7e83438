# The handles of the graphics library's records cannot be mixed: fixtures/handle_kinds.cpp
# compiles with each handle where it belongs (MIX 0) and fails, on the handle, for every
# case that gives one kind where another is wanted.
#   cmake -DCXX=<c++> -DINCLUDE=<seam root> -DSOURCE=<handle_kinds.cpp> -DCASES=<n> -P handle_kinds.cmake
cmake_minimum_required(VERSION 3.22)
function(compile mix)
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${INCLUDE} -DMIX=${mix} ${SOURCE}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(rc ${rc} PARENT_SCOPE)
  set(out "${out}${err}" PARENT_SCOPE)
endfunction()
compile(0)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "each handle where it belongs did not compile:\n${out}")
endif()
foreach(mix RANGE 1 ${CASES})
  compile(${mix})
  if(rc EQUAL 0)
    message(FATAL_ERROR "MIX ${mix}: a handle of one kind compiled where another kind is wanted")
  endif()
  if(NOT out MATCHES "FarHandle" OR NOT out MATCHES "delete")
    message(FATAL_ERROR "MIX ${mix}: refused, but not for the handle's kind:\n${out}")
  endif()
endforeach()
message(STATUS "${CASES} mixes of handle kinds refused, each handle where it belongs compiled")
