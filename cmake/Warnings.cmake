# Warnings for the project's own targets.
function(particlesims_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                         -Wno-sign-conversion -Werror=return-type)
endfunction()
