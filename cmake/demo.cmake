# Runs tavik on a synthetic six-disk set in a folder of its own and shows what it wrote.
# Called by the demo target with TAVIK, MAKE_SET and DIR.
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}/out")
execute_process(COMMAND "${MAKE_SET}" "${DIR}/SET.d88" RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "could not write ${DIR}/SET.d88")
endif()

# In a UTF-8 locale the messages are UTF-8, whatever the locale the build runs in.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C.UTF-8 "${TAVIK}" "${DIR}/SET.d88"
                WORKING_DIRECTORY "${DIR}/out" OUTPUT_VARIABLE messages ERROR_VARIABLE errors
                RESULT_VARIABLE status)

message("cd ${DIR}/out && ${TAVIK} ../SET.d88")
message("${messages}${errors}exit status ${status}\n")

file(GLOB names RELATIVE "${DIR}/out" "${DIR}/out/*")
list(SORT names)
list(LENGTH names count)
set(line "")
set(column 0)
foreach(name IN LISTS names)
  file(SIZE "${DIR}/out/${name}" size)
  string(APPEND line "  ${name} ${size}")
  math(EXPR column "${column} + 1")
  if(column EQUAL 6)
    message("${line}")
    set(line "")
    set(column 0)
  endif()
endforeach()
if(NOT line STREQUAL "")
  message("${line}")
endif()
message("${count} files (name and size in bytes) in ${DIR}/out")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tavik ended with status ${status}")
endif()
