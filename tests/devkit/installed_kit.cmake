# Installs the built kit into WORK/prefix, moves it (the kit must not care where it is), and
#   MODE=template           checks that no installed text names the build, makes a project with
#                           vcard new-program, builds it out of the tree and runs its test, builds
#                           it again without CMake on pkg-config's flags and runs it, and builds
#                           and runs the installed example lcdhello;
#   MODE=refuses            checks that vorn_add_program keeps the seam's rules: each fixture
#                           project in FIXTURES/refused/ stops the configuration with its message;
#   MODE=new_program_input  checks what vcard new-program does with bad input.
#   cmake -DMODE=... -DWORK=<folder> -DBUILD_DIR=<kit build> -DCXX=<c++> -DGENERATOR=<gen>
#         -DCTEST=<ctest> -DFIXTURES=<folder> -P installed_kit.cmake
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK}/installed
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${err}")
endif()
file(RENAME ${WORK}/installed ${WORK}/prefix)
set(prefix ${WORK}/prefix)
set(vcard ${prefix}/bin/vcard)
set(ENV{VORN_QUIET} 1)
set(ENV{VORN_PACE} virtual)
set(ENV{VORN_BUDGET} 60)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# Configures and builds the project SRC into BIN on the installed kit; rc, out in the caller.
function(build_project src bin)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${src} -B ${bin} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
                          -DCMAKE_PREFIX_PATH=${prefix}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${bin} RESULT_VARIABLE rc OUTPUT_VARIABLE out2 ERROR_VARIABLE err2)
    string(APPEND err "${out2}${err2}")
  endif()
  set(rc ${rc} PARENT_SCOPE)
  set(out "${out}${err}" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "template")
  # What the kit installs where.
  foreach(f bin/vcard bin/lcdview bin/meterdemo include/vorn/platform/dos.h include/vorn/lcdgfx/meters.h
          share/vorn/VORNLCD.BGI share/vorn/examples/lcdhello/lcdhello.cpp
          share/bash-completion/completions/vcard lib/cmake/VornKit/VornKitConfig.cmake
          lib/cmake/VornKit/VornKitConfigVersion.cmake lib/pkgconfig/vornkit.pc)
    if(NOT EXISTS ${prefix}/${f})
      message(FATAL_ERROR "the installed kit has no ${f}")
    endif()
  endforeach()
  if(WITH_MAN AND NOT EXISTS ${prefix}/share/man/man1/romburn.1.gz)
    message(FATAL_ERROR "the installed kit has no man page share/man/man1/romburn.1.gz")
  endif()
  file(GLOB_RECURSE model_headers RELATIVE ${prefix}/include ${prefix}/include/vorn/platform/*)
  if(NOT model_headers STREQUAL "vorn/platform/dos.h;vorn/platform/platform.h")
    message(FATAL_ERROR "include/vorn/platform holds more than the seam: ${model_headers}")
  endif()
  # No text it installs names the build or the source tree.
  get_filename_component(source_dir ${FIXTURES}/../../.. ABSOLUTE)
  file(GLOB_RECURSE texts ${prefix}/include/* ${prefix}/lib/cmake/* ${prefix}/lib/pkgconfig/* ${prefix}/share/*)
  list(FILTER texts EXCLUDE REGEX "\\.gz$")
  foreach(f IN LISTS texts)
    file(STRINGS ${f} hits REGEX "${BUILD_DIR}|${source_dir}/")
    if(hits)
      message(FATAL_ERROR "${f} names the kit's build or source tree: ${hits}")
    endif()
  endforeach()
  run("pkg-config" pkg-config --with-path=${prefix}/lib/pkgconfig --cflags --libs vornkit)
  string(REGEX MATCH "-I([^ ]*/include/vorn)" inc "${out}")
  get_filename_component(inc "${CMAKE_MATCH_1}" ABSOLUTE)
  if(NOT inc STREQUAL "${prefix}/include/vorn" OR NOT out MATCHES "-llcdgfx")
    message(FATAL_ERROR "pkg-config vornkit does not point into the moved prefix: ${out}")
  endif()

  # A new program from the template, built out of the tree and run by its own test.
  run("vcard new-program" ${vcard} new-program ${WORK}/projects/hello --model QB20)
  build_project(${WORK}/projects/hello ${WORK}/hello-build)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the new program did not build on the installed kit:\n${out}")
  endif()
  run("the new program's test" ${CTEST} --test-dir ${WORK}/hello-build --output-on-failure)
  file(READ ${WORK}/projects/hello/README.md readme)
  if(NOT readme MATCHES "cmake -S \\. -B build -DCMAKE_PREFIX_PATH=${prefix} && cmake --build build\nvcard make card --model QB20 && VORN_CARD=card build/hello\n")
    message(FATAL_ERROR "the README does not give the commands that build and run it:\n${readme}")
  endif()

  # The same program built without CMake, on pkg-config's flags and the entry the package gives.
  set(pc_path ${prefix}/lib/pkgconfig)
  run("pkg-config entrydir" pkg-config --with-path=${pc_path} --variable=entrydir vornkit)
  string(STRIP "${out}" entrydir)
  file(READ ${prefix}/lib/cmake/VornKit/program_entry.cpp.in entry)
  string(REPLACE "@VORN_ENTRY_NAME@" hello entry "${entry}")
  string(REPLACE "@VORN_ENTRY_SIDE@" CARD entry "${entry}")
  string(REPLACE "@VORN_ENTRY_MODEL@" QB20 entry "${entry}")
  file(WRITE ${WORK}/hello_entry.cpp "${entry}")
  run("pkg-config flags" pkg-config --with-path=${pc_path} --cflags --libs vornkit)
  separate_arguments(flags UNIX_COMMAND "${out}")
  run("c++ on pkg-config's flags" ${CXX} -o ${WORK}/hello_pc ${WORK}/projects/hello/hello.cpp ${WORK}/hello_entry.cpp
      -I${entrydir} ${flags})
  run("vcard make" ${vcard} make ${WORK}/pc-card --model QB20)
  set(ENV{VORN_CARD} ${WORK}/pc-card)
  set(ENV{VORN_KEYS} "{wait:200}a{wait:200}b")
  run("the program built on pkg-config's flags" ${WORK}/hello_pc)
  run("vcard transcript" ${vcard} transcript ${WORK}/pc-card)
  if(NOT out MATCHES "You pressed 'a'\\.")
    message(FATAL_ERROR "the program built on pkg-config's flags did not name the key:\n${out}")
  endif()

  # The installed example, copied out and built the same way.
  file(COPY ${prefix}/share/vorn/examples/lcdhello DESTINATION ${WORK}/projects)
  build_project(${WORK}/projects/lcdhello ${WORK}/lcdhello-build)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the installed example did not build:\n${out}")
  endif()
  run("vcard make" ${vcard} make ${WORK}/card --model QB20)
  set(ENV{VORN_CARD} ${WORK}/card)
  set(ENV{VORN_KEYS} "{wait:200}a{wait:200}b")
  run("lcdhello" ${WORK}/lcdhello-build/lcdhello)
  run("vcard transcript" ${vcard} transcript ${WORK}/card)
  if(NOT out MATCHES "Hello from the card!")
    message(FATAL_ERROR "lcdhello's window did not greet:\n${out}")
  endif()
  message(STATUS "installed, moved, and a program of one's own built and ran on it")

elseif(MODE STREQUAL "refuses")
  file(GLOB cases LIST_DIRECTORIES true ${FIXTURES}/refused/*)
  set(count 0)
  foreach(case IN LISTS cases)
    get_filename_component(name ${case} NAME)
    file(READ ${case}/expected.txt expected)
    string(STRIP "${expected}" expected)
    build_project(${case} ${WORK}/${name})
    if(rc EQUAL 0)
      message(FATAL_ERROR "${name}: the installed kit built a program that breaks the seam's rules")
    endif()
    string(REGEX REPLACE "[ \t\r\n]+" " " out "${out}")  # CMake wraps its messages
    string(FIND "${out}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${name}: refused, but without \"${expected}\":\n${out}")
    endif()
    math(EXPR count "${count} + 1")
  endforeach()
  if(count LESS 4)
    message(FATAL_ERROR "only ${count} refused fixtures in ${FIXTURES}/refused")
  endif()
  # The same program with the rule kept builds: the refusals are the rules, not a broken kit.
  build_project(${FIXTURES}/kept ${WORK}/kept)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the fixture that keeps the rules did not build:\n${out}")
  endif()
  message(STATUS "${count} programs that break the seam's rules refused, the one that keeps them built")

elseif(MODE STREQUAL "new_program_input")
  file(MAKE_DIRECTORY ${WORK}/full)
  file(WRITE ${WORK}/full/mine.txt "not to be lost\n")
  foreach(row
      "${WORK}/full|already exists and is not an empty folder"
      "${WORK}/Hello|is not a name of lower-case letters"
      "${WORK}/2nd|is not a name of lower-case letters"
      "${WORK}/my-prog|is not a name of lower-case letters"
      "${WORK}/fine;--model;QB99|no card model QB99"
      "|name the project's folder")
    string(REPLACE "|" ";" row "${row}")
    list(POP_BACK row expected)
    execute_process(COMMAND ${vcard} new-program ${row} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 1 OR NOT err MATCHES "${expected}")
      message(FATAL_ERROR "vcard new-program ${row}: exit ${rc}, said: ${out}${err} (wanted 1 and \"${expected}\")")
    endif()
  endforeach()
  file(GLOB left RELATIVE ${WORK}/full ${WORK}/full/*)
  file(READ ${WORK}/full/mine.txt kept)
  if(NOT left STREQUAL "mine.txt" OR NOT kept STREQUAL "not to be lost\n")
    message(FATAL_ERROR "vcard new-program changed a folder it refused: ${left}")
  endif()
  foreach(d fine Hello 2nd my-prog)
    if(EXISTS ${WORK}/${d})
      message(FATAL_ERROR "vcard new-program made ${WORK}/${d} though it refused")
    endif()
  endforeach()
  # An empty folder is taken, and the name of a folder given with a slash at its end.
  file(MAKE_DIRECTORY ${WORK}/empty_one)
  run("vcard new-program into an empty folder" ${vcard} new-program ${WORK}/empty_one/ --model 3T50)
  file(READ ${WORK}/empty_one/CMakeLists.txt cm)
  if(NOT EXISTS ${WORK}/empty_one/empty_one.cpp OR NOT cm MATCHES "vorn_add_program\\(empty_one SIDE card MODEL 3T50 ")
    message(FATAL_ERROR "vcard new-program did not write the project empty_one for a 3T50:\n${cm}")
  endif()
  message(STATUS "vcard new-program refuses bad input and writes nothing then")
else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
