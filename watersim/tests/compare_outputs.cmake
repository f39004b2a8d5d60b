# Runs two programs and fails unless they print the same, non-empty output.
execute_process(COMMAND ${FIRST} OUTPUT_VARIABLE first RESULT_VARIABLE first_rc)
execute_process(COMMAND ${SECOND} OUTPUT_VARIABLE second RESULT_VARIABLE second_rc)
if(NOT first_rc EQUAL 0 OR NOT second_rc EQUAL 0)
  message(FATAL_ERROR "a program failed: ${first_rc} ${second_rc}")
endif()
if(first STREQUAL "" OR NOT first STREQUAL second)
  message(FATAL_ERROR "outputs differ:\n${FIRST}:\n${first}\n${SECOND}:\n${second}")
endif()
