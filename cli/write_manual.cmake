# Writes the vuvictl manual page from its template: the version, and the
# command list GENERATOR prints. Beside OUTPUT goes OUTPUT.gz, compressed
# without a time stamp so that the same sources give the same package.
#   cmake -DGENERATOR=... -DTEMPLATE=... -DVERSION=... -DOUTPUT=... -DGZIP=... -P write_manual.cmake
execute_process(COMMAND ${GENERATOR} OUTPUT_VARIABLE commands RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR commands STREQUAL "")
  message(FATAL_ERROR "${GENERATOR} wrote no command list (status ${status})")
endif()
file(READ ${TEMPLATE} page)
string(FIND "${page}" "@VUVICTL_COMMANDS@\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${TEMPLATE} has no line @VUVICTL_COMMANDS@")
endif()
string(REPLACE "@VUVICTL_COMMANDS@\n" "${commands}" page "${page}")
string(REPLACE "@PROJECT_VERSION@" "${VERSION}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
execute_process(COMMAND ${GZIP} -9n -c INPUT_FILE ${OUTPUT} OUTPUT_FILE ${OUTPUT}.gz RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${OUTPUT}")
endif()
