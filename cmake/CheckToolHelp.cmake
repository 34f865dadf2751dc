# Runs a tool with --help: it must end with status 0 and print its usage line ("Usage: <name>").
execute_process(COMMAND ${TOOL} --help RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NAME} --help ended with status ${status}:\n${out}${err}")
endif()
if(NOT "${out}${err}" MATCHES "[Uu]sage: ${NAME}")
  message(FATAL_ERROR "${NAME} --help printed no usage line \"Usage: ${NAME}\":\n${out}${err}")
endif()
