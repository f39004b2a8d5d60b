# Runs PROGRAM where it cannot open a window and fails unless each time it
# prints exactly one line, naming itself and where it tried, and exits 1:
#   cmake -DPROGRAM=path -DNAME=watersim -P no_display_test.cmake
cmake_minimum_required(VERSION 3.25)
# A display number with no server behind it.
set(display 59)
while(EXISTS "/tmp/.X11-unix/X${display}")
  math(EXPR display "${display} + 1")
endwhile()

# Each case: the environment and the arguments (each separated by ","), what
# the line must contain and, if anything, what it must not. The toolkit's
# -platform option is taken as QT_QPA_PLATFORM is: a platform without a
# display gets as far as the window, which a scale factor of 0 then refuses.
set(cases
  "DISPLAY=:${display}||on display :${display}|"
  "QT_QPA_PLATFORM=nosuchplatform||with the platform \"nosuchplatform\"|"
  "DISPLAY=||no display to open a window on|"
  "QT_SCALE_FACTOR=0|-platform,offscreen|with the platform \"offscreen\": its scale factor 0|no display"
  "QT_SCALE_FACTOR=0|--platform,minimal|with the platform \"minimal\": its scale factor 0|no display"
  "|-display,:${display}|on display :${display}: could not connect|no display"
  "QT_QPA_PLATFORM=wayland,WAYLAND_DISPLAY=wayland-nosuch,DISPLAY=:${display}||with the platform \"wayland\" on Wayland display wayland-nosuch: |:${display}"
  "DISPLAY=:${display}|-platform,wayland|with the platform \"wayland\" on Wayland display wayland-0: |:${display}")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 environment)
  list(GET parts 1 arguments)
  list(GET parts 2 expected)
  list(GET parts 3 absent)
  string(REPLACE "," ";" environment "${environment}")
  string(REPLACE "," ";" arguments "${arguments}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM --unset=DISPLAY
            --unset=QT_SCALE_FACTOR ${environment} ${PROGRAM} ${arguments}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  string(REGEX MATCHALL "\n" newlines "${err}")
  list(LENGTH newlines lines)
  string(FIND "${err}" "${NAME}: " named)
  string(FIND "${err}" "${expected}" said)
  set(wrong -1)
  if(NOT absent STREQUAL "")
    string(FIND "${err}" "${absent}" wrong)
  endif()
  if(NOT code STREQUAL "1" OR NOT lines EQUAL 1 OR NOT out STREQUAL "" OR NOT named EQUAL 0 OR said EQUAL -1
     OR NOT wrong EQUAL -1)
    message(FATAL_ERROR "with ${environment} ${arguments}: exit ${code}, ${lines} lines on standard error, expected "
                        "one line starting \"${NAME}: \", naming \"${expected}\" and not \"${absent}\":\n${err}${out}")
  endif()
endforeach()
