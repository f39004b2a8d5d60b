# particlesims_core(NAME SOURCES...): a simulation core, plain C++ with no toolkit.
function(particlesims_core name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC wholenumber)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  particlesims_warnings(${name})
endfunction()

# particlesims_program(NAME GUI_SOURCES...): in the current folder, the
# program NAME from main.cpp, its icon (icon.cpp) and its window library
# NAME_gui (the given sources, on the core NAME_core), with its desktop entry
# NAME.desktop; installed, and with the tests, benchmarks and fuzz targets of
# the folders beside it.
function(particlesims_program name)
  add_library(${name}_icon STATIC icon.cpp icon.h)
  target_include_directories(${name}_icon PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name}_icon PUBLIC formkit)
  particlesims_warnings(${name}_icon)

  add_library(${name}_gui STATIC ${ARGN})
  # The form class header is generated; the window's header includes it.
  target_include_directories(${name}_gui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
                             ${CMAKE_CURRENT_BINARY_DIR}/${name}_gui_autogen/include)
  target_link_libraries(${name}_gui PUBLIC ${name}_core ${name}_icon formkit Qt6::Widgets)
  set_target_properties(${name}_gui PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_CURRENT_SOURCE_DIR})
  particlesims_warnings(${name}_gui)

  qt_add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_gui)
  particlesims_warnings(${name})
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${name}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  if(BUILD_TESTING)
    add_subdirectory(tests)
  endif()
  if(PARTICLESIMS_BENCHMARKS)
    add_subdirectory(bench)
  endif()
  if(PARTICLESIMS_FUZZ)
    add_subdirectory(fuzz)
  endif()
endfunction()

# particlesims_gtest(NAME SOURCES... LIBRARIES... [LABEL label]): a GoogleTest
# program over a core, with the allocation counter and test support; each
# test case becomes a CTest test.
function(particlesims_gtest name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} allocationcounter GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/common/testsupport)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
  particlesims_warnings(${name})
  if(ARG_LABEL)
    gtest_discover_tests(${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 1800)
  else()
    gtest_discover_tests(${name})
  endif()
endfunction()

# particlesims_qtest(NAME SOURCE PLATFORM LIBRARIES...): a Qt Test program run
# on the given Qt platform (offscreen, or xcb for the X server tests, which
# start their own server).
function(particlesims_qtest name source platform)
  qt_add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARGN} Qt6::Test)
  particlesims_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  # A test function that hangs fails within a minute (two for the X server
  # tests, whose single waits allow half of one) instead of Qt's five.
  if(platform STREQUAL "xcb")
    set_tests_properties(${name} PROPERTIES LABELS x11 TIMEOUT 900
                         ENVIRONMENT "QT_QPA_PLATFORM=${platform};QTEST_FUNCTION_TIMEOUT=120000")
  else()
    set_tests_properties(${name} PROPERTIES TIMEOUT 900
                         ENVIRONMENT "QT_QPA_PLATFORM=${platform};QTEST_FUNCTION_TIMEOUT=60000")
  endif()
endfunction()
