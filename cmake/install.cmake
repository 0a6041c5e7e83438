# What `cmake --install` puts under its prefix (docs/your-program.md):
#
#   bin/                                 the kit's programs, vcard and riplcard
#   include/vorn/                        the seam (platform/platform.h, platform/dos.h) and the
#                                        headers of the libraries above it, nothing of the model
#   lib/vorn/                            those libraries, the model and the host binding
#   lib/vorn/include/                    the entry's one header (only an executable has it)
#   lib/cmake/VornKit/                   the CMake package: find_package(VornKit), vorn_add_program
#   lib/pkgconfig/vornkit.pc
#   share/vorn/                          VORNLCD.BGI and the example program lcdhello
#   share/man/man1/, share/bash-completion/completions/vcard
#
# Every installed path is relative to the prefix: the kit may be moved as a whole.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
set(VORN_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/vorn)
set(VORN_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/vorn)
set(VORN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/VornKit)

# Programs and host tools.
set(installed_programs "")
foreach(dir ${program_dirs})
  if(EXISTS ${dir}/CMakeLists.txt)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      if(type STREQUAL "EXECUTABLE")
        list(APPEND installed_programs ${t})
      endif()
    endforeach()
  endif()
endforeach()
install(TARGETS ${installed_programs} vcard riplcard RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Libraries: the seam, what is below it, and the libraries above it.
# (program_help and scenario: what every program's entry links, for --help and `vcard test`.)
set(kit_libs platform platform_model platform_os platform_fat platform_host program_help scenario)
foreach(lib ${KIT_ABOVE_SEAM_LIBS})
  if(TARGET ${lib})
    # The graphics library's core, which lcdgfx is built on (the core knows nothing above it).
    if(lib STREQUAL "lcdgfx" AND TARGET lcdgfx_core)
      list(APPEND kit_libs lcdgfx_core)
      list(APPEND pc_libs -llcdgfx_core)
    endif()
    list(APPEND kit_libs ${lib})
    list(APPEND pc_libs -l${lib})
  endif()
endforeach()
install(TARGETS ${kit_libs} EXPORT VornKitTargets ARCHIVE DESTINATION ${VORN_INSTALL_LIBDIR})
# A stripped install (cmake --install --strip, the package) leaves out the libraries' debug
# information too, and with it the build's paths.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    file(GLOB archives \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VORN_INSTALL_LIBDIR}/*.a\")
    foreach(a \${archives})
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug \${a})
    endforeach()
  endif()")
install(EXPORT VornKitTargets NAMESPACE VornKit:: DESTINATION ${VORN_INSTALL_CMAKEDIR})

# Headers a program may include.
install(FILES ${PROJECT_SOURCE_DIR}/platform/platform.h ${PROJECT_SOURCE_DIR}/platform/dos.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vorn/platform)
foreach(lib ${KIT_ABOVE_SEAM_LIBS})
  if(TARGET ${lib})
    file(GLOB headers ${PROJECT_SOURCE_DIR}/${lib}/*.h ${PROJECT_SOURCE_DIR}/${lib}/*.hpp)
    list(FILTER headers EXCLUDE REGEX "_internal\\.h$")  # the library's own, not a program's
    install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vorn/${lib})
  endif()
endforeach()
if(TARGET setup)
  install(FILES ${CMAKE_BINARY_DIR}/setup/setup_grammar.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vorn/setup)
endif()
# The entry's header, beside the libraries: only a program's executable includes it.
install(FILES ${PROJECT_SOURCE_DIR}/platform/host/host_main.h DESTINATION ${VORN_INSTALL_LIBDIR}/include/platform/host)
install(FILES ${PROJECT_SOURCE_DIR}/tools/vcard/help_text.h DESTINATION ${VORN_INSTALL_LIBDIR}/include)
install(FILES ${PROJECT_SOURCE_DIR}/scenario/agent.h DESTINATION ${VORN_INSTALL_LIBDIR}/include/scenario)

# Data, manual pages, completion.
install(FILES ${PROJECT_SOURCE_DIR}/bgi/VORNLCD.BGI DESTINATION ${VORN_INSTALL_DATADIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/lcdhello/lcdhello.cpp DESTINATION ${VORN_INSTALL_DATADIR}/examples/lcdhello)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/lcdhello.cmake DESTINATION ${VORN_INSTALL_DATADIR}/examples/lcdhello
        RENAME CMakeLists.txt)
if(PANDOC)
  # Compressed, as man and the package want them.
  set(man_gz ${CMAKE_BINARY_DIR}/man/gz)
  add_custom_command(OUTPUT ${man_gz}/.made
    COMMAND ${CMAKE_COMMAND} -DFROM=${CMAKE_BINARY_DIR}/man/man1 -DTO=${man_gz} -P ${PROJECT_SOURCE_DIR}/cmake/gzip_pages.cmake
    DEPENDS ${CMAKE_BINARY_DIR}/man/man1/.made ${PROJECT_SOURCE_DIR}/cmake/gzip_pages.cmake
    COMMENT "man pages compressed")
  add_custom_target(man_pages_gz ALL DEPENDS ${man_gz}/.made)
  add_dependencies(man_pages_gz man_pages)
  install(DIRECTORY ${man_gz}/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 FILES_MATCHING PATTERN "*.1.gz")
endif()
install(FILES ${PROJECT_SOURCE_DIR}/tools/vcard/vcard-completion.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME vcard)

# What a Debian package carries besides: the copyright file and the changelog.
# (The version has no Debian revision: the package is native, its changelog changelog.gz.)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
execute_process(COMMAND gzip -n -9 -f -k ${CMAKE_BINARY_DIR}/debian/changelog)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vorn-kit)

# The CMake package and the pkg-config file.
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VornKitConfig.cmake.in
  ${CMAKE_BINARY_DIR}/VornKitConfig.cmake INSTALL_DESTINATION ${VORN_INSTALL_CMAKEDIR}
  PATH_VARS VORN_INSTALL_DATADIR CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/VornKitConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/VornKitConfig.cmake ${CMAKE_BINARY_DIR}/VornKitConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/VornKitProgram.cmake ${PROJECT_SOURCE_DIR}/cmake/seam_rules.cmake
              ${PROJECT_SOURCE_DIR}/cmake/program_entry.cpp.in
        DESTINATION ${VORN_INSTALL_CMAKEDIR})
string(REGEX REPLACE "[^/]+" ".." VORN_PC_UP "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
list(REVERSE pc_libs)  # a static library before those it calls
list(JOIN pc_libs " " VORN_PC_LIBS)
configure_file(${PROJECT_SOURCE_DIR}/cmake/vornkit.pc.in ${CMAKE_BINARY_DIR}/vornkit.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/vornkit.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

include(${PROJECT_SOURCE_DIR}/cmake/package.cmake)
