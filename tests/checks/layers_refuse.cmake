# The layer check on a tree made to break each of its rules once (layer_fixture/):
# it must fail and name each include, by file and line, with its rule, and
# nothing that is allowed.
#   cmake -DCHECK=<layers.cmake> -DFIXTURE=<layer_fixture> -P layers_refuse.cmake
cmake_minimum_required(VERSION 3.22)
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${FIXTURE} -P ${CHECK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(out "${out}${err}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the layer check passed a tree that breaks its rules:\n${out}")
endif()
set(expected
  "platform/card/c.cpp:1: #include \"platform/machine/machine.h\": a card part"
  "platform/common/x.h:1: #include \"platform/machine/memory.h\": common/"
  "platform/dos.h:1: #include \"platform/machine/machine.h\": the seam names"
  "platform/host/h.cpp:1: #include \"firmware/fw.h\": the host side knows no program"
  "platform/machine/m.cpp:1: #include \"programs/bad/bad.h\": the model knows no program"
  "platform/machine/m.cpp:2: #include \"platform/card/lcd.h\": the machine does not know the card"
  "platform/machine/m.cpp:3: #include \"platform/host/terminal.h\": the model reaches the host only"
  "platform/machine/m.cpp:5: #include <thread>: the model calls no host system header"
  "programs/bad/bad.cpp:5: #include \"platform/machine/machine.h\": above the seam: the model"
  "programs/bad/bad.cpp:6: #include <unistd.h>: above the seam: nothing touches the host"
  "programs/bad/bad.cpp:7: #include \"../../platform/card/lcd.h\": climbs out"
  "programs/bad/bad.cpp:8: #include \"platform/host/host_main.h\": above the seam: the host side"
  "programs/bad/bad.cpp:10: #include \"tests/support/kit_test.h\": the kit's code does not reach"
  "programs/bad/bad.cpp:11: #include <cstdio>: above the seam: the C library's output reaches the host's terminal"
  "programs/bad/bad.cpp:12: #include <iostream>: above the seam: the C library's output reaches the host's terminal")
set(missing "")
foreach(e IN LISTS expected)
  string(FIND "${out}" "${e}" at)
  if(at EQUAL -1)
    string(APPEND missing "  ${e}\n")
  endif()
endforeach()
string(REGEX MATCHALL "\n +[^ \n:]+:[0-9]+: #include" reported "${out}")
list(LENGTH reported n)
list(LENGTH expected want)
if(missing OR NOT n EQUAL want)
  message(FATAL_ERROR "the layer check missed or added problems (${n} reported, ${want} expected); missing:\n${missing}\nit said:\n${out}")
endif()
