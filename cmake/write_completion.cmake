# Writes the completion script that the built program prints for one shell:
#   cmake -DPROGRAM=<quillet> [-DEMULATOR=<runner>] -DSHELL=<bash|zsh|fish|powershell>
#         -DHOME_DIR=<empty directory> -DOUTPUT=<file> -P write_completion.cmake
# The program runs with an empty home directory, so that no configuration file of the person
# building can stop it; the script goes to OUTPUT only when the program succeeded.
foreach(var PROGRAM SHELL HOME_DIR OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "write_completion.cmake: ${var} is not set")
  endif()
endforeach()

file(MAKE_DIRECTORY "${HOME_DIR}")
set(ENV{HOME} "${HOME_DIR}")
set(ENV{USERPROFILE} "${HOME_DIR}")
unset(ENV{HOMEDRIVE})
unset(ENV{HOMEPATH})

execute_process(
  COMMAND ${EMULATOR} "${PROGRAM}" completion "${SHELL}"
  OUTPUT_FILE "${OUTPUT}.tmp"
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}.tmp")
  message(FATAL_ERROR "${PROGRAM} completion ${SHELL} failed (${status}):\n${errors}")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
