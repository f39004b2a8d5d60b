# libFuzzer targets, built with clang in a configuration of their own:
#   cmake -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DPARTICLESIMS_FUZZ=ON
# Each becomes a CTest test that fuzzes for PARTICLESIMS_FUZZ_SECONDS and
# fails on any finding, starting from the committed seed corpus.
set(PARTICLESIMS_FUZZ_SECONDS 60 CACHE STRING "Seconds each fuzz test runs for")
if(PARTICLESIMS_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "Fuzzing needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(fuzzers COMMENT "All fuzz targets")
endif()

# particlesims_fuzzer(NAME SOURCE CORPUS LIBRARIES...)
function(particlesims_fuzzer name source corpus)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/common/testsupport)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
  add_dependencies(fuzzers ${name})
  set(found ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${found})
  add_test(NAME ${name}
           COMMAND ${name} -max_total_time=${PARTICLESIMS_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
                   -print_final_stats=1 -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${name}-
                   ${found} ${corpus})
  set_tests_properties(${name} PROPERTIES TIMEOUT 0 LABELS fuzz)
endfunction()
