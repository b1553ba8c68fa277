# Runs zemvar on a scratch copy of the example BBS, so the repository stays
# as it is, then shows what was written.
#   cmake -DZEMVAR=<binary> -DSOURCE=<example dir> -DSCRATCH=<dir> -P run.cmake

file(REMOVE_RECURSE "${SCRATCH}")
file(COPY "${SOURCE}/" DESTINATION "${SCRATCH}" PATTERN "run.cmake" EXCLUDE)

message("Running: zemvar caller.log   (in ${SCRATCH})")
execute_process(COMMAND "${ZEMVAR}" caller.log
                WORKING_DIRECTORY "${SCRATCH}"
                RESULT_VARIABLE status)
message("")
message("exit status ${status}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zemvar failed")
endif()

foreach(name LASTCALR.BBS LASTCALR.ANS zemvar.log)
  file(SIZE "${SCRATCH}/${name}" size)
  message("wrote ${SCRATCH}/${name} (${size} bytes)")
endforeach()

# The monochrome bulletin is code page 437; shown here converted for a
# UTF-8 terminal.
find_program(ICONV iconv)
if(ICONV)
  message("\nThe monochrome bulletin:")
  execute_process(COMMAND "${ICONV}" -f CP437 -t UTF-8 "${SCRATCH}/LASTCALR.BBS")
endif()
