# libFuzzer targets, built with clang in a configuration of their own:
#   cmake -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DPARTICLESIMS_FUZZ=ON
# Each becomes a CTest test that fuzzes for PARTICLESIMS_FUZZ_SECONDS and
# fails on any finding, starting from the committed seed corpus.
option(PARTICLESIMS_FUZZ "Build the libFuzzer targets (clang only)" OFF)
set(PARTICLESIMS_FUZZ_SECONDS 60 CACHE STRING "Seconds each fuzz test runs for")
if(PARTICLESIMS_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "Fuzzing needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link ${PARTICLESIMS_SANITIZER_COMPILE_FLAGS})
  add_link_options(${PARTICLESIMS_SANITIZER_LINK_FLAGS})
  add_custom_target(fuzzers COMMENT "All fuzz targets")
endif()

# particlesims_fuzzer(NAME name SOURCES files... CORPUS folder LIBRARIES targets...)
function(particlesims_fuzzer)
  cmake_parse_arguments(ARG "" "NAME;CORPUS" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBRARIES})
  target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${ARG_NAME} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
  add_dependencies(fuzzers ${ARG_NAME})
  set(found ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_corpus)
  file(MAKE_DIRECTORY ${found})
  add_test(NAME ${ARG_NAME}
           COMMAND ${ARG_NAME} -max_total_time=${PARTICLESIMS_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
                   -print_final_stats=1 -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}-
                   ${found} ${ARG_CORPUS})
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT 0 LABELS fuzz)
endfunction()
