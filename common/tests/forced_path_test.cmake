# Starts PROGRAM with PARTICLESIMS_PATH set to each value it must refuse, with
# no display at all (the value is refused before one is needed), and fails
# unless it says so in one line on standard error and exits with code 2:
#   cmake -DPROGRAM=path -DNAME=watersim -DREFUSED="watersim:nonsense;fast" -P forced_path_test.cmake
cmake_minimum_required(VERSION 3.25)
foreach(value IN LISTS REFUSED)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM --unset=DISPLAY
            PARTICLESIMS_PATH=${value} ${PROGRAM}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  string(REGEX MATCHALL "\n" newlines "${err}")
  list(LENGTH newlines lines)
  string(FIND "${err}" "${NAME}: PARTICLESIMS_PATH: " found)
  if(NOT code STREQUAL "2" OR NOT lines EQUAL 1 OR NOT found EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "PARTICLESIMS_PATH=${value}: exit ${code} (expected 2), expected one line "
                        "\"${NAME}: PARTICLESIMS_PATH: ...\" on standard error:\n${out}${err}")
  endif()
endforeach()
