# particlesims_form(TARGET target FORM file.ui HEADER program/ui_name.h):
# generates the form class of FORM as HEADER under the build's generated
# folder, which TARGET and everything linking it find headers in, so the
# header is included by its path like any other.
function(particlesims_form)
  cmake_parse_arguments(ARG "" "TARGET;FORM;HEADER" "" ${ARGN})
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
endfunction()
