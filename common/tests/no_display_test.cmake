# Runs PROGRAM where it cannot open a window and fails unless each time it
# prints exactly one line, naming itself and where it tried, and exits 1:
#   cmake -DPROGRAM=path -DNAME=watersim -P no_display_test.cmake
# A display number with no server behind it.
set(display 59)
while(EXISTS "/tmp/.X11-unix/X${display}")
  math(EXPR display "${display} + 1")
endwhile()

# Each case: the environment, then what the line must contain.
set(cases
  "DISPLAY=:${display}|on display :${display}"
  "QT_QPA_PLATFORM=nosuchplatform|with the platform \"nosuchplatform\""
  "DISPLAY=|no display to open a window on")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 environment)
  list(GET parts 1 expected)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM --unset=DISPLAY
            ${environment} ${PROGRAM}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  string(REGEX MATCHALL "\n" newlines "${err}")
  list(LENGTH newlines lines)
  string(FIND "${err}" "${NAME}: " named)
  string(FIND "${err}" "${expected}" said)
  if(NOT code STREQUAL "1" OR NOT lines EQUAL 1 OR NOT out STREQUAL "" OR NOT named EQUAL 0 OR said EQUAL -1)
    message(FATAL_ERROR "with ${environment}: exit ${code}, ${lines} lines on standard error, expected one "
                        "line starting \"${NAME}: \" and naming \"${expected}\":\n${err}${out}")
  endif()
endforeach()
