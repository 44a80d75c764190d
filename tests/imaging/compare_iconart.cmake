# Runs iconart [MODE] OUT and compares the file it writes, OUT, with the committed file
# COMMITTED.
execute_process(COMMAND ${ICONART} ${MODE} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "iconart failed: ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${COMMITTED} RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} differs from what tools/iconart writes")
endif()
