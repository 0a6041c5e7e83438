# docs/api: doxygen's HTML reference of the headers a program may include (the seam and the
# libraries above it, as include/vorn holds them), where doxygen is installed. The suite's
# api_docs_build makes it and fails on any warning.
find_program(DOXYGEN doxygen)
if(DOXYGEN)
  set(VORN_API_DOCS_DIR ${CMAKE_BINARY_DIR}/docs/api)
  set(VORN_API_INPUT "${PROJECT_SOURCE_DIR}/platform/platform.h ${PROJECT_SOURCE_DIR}/platform/dos.h")
  foreach(lib ${KIT_ABOVE_SEAM_LIBS})
    if(TARGET ${lib})
      string(APPEND VORN_API_INPUT " ${PROJECT_SOURCE_DIR}/${lib}")
    endif()
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${CMAKE_BINARY_DIR}/docs/Doxyfile @ONLY)
  add_custom_target(api_docs COMMAND ${DOXYGEN} ${CMAKE_BINARY_DIR}/docs/Doxyfile
                    WORKING_DIRECTORY ${CMAKE_BINARY_DIR} COMMENT "doxygen: docs/api")
endif()
