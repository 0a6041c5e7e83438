# kit_program(NAME SIDE card|pc SOURCES ... LIBS ...)
#
# A program is its main module (a library, so that tests can run it
# in-process on a machine they built) and an executable of the same name
# that binds the module to the machine named by the environment.
function(kit_program name)
  cmake_parse_arguments(KP "" "SIDE" "SOURCES;LIBS" ${ARGN})
  if(NOT KP_SIDE)
    set(KP_SIDE card)
  endif()
  add_library(${name}_main STATIC ${KP_SOURCES})
  target_include_directories(${name}_main PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name}_main PUBLIC platform ${KP_LIBS})
  string(TOUPPER ${KP_SIDE} side_upper)
  set(entry ${CMAKE_CURRENT_BINARY_DIR}/${name}_entry.cpp)
  file(WRITE ${entry}.in
"#include \"platform/host/host_main.h\"
int ${name}_main(platform::Machine& m, const platform::Args& args);
int main(int argc, char** argv) {
    return platform::host_main(\"${name}\", platform::Side::${side_upper}, argc, argv, ${name}_main);
}
")
  configure_file(${entry}.in ${entry} COPYONLY)
  add_executable(${name} ${entry})
  target_link_libraries(${name} PRIVATE ${name}_main platform_host)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()
