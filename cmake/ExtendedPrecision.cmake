# The simulations reproduce arithmetic evaluated in the x87 80-bit extended
# format and rounded to 32-bit floats at every assignment. Where the
# compiler's long double is that format (x86-64) the cores use it; elsewhere
# they use the exact software implementation in common/softextended.h, which
# PARTICLESIMS_SOFT_EXTENDED forces on x86-64 too, so that the whole suite can
# run through it there. Either way no multiply-add pair may be contracted into
# a fused operation.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles([=[
  #include <limits>
  static_assert(std::numeric_limits<long double>::digits == 64
                && std::numeric_limits<long double>::max_exponent == 16384
                && std::numeric_limits<long double>::is_iec559,
                "long double is not the x87 80-bit extended format");
  int main() { return 0; }
]=] PARTICLESIMS_HAVE_X87_LONG_DOUBLE)
option(PARTICLESIMS_SOFT_EXTENDED "Compute in the software extended type even where long double is the x87 format" OFF)
if(NOT PARTICLESIMS_HAVE_X87_LONG_DOUBLE)
  message(STATUS "long double is not the x87 80-bit extended format: the cores use the software extended type")
elseif(PARTICLESIMS_SOFT_EXTENDED)
  message(STATUS "The cores use the software extended type (PARTICLESIMS_SOFT_EXTENDED)")
endif()

add_compile_options(-ffp-contract=off)
foreach(flag IN ITEMS -ffast-math -march=native -Ofast)
  if(CMAKE_CXX_FLAGS MATCHES "${flag}")
    message(FATAL_ERROR "${flag} changes the simulations' results; remove it from CMAKE_CXX_FLAGS.")
  endif()
endforeach()
