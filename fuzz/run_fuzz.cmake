# A bounded fuzz run: new inputs go to a scratch folder, the committed seeds are only read.
# Any crash, leak, sanitizer report or time-out fails the run.
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fuzz-new)
string(RANDOM LENGTH 8 tag)
set(scratch ${CMAKE_CURRENT_BINARY_DIR}/fuzz-new/${tag})
file(MAKE_DIRECTORY ${scratch})
execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
                        -artifact_prefix=${scratch}/ ${scratch} ${CORPUS}
                RESULT_VARIABLE rc)
file(REMOVE_RECURSE ${scratch})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed: ${rc}")
endif()
