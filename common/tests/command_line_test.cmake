# Runs PROGRAM with each command line a user might type, with no display at
# all (none is needed to answer), and fails unless it answers as expected:
#   cmake -DPROGRAM=path -DNAME=watersim -DVERSION=1.0 -P command_line_test.cmake
# Each case: the arguments (separated by ","), the exit code, the stream
# that must hold the answer, and what it must contain; errors are one line.
cmake_minimum_required(VERSION 3.25)
set(cases
  "--help|0|out|  --measure      Открыть окно измерений при запуске.\n"
  "--help|0|out|  -v, --version  Показать версию программы и выйти.\n"
  "-h|0|out|Использование: ${NAME} [параметры]\n"
  "-h|0|out|Ctrl+M"
  "-v|0|out|${NAME} ${VERSION}\n"
  "--version|0|out|${NAME} ${VERSION}\n"
  "--bogus|2|err|${NAME}: Unknown option 'bogus'."
  "--measure,stray|2|err|${NAME}: unexpected argument 'stray'.")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 arguments)
  list(GET parts 1 expectedCode)
  list(GET parts 2 stream)
  list(GET parts 3 expected)
  string(REPLACE "," ";" arguments "${arguments}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM --unset=DISPLAY
            ${PROGRAM} ${arguments}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(stream STREQUAL "out")
    set(answer "${out}")
    set(other "${err}")
  else()
    set(answer "${err}")
    set(other "${out}")
    string(REGEX MATCHALL "\n" newlines "${err}")
    list(LENGTH newlines lines)
    if(NOT lines EQUAL 1)
      message(FATAL_ERROR "${arguments}: ${lines} lines on standard error, expected one:\n${err}")
    endif()
  endif()
  string(FIND "${answer}" "${expected}" found)
  if(NOT code STREQUAL expectedCode OR found EQUAL -1 OR NOT other STREQUAL "")
    message(FATAL_ERROR "${arguments}: exit ${code} (expected ${expectedCode}), expected \"${expected}\" on "
                        "standard ${stream}:\n${out}${err}")
  endif()
endforeach()
