# Checks that a Linux program runs on systems with an older C library than the build machine's:
#   cmake -DPROGRAM=<program> [-DREADELF=readelf] [-DGLIBC_MAX=2.34] -P check_glibc.cmake
# It fails when the program needs a GLIBC_ symbol version above GLIBC_MAX, or names in its
# NEEDED entries a library other than the C library, its dynamic loader and GCC's libgcc_s
# (every other library is linked in, or opened at the first request). Binutils' readelf reads
# programs of every architecture, so a cross build's program is checked the same way.
if(NOT DEFINED PROGRAM)
  message(FATAL_ERROR "check_glibc.cmake: PROGRAM is not set")
endif()
if(NOT DEFINED READELF)
  set(READELF readelf)
endif()
if(NOT DEFINED GLIBC_MAX)
  set(GLIBC_MAX 2.34)
endif()

execute_process(COMMAND ${READELF} --wide --version-info --dynamic ${PROGRAM}
                RESULT_VARIABLE status OUTPUT_VARIABLE dump ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READELF} cannot read ${PROGRAM}: ${error}")
endif()

# Each GLIBC_ version the program needs: numbered ones, and the named ones with the release
# that brought them (a program with packed relative relocations needs GLIBC_ABI_DT_RELR).
string(REGEX MATCHALL "Name: GLIBC_[A-Z0-9_.]+" needed_names "${dump}")
list(TRANSFORM needed_names REPLACE "Name: " "")
list(REMOVE_DUPLICATES needed_names)
if(NOT needed_names)
  message(FATAL_ERROR "${PROGRAM} needs no GLIBC_ symbol version: not a program linked with glibc")
endif()
set(needed_versions)
set(above)
foreach(name IN LISTS needed_names)
  if(name MATCHES "^GLIBC_([0-9]+(\\.[0-9]+)*)$")
    set(version ${CMAKE_MATCH_1})
  elseif(name STREQUAL "GLIBC_ABI_DT_RELR")
    set(version 2.36)
  else()
    set(version 9999)  # GLIBC_PRIVATE, or a name this check does not know: never allowed
  endif()
  list(APPEND needed_versions ${name})
  if(version VERSION_GREATER GLIBC_MAX)
    list(APPEND above ${name})
  endif()
endforeach()
list(SORT needed_versions COMPARE NATURAL)

string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" needed_entries "${dump}")
set(libraries)
set(unexpected)
foreach(entry IN LISTS needed_entries)
  string(REGEX REPLACE ".*\\[([^]]+)\\]$" "\\1" library "${entry}")
  list(APPEND libraries ${library})
  if(NOT library MATCHES "^(libc\\.so\\.6|libgcc_s\\.so\\.1|ld-linux[-a-z0-9_]*\\.so\\.[0-9]+)$")
    list(APPEND unexpected ${library})
  endif()
endforeach()

list(JOIN needed_versions " " versions_text)
list(JOIN libraries " " libraries_text)
message(STATUS "${PROGRAM}: GLIBC versions ${versions_text}; libraries ${libraries_text}")
if(above)
  list(JOIN above " " above_text)
  message(FATAL_ERROR "${PROGRAM} needs ${above_text}, above GLIBC_${GLIBC_MAX}")
endif()
if(unexpected)
  list(JOIN unexpected " " unexpected_text)
  message(FATAL_ERROR "${PROGRAM} loads ${unexpected_text} at start")
endif()
