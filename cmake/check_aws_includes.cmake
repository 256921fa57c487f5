# The AWS client's public face, checked: code above the client (src/cmd, contacts, awsservices,
# cli, config and main.cpp) includes only the headers directly in src/aws, and those headers
# include none of the client's internal ones (core/, dynamodb/, credentials/, testing/).
# Unit tests (*_test.cpp) may reach inside, as benchmarks and fuzz targets do.
#
#   cmake -DROOT=<source tree> -P check_aws_includes.cmake
#
# Fails with one line per include that reaches inside: "<file>:<line>: <the include>".
if(ROOT)
  get_filename_component(ROOT "${ROOT}" ABSOLUTE)
else()
  message(FATAL_ERROR "ROOT must name the source tree")
endif()

set(files)
foreach(dir cmd contacts awsservices cli config)
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${ROOT} ${ROOT}/src/${dir}/*)
  list(APPEND files ${found})
endforeach()
file(GLOB public LIST_DIRECTORIES false RELATIVE ${ROOT} ${ROOT}/src/aws/*.h)
list(APPEND files ${public})
if(EXISTS ${ROOT}/src/main.cpp)
  list(APPEND files src/main.cpp)
endif()
list(FILTER files INCLUDE REGEX "\\.(h|cpp)$")
list(FILTER files EXCLUDE REGEX "_test\\.cpp$")
list(SORT files)

set(reaching)
foreach(file ${files})
  file(STRINGS ${ROOT}/${file} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"](aws/[^/\">]+/[^\">]*)[\">]")
      list(APPEND reaching "${file}:${number}: ${CMAKE_MATCH_1}")
    endif()
  endforeach()
endforeach()

if(reaching)
  list(JOIN reaching "\n" report)
  message(FATAL_ERROR "Includes that reach inside the AWS client (use a header directly in "
                      "src/aws, or give what is needed a public home there):\n${report}")
endif()
list(LENGTH files checked)
message(STATUS "${checked} files include only the AWS client's public headers")
