# particlesims_plain_library(NAME name [KIND STATIC|OBJECT|INTERFACE] SOURCES files... [LIBRARIES targets...]):
# a library of plain C++, headers included, which Qt's code generators leave
# alone; its users include its headers by their path from the project's root.
# STATIC unless told otherwise; an INTERFACE library lists its headers.
function(particlesims_plain_library)
  cmake_parse_arguments(ARG "" "NAME;KIND" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT ARG_KIND)
    set(ARG_KIND STATIC)
  endif()
  if(ARG_KIND STREQUAL "INTERFACE")
    add_library(${ARG_NAME} INTERFACE ${ARG_SOURCES})
    target_include_directories(${ARG_NAME} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${ARG_NAME} INTERFACE ${ARG_LIBRARIES})
    return()
  endif()
  add_library(${ARG_NAME} ${ARG_KIND} ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_LIBRARIES})
  set_target_properties(${ARG_NAME} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endfunction()
