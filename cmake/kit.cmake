# kit_program(NAME SIDE card|pc [MODEL M] SOURCES ... LIBS ...)
#
# A program is its main module (a library, so that tests can run it
# in-process on a machine they built) and an executable of the same name
# that binds the module to the machine named by the environment. MODEL is the
# card model that fits the program (default QB10), named in the hint for a
# missing card.
function(kit_program name)
  cmake_parse_arguments(KP "" "SIDE;MODEL" "SOURCES;LIBS" ${ARGN})
  if(NOT KP_SIDE)
    set(KP_SIDE card)
  endif()
  if(NOT KP_MODEL)
    set(KP_MODEL QB10)
  endif()
  add_library(${name}_main STATIC ${KP_SOURCES})
  target_include_directories(${name}_main PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name}_main PUBLIC platform ${KP_LIBS})
  string(TOUPPER ${KP_SIDE} side_upper)
  set(entry ${CMAKE_CURRENT_BINARY_DIR}/${name}_entry.cpp)
  file(WRITE ${entry}.in
"#include \"platform/host/host_main.h\"
int ${name}_main(const platform::Args& args);
int main(int argc, char** argv) {
    return platform::host_main(\"${name}\", platform::Side::${side_upper}, argc, argv, ${name}_main, \"${KP_MODEL}\");
}
")
  configure_file(${entry}.in ${entry} COPYONLY)
  add_executable(${name} ${entry})
  target_link_libraries(${name} PRIVATE ${name}_main platform_host)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()

# kit_fuzz(NAME SOURCES ... LIBS ...)
#
# A fuzz target: its sources define LLVMFuzzerTestOneInput. In every build it
# becomes a CTest that drives the entry point with the seed corpus in
# fuzz/corpus/NAME and many inputs made from it (tests/support/fuzz_driver.cpp);
# with -DVORN_FUZZ=ON and clang it is also a libFuzzer binary NAME_libfuzzer
# (scripts/fuzz.sh runs it).
function(kit_fuzz name)
  cmake_parse_arguments(KF "" "" "SOURCES;LIBS" ${ARGN})
  if(VORN_BUILD_TESTS)
    add_executable(${name}_fuzz_test ${KF_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/fuzz_driver.cpp)
    target_link_libraries(${name}_fuzz_test PRIVATE ${KF_LIBS})
    add_test(NAME ${name}_fuzz COMMAND ${name}_fuzz_test ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name} 20000)
    set_tests_properties(${name}_fuzz PROPERTIES TIMEOUT 600)
  endif()
  if(VORN_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${name}_libfuzzer ${KF_SOURCES})
    target_compile_options(${name}_libfuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name}_libfuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name}_libfuzzer PRIVATE ${KF_LIBS})
  endif()
endfunction()
