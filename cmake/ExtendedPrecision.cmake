# The simulations reproduce arithmetic evaluated in the x87 80-bit extended
# format and rounded to 32-bit floats at every assignment. That needs a
# compiler whose long double is exactly that format, and no contraction of
# multiply-add pairs into fused operations.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles([=[
  #include <limits>
  static_assert(std::numeric_limits<long double>::digits == 64
                && std::numeric_limits<long double>::max_exponent == 16384
                && std::numeric_limits<long double>::is_iec559,
                "long double is not the x87 80-bit extended format");
  int main() { return 0; }
]=] PARTICLESIMS_HAVE_X87_LONG_DOUBLE)
if(NOT PARTICLESIMS_HAVE_X87_LONG_DOUBLE)
  message(FATAL_ERROR
    "This compiler's long double is not the x87 80-bit extended format. "
    "The simulations need it to reproduce their arithmetic bit for bit; "
    "build on x86-64 Linux with GCC or Clang.")
endif()

add_compile_options(-ffp-contract=off)
foreach(flag IN ITEMS -ffast-math -march=native -Ofast)
  if(CMAKE_CXX_FLAGS MATCHES "${flag}")
    message(FATAL_ERROR "${flag} changes the simulations' results; remove it from CMAKE_CXX_FLAGS.")
  endif()
endforeach()
