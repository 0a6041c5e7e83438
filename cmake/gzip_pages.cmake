# Copies each man page FROM/NAME.1 to TO/NAME.1.gz, compressed as Debian wants it (gzip -n -9:
# no name or time stamp inside, so the same page makes the same file).
#   cmake -DFROM=<folder> -DTO=<folder> -P gzip_pages.cmake
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE ${TO})
file(MAKE_DIRECTORY ${TO})
file(GLOB pages ${FROM}/*.1)
foreach(page ${pages})
  get_filename_component(name ${page} NAME)
  execute_process(COMMAND gzip -n -9 -c ${page} OUTPUT_FILE ${TO}/${name}.gz RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${page} failed")
  endif()
endforeach()
file(TOUCH ${TO}/.made)
