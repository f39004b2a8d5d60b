# Runs brownsim with each bad seed a user might type, and watersim, which
# takes no seed, with one; with no display at all (none is needed to
# refuse). Each must end with code 2 and say why in one line on standard
# error, and print nothing on standard output:
#   cmake -DBROWNSIM=path -DWATERSIM=path -P seed_command_line_test.cmake
# Each case: the program, the arguments (separated by ","), and what the
# line must contain.
cmake_minimum_required(VERSION 3.25)
set(invalid "expected a whole number from 0 to 4294967295.")
set(cases
  "BROWNSIM|--seed,abc|brownsim: invalid seed 'abc': ${invalid}"
  "BROWNSIM|--seed,4294967296|brownsim: invalid seed '4294967296': ${invalid}"
  "BROWNSIM|--seed,0x100000000|brownsim: invalid seed '0x100000000': ${invalid}"
  "BROWNSIM|--seed,99999999999999999999999|brownsim: invalid seed '99999999999999999999999': ${invalid}"
  "BROWNSIM|--seed,-1|brownsim: invalid seed '-1': ${invalid}"
  "BROWNSIM|--seed,+1|brownsim: invalid seed '+1': ${invalid}"
  "BROWNSIM|--seed, 1|brownsim: invalid seed ' 1': ${invalid}"
  "BROWNSIM|--seed,1 |brownsim: invalid seed '1 ': ${invalid}"
  "BROWNSIM|--seed,12abc|brownsim: invalid seed '12abc': ${invalid}"
  "BROWNSIM|--seed,1e3|brownsim: invalid seed '1e3': ${invalid}"
  "BROWNSIM|--seed,$|brownsim: invalid seed '$': ${invalid}"
  "BROWNSIM|--seed,0x|brownsim: invalid seed '0x': ${invalid}"
  "BROWNSIM|--seed,%101|brownsim: invalid seed '%101': ${invalid}"
  "BROWNSIM|--seed=|brownsim: invalid seed '': ${invalid}"
  "BROWNSIM|--seed,1\n2|brownsim: invalid seed '1\\x0a2': ${invalid}"
  "BROWNSIM|--seed|brownsim: Missing value after '--seed'."
  "WATERSIM|--seed,5|watersim: Unknown option 'seed'.")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 program)
  list(GET parts 1 arguments)
  list(GET parts 2 expected)
  string(REPLACE "," ";" arguments "${arguments}")
  string(REPLACE "\\n" "\n" arguments "${arguments}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM --unset=DISPLAY
            ${${program}} ${arguments}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  string(REGEX MATCHALL "\n" newlines "${err}")
  list(LENGTH newlines lines)
  if(NOT code STREQUAL "2" OR NOT lines EQUAL 1 OR NOT err STREQUAL "${expected}\n" OR NOT out STREQUAL "")
    message(FATAL_ERROR "${program} ${arguments}: exit ${code} (expected 2), expected the one line\n"
                        "${expected}\non standard error, got:\n${out}${err}")
  endif()
endforeach()
