# Optimised Linux builds carry their C++ libraries inside the binary: with them as shared objects,
# the dynamic loader's symbol lookups were most of the start-up time of a short run. glibc stays
# shared, and libcurl is still opened at the first request (src/aws/core/curl_library.cpp).
# GCC's unwinder comes from the shared libgcc_s, which every glibc system has: the static one
# finds a program's unwind tables with _dl_find_object, which needs glibc 2.35, and the program
# must start on systems with glibc 2.34.
#
# Links libstdc++ statically, takes Debian's static archives of yaml-cpp, utf8proc
# and libdeflate, and compiles simdjson's single-file amalgamation from its Debian source
# package (Debian ships no static simdjson); scripts/bootstrap unpacks that source under the
# user's cache, outside the clone. Defines the targets the folders link with: yaml-cpp,
# PkgConfig::UTF8PROC, CRC32::CRC32 (libdeflate) and simdjson::simdjson.

# Sections that nothing references are dropped (a fifth of the binary: unused parts of the static
# libraries), which leaves fewer pages for a short run to fault in. The relative relocations are
# not packed (-z pack-relative-relocs): a program with packed ones needs GLIBC_ABI_DT_RELR, which
# came with glibc 2.36. The program stays position-independent, so that its own code keeps address
# randomisation; linked at a fixed address it would start a little faster (see
# docs/PERFORMANCE.md).
add_link_options(LINKER:-O1 LINKER:--gc-sections)
if(QUILLET_PORTABLE)
  # The portable program links everything statically (cmake/portable.cmake). glibc marks each of
  # its functions that would load NSS modules or other shared objects with a link warning; any
  # warning stops the link, so that none of them can slip in.
  add_link_options(LINKER:--fatal-warnings)
else()
  add_link_options(-static-libstdc++ -shared-libgcc)
endif()
# The C library ahead of libgcc_s among the program's libraries: the loader looks for each symbol
# in the order they are named, and nearly all of the program's come from the C library.
link_libraries(c)

# quillet_static_archive(TARGET ARCHIVE HEADER): an imported target for a Debian static archive.
function(quillet_static_archive target archive header)
  string(MAKE_C_IDENTIFIER "QUILLET_${archive}" library_var)
  string(MAKE_C_IDENTIFIER "QUILLET_${header}_DIR" include_var)
  find_library(${library_var} NAMES ${archive} REQUIRED)
  find_path(${include_var} NAMES ${header} REQUIRED)
  add_library(${target} STATIC IMPORTED)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION "${${library_var}}"
    INTERFACE_INCLUDE_DIRECTORIES "${${include_var}}")
endfunction()

quillet_static_archive(yaml-cpp libyaml-cpp.a yaml-cpp/yaml.h)
quillet_static_archive(PkgConfig::UTF8PROC libutf8proc.a utf8proc.h)
quillet_static_archive(CRC32::CRC32 libdeflate.a libdeflate.h)

# simdjson from its Debian source: the version of the installed headers, unpacked by bootstrap.
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(quillet_cache "$ENV{XDG_CACHE_HOME}/quillet")
else()
  set(quillet_cache "$ENV{HOME}/.cache/quillet")
endif()
set(QUILLET_SIMDJSON_SOURCE_DIR "${quillet_cache}/debian-src/simdjson" CACHE PATH
    "Unpacked Debian source of simdjson (scripts/bootstrap puts it there)")
set(simdjson_amalgamation "${QUILLET_SIMDJSON_SOURCE_DIR}/singleheader/simdjson.cpp")
if(NOT EXISTS "${simdjson_amalgamation}")
  message(FATAL_ERROR "${simdjson_amalgamation} is missing: run scripts/bootstrap, or configure "
                      "with -DQUILLET_STATIC_LIBS=OFF to link the shared libraries")
endif()
add_library(quillet_simdjson STATIC "${simdjson_amalgamation}")
target_include_directories(quillet_simdjson SYSTEM PUBLIC "${QUILLET_SIMDJSON_SOURCE_DIR}/singleheader")
add_library(simdjson::simdjson ALIAS quillet_simdjson)
