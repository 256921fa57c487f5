# The portable Linux program (QUILLET_PORTABLE): one static, position-independent executable with
# no program interpreter and no needed library, so that it starts on any Linux kernel that
# glibc's static programs support, whatever C library, libcurl and OpenSSL the system has.
#
# It links the static OpenSSL, c-ares and libcurl that scripts/linux-portable-deps builds
# (QUILLET_PORTABLE_DEPS) and binds their entry points at link time, as the Windows build does;
# glibc, libstdc++ and libgcc are linked statically too. Names are resolved through c-ares,
# never through glibc's NSS functions, which a static program cannot load modules for safely:
# the link fails when any of them is pulled in (cmake/check_static_link.cmake).
set(QUILLET_PORTABLE_DEPS "" CACHE PATH
    "Prefix of the static OpenSSL, c-ares and libcurl of the portable program (scripts/linux-portable-deps)")
if(NOT EXISTS "${QUILLET_PORTABLE_DEPS}/lib/libcurl.a")
  message(FATAL_ERROR "QUILLET_PORTABLE_DEPS=${QUILLET_PORTABLE_DEPS} holds no libcurl.a: "
                      "run scripts/linux-portable-deps amd64|arm64 and name the prefix it prints")
endif()
add_compile_definitions(QUILLET_PORTABLE)

set(portable_lib "${QUILLET_PORTABLE_DEPS}/lib")
set(portable_include "${QUILLET_PORTABLE_DEPS}/include")
# FindOpenSSL's targets, pointing at the prefix's archives and headers only.
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(OPENSSL_ROOT_DIR "${QUILLET_PORTABLE_DEPS}")
set(OPENSSL_INCLUDE_DIR "${portable_include}" CACHE PATH "" FORCE)
set(OPENSSL_CRYPTO_LIBRARY "${portable_lib}/libcrypto.a" CACHE FILEPATH "" FORCE)
set(OPENSSL_SSL_LIBRARY "${portable_lib}/libssl.a" CACHE FILEPATH "" FORCE)
find_package(OpenSSL REQUIRED COMPONENTS Crypto SSL)
find_package(Threads REQUIRED)

add_library(quillet_cares STATIC IMPORTED)
set_target_properties(quillet_cares PROPERTIES
  IMPORTED_LOCATION "${portable_lib}/libcares.a"
  INTERFACE_INCLUDE_DIRECTORIES "${portable_include}"
  INTERFACE_COMPILE_DEFINITIONS CARES_STATICLIB)
add_library(CURL::libcurl STATIC IMPORTED)
set_target_properties(CURL::libcurl PROPERTIES
  IMPORTED_LOCATION "${portable_lib}/libcurl.a"
  INTERFACE_INCLUDE_DIRECTORIES "${portable_include}"
  INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
  INTERFACE_LINK_LIBRARIES "OpenSSL::SSL;OpenSSL::Crypto;quillet_cares;Threads::Threads")
set(CURL_INCLUDE_DIRS "${portable_include}")
set(CURL_FOUND TRUE)

# Everything static, the program still position-independent (its own address randomisation).
add_link_options(-static-pie)
