# AddressSanitizer and UndefinedBehaviorSanitizer, for the sanitized build
# (PARTICLESIMS_SANITIZE) and under the fuzzers.
set(PARTICLESIMS_SANITIZER_COMPILE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
set(PARTICLESIMS_SANITIZER_LINK_FLAGS -fsanitize=address,undefined)

option(PARTICLESIMS_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(PARTICLESIMS_SANITIZE)
  add_compile_options(${PARTICLESIMS_SANITIZER_COMPILE_FLAGS})
  add_link_options(${PARTICLESIMS_SANITIZER_LINK_FLAGS})
endif()
