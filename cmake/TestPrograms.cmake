# Test programs, each declared by name with its sources and the libraries it
# tests.

# particlesims_gtest(NAME name SOURCES files... LIBRARIES targets... [LABELS labels...] [ALSO_LITERAL]):
# a GoogleTest program over a core, with the allocation counter; each test
# case becomes a CTest test. ALSO_LITERAL runs the whole program once more
# with the literal paths forced (PARTICLESIMS_LITERAL=1), as name_literal.
function(particlesims_gtest)
  cmake_parse_arguments(ARG "ALSO_LITERAL" "NAME" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBRARIES} coretesting GTest::gtest_main)
  set_target_properties(${ARG_NAME} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
  if(ARG_LABELS)
    gtest_discover_tests(${ARG_NAME} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 1800)
  else()
    gtest_discover_tests(${ARG_NAME})
  endif()
  if(ARG_ALSO_LITERAL)
    add_test(NAME ${ARG_NAME}_literal COMMAND ${ARG_NAME})
    set_tests_properties(${ARG_NAME}_literal PROPERTIES ENVIRONMENT PARTICLESIMS_LITERAL=1 TIMEOUT 900)
  endif()
endfunction()

# particlesims_qtest(NAME name SOURCES files... LIBRARIES targets... PLATFORM offscreen|xcb):
# a Qt Test program run on the given Qt platform (xcb for the X server tests,
# which start their own server and are labelled x11).
function(particlesims_qtest)
  cmake_parse_arguments(ARG "" "NAME;PLATFORM" "SOURCES;LIBRARIES" ${ARGN})
  qt_add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBRARIES} Qt6::Test)
  particlesims_qtest_run(NAME ${ARG_NAME} PROGRAM ${ARG_NAME} PLATFORM ${ARG_PLATFORM})
endfunction()

# particlesims_qtest_run(NAME test PROGRAM target PLATFORM offscreen|xcb [ARGS args...] [ENVIRONMENT VAR=value...]):
# a run of a Qt Test program as a CTest test, with arguments and further
# environment. The one place that sets the platform and the time a test
# function may take: one that hangs fails within a minute (two for the X
# server tests, whose single waits allow half of one) instead of Qt's five.
function(particlesims_qtest_run)
  cmake_parse_arguments(ARG "" "NAME;PROGRAM;PLATFORM" "ARGS;ENVIRONMENT" ${ARGN})
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_PROGRAM} ${ARG_ARGS})
  if(ARG_PLATFORM STREQUAL "xcb")
    set(environment QT_QPA_PLATFORM=xcb QTEST_FUNCTION_TIMEOUT=120000 ${ARG_ENVIRONMENT})
    set_tests_properties(${ARG_NAME} PROPERTIES LABELS x11 TIMEOUT 900 ENVIRONMENT "${environment}")
  else()
    set(environment QT_QPA_PLATFORM=${ARG_PLATFORM} QTEST_FUNCTION_TIMEOUT=60000 ${ARG_ENVIRONMENT})
    set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT 900 ENVIRONMENT "${environment}")
  endif()
endfunction()
