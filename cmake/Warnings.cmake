# Warnings for everything the project compiles.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror=return-type)

# Every build here is free of warnings. scripts/test.sh, which CI runs, turns
# them into errors so that a new one fails it; a user's or a packager's build
# only warns, whatever warnings their compiler has learnt since.
option(PARTICLESIMS_WERROR "Treat every compiler warning as an error" OFF)
if(PARTICLESIMS_WERROR)
  add_compile_options(-Werror)
endif()
