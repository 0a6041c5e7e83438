# The libraries above the seam, one folder each (those present are built).
set(KIT_ABOVE_SEAM_LIBS cmdline firmware lcdgfx wintour bgi setup ramdisk ripl serial pcx)

# The seam's include root (the `platform` target, platform/CMakeLists.txt): a
# folder of the build with links to the seam's two headers and to the folders
# of the libraries above it, and to nothing else. Code above the seam has it
# in place of the source root, so the model's and the host's headers are not
# on its include path at all.
set(KIT_SEAM_ROOT ${CMAKE_BINARY_DIR}/seam_root)
file(MAKE_DIRECTORY ${KIT_SEAM_ROOT}/platform)
foreach(header platform.h dos.h)
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/platform/${header} ${KIT_SEAM_ROOT}/platform/${header} SYMBOLIC)
endforeach()
foreach(lib ${KIT_ABOVE_SEAM_LIBS})
  if(EXISTS ${PROJECT_SOURCE_DIR}/${lib})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${lib} ${KIT_SEAM_ROOT}/${lib} SYMBOLIC)
  endif()
endforeach()

# kit_check_above_seam(DIR ...): every library in these folders (in a program's
# folder: its main module) compiles against the seam only. One that puts the
# source root or a folder of the platform on its include path, or links the
# model or the host side itself, stops the configuration.
function(kit_check_above_seam)
  foreach(dir ${ARGN})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      if(type STREQUAL "EXECUTABLE" OR type STREQUAL "UTILITY")
        continue()  # a program's executable binds its main module to the machine
      endif()
      foreach(prop INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
        get_target_property(dirs ${t} ${prop})
        foreach(d IN LISTS dirs)
          if(d STREQUAL PROJECT_SOURCE_DIR OR d MATCHES "^${PROJECT_SOURCE_DIR}/platform(/|$)")
            message(FATAL_ERROR "${t} (${dir}): code above the seam may not have ${d} on its include path; "
                                "link `platform` (the seam) and name headers from the source root")
          endif()
        endforeach()
      endforeach()
      foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(libs ${t} ${prop})
        foreach(l IN LISTS libs)
          if(l MATCHES "^(platform_model|platform_host|platform_os|kit_test_support)$")
            message(FATAL_ERROR "${t} (${dir}): code above the seam links `platform` (the seam), not ${l}")
          endif()
        endforeach()
      endforeach()
    endforeach()
  endforeach()
endfunction()

# kit_program(NAME SIDE card|pc [MODEL M] SOURCES ... LIBS ...)
#
# A program is its main module (a library on the seam only, so that tests can
# run it in-process on a machine they built) and an executable of the same
# name, a generated main() that binds the module to the machine named by the
# environment: only it (and the tests) link the model and the host side.
# MODEL is the card model that fits the program (default QB10), named in the
# hint for a missing card. The executable also answers --help and --version
# (tools/vcard/help_text.h) and runs a scenario (VORN_SCENARIO, scenario/agent.h)
# for `vcard test`. The installed kit's vorn_add_program
# (cmake/VornKitProgram.cmake) makes a program the same way, from the same entry.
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
  set(entry ${CMAKE_CURRENT_BINARY_DIR}/${name}_entry.cpp)
  set(VORN_ENTRY_NAME ${name})
  string(TOUPPER ${KP_SIDE} VORN_ENTRY_SIDE)
  set(VORN_ENTRY_MODEL ${KP_MODEL})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/program_entry.cpp.in ${entry} @ONLY)
  add_executable(${name} ${entry})
  target_link_libraries(${name} PRIVATE ${name}_main platform_host program_help scenario)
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
    add_executable(${name}_fuzz_test ${KF_SOURCES})
    target_link_libraries(${name}_fuzz_test PRIVATE kit_fuzz_driver ${KF_LIBS})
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
