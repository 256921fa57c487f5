# Zips the Windows program with its PowerShell completion script:
#   cmake -DEXE=<quillet.exe> -DCOMPLETION=<quillet.ps1> -DOUTPUT=<file.zip> -P windows_zip.cmake
# The zip holds one folder named after it, with quillet.exe and quillet.ps1.
foreach(var EXE COMPLETION OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "windows_zip.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT EXISTS "${EXE}")
  message(FATAL_ERROR "${EXE} does not exist: build it with 'make windows' first")
endif()

get_filename_component(name "${OUTPUT}" NAME_WLE)
get_filename_component(work "${OUTPUT}" DIRECTORY)
set(stage "${work}/${name}")
file(REMOVE_RECURSE "${stage}" "${OUTPUT}")
file(MAKE_DIRECTORY "${stage}")
file(COPY_FILE "${EXE}" "${stage}/quillet.exe")
file(COPY_FILE "${COMPLETION}" "${stage}/quillet.ps1")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf "${OUTPUT}" --format=zip "${name}"
  WORKING_DIRECTORY "${work}"
  RESULT_VARIABLE status)
file(REMOVE_RECURSE "${stage}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not write ${OUTPUT}")
endif()
message(STATUS "Wrote ${OUTPUT}")
