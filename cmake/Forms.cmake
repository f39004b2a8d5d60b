# particlesims_form(TARGET target FORM file.ui HEADER program/ui_name.h):
# generates the form class of FORM as HEADER under the build's generated
# folder, which TARGET and everything linking it find headers in, so the
# header is included by its path like any other. With AREA widget AREA_HEADER
# program/name.h NAMESPACE ns, also writes the size the form gives the
# drawing area widget as ns::AreaWidth and ns::AreaHeight into that header
# (plain C++), so that code sizing things to the area reads the form, the one
# place that defines it; the build configures again when the form changes.
function(particlesims_form)
  cmake_parse_arguments(ARG "" "TARGET;FORM;HEADER;AREA;AREA_HEADER;NAMESPACE" "" ${ARGN})
  set(header ${PROJECT_BINARY_DIR}/generated/${ARG_HEADER})
  get_filename_component(folder ${header} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  add_custom_command(OUTPUT ${header}
                     COMMAND Qt6::uic ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_FORM} -o ${header}
                     DEPENDS ${ARG_FORM} Qt6::uic
                     COMMENT "Generating ${ARG_HEADER} from ${ARG_FORM}")
  target_sources(${ARG_TARGET} PRIVATE ${ARG_FORM} ${header})
  target_include_directories(${ARG_TARGET} PUBLIC ${PROJECT_BINARY_DIR}/generated)
  set_target_properties(${ARG_TARGET} PROPERTIES AUTOUIC OFF)
  if(ARG_AREA)
    set(form ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_FORM})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${form})
    file(READ ${form} text)
    set(gap "[ \t\r\n]*")
    string(REGEX MATCH
           "name=\"${ARG_AREA}\">${gap}<property name=\"geometry\">${gap}<rect>${gap}<x>-?[0-9]+</x>${gap}<y>-?[0-9]+</y>${gap}<width>([0-9]+)</width>${gap}<height>([0-9]+)</height>"
           found "${text}")
    if(NOT found)
      message(FATAL_ERROR "${ARG_FORM}: no geometry for the widget ${ARG_AREA}")
    endif()
    set(width ${CMAKE_MATCH_1})
    set(height ${CMAKE_MATCH_2})
    file(RELATIVE_PATH source ${PROJECT_SOURCE_DIR} ${form})
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/${ARG_AREA_HEADER} @ONLY CONTENT
"#pragma once

// Generated from ${source}: the size of its drawing area, ${ARG_AREA}.

namespace ${ARG_NAMESPACE} {

/// The drawing area's width and height in pixels, as the form lays it out.
inline constexpr int AreaWidth = @width@;
inline constexpr int AreaHeight = @height@;

} // namespace ${ARG_NAMESPACE}
")
  endif()
endfunction()
