# Packages, built by `make package`:
#   - a Debian package (CPack's DEB generator) of what install.cmake installs, under /usr, with
#     its runtime dependencies found by dpkg-shlibdeps (the C library: the release build carries
#     its other libraries inside it), plus libcurl, which the program opens at run time rather
#     than linking it; with the copyright file and changelog that Debian's policy asks for, so
#     that lintian finds nothing to report;
#   - the package_windows target: a zip of the Windows build's quillet.exe (QUILLET_WINDOWS_EXE)
#     with the PowerShell completion script, for operators' Windows workstations.
set(QUILLET_PACKAGE_MAINTAINER "quillet maintainers <quillet-maintainers${QUILLET_ORG_MAIL_SUFFIX}>"
    CACHE STRING "Maintainer named in the Debian package")
set(QUILLET_WINDOWS_EXE "${PROJECT_SOURCE_DIR}/build/windows/quillet.exe"
    CACHE FILEPATH "The Windows build's program, zipped by the package_windows target")

set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VENDOR "${QUILLET_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_CONTACT "${QUILLET_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "search and change the contacts of AWS accounts in the qbx_accounts table")
# Lines of the control file's description stay within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "quillet searches the owner and technical contacts of an organisation's AWS
accounts, listed in the DynamoDB table qbx_accounts, and adds or removes
contacts of one account. It uses the AWS credentials of the AWS command line:
environment keys, profiles, IAM Identity Center logins and assumed roles.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package's architecture is the program's: Debian's name for the target processor (CPack
# would take the build machine's from dpkg, which is wrong for a cross build).
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
# dpkg-shlibdeps adds the linked libraries to this list.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= ${CURL_VERSION_STRING})")
# bash loads the completion script through bash-completion; libcurl needs the CA certificates.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion, ca-certificates")

# /usr/share/doc/quillet/copyright and changelog.gz (the name of a native package's changelog),
# in the package only: component debian_doc, which `cmake --install` leaves out.
set(debian_doc ${QUILLET_GENERATED_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${debian_doc}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${debian_doc}/changelog @ONLY)
quillet_gzip(${debian_doc}/changelog ${debian_doc}/changelog.gz quillet_debian_changelog)
install(FILES ${debian_doc}/copyright ${debian_doc}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian_doc EXCLUDE_FROM_ALL)
set(CPACK_COMPONENTS_ALL Unspecified debian_doc)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
include(CPack)

set(windows_zip ${PROJECT_BINARY_DIR}/quillet-${PROJECT_VERSION}-windows-x86_64.zip)
add_custom_target(package_windows
  COMMAND ${CMAKE_COMMAND} -DEXE=${QUILLET_WINDOWS_EXE}
          -DCOMPLETION=${QUILLET_GENERATED_DIR}/completions/powershell/quillet.ps1
          -DOUTPUT=${windows_zip} -P ${PROJECT_SOURCE_DIR}/cmake/windows_zip.cmake
  DEPENDS quillet_completions
  COMMENT "Zipping ${QUILLET_WINDOWS_EXE} with the PowerShell completion script"
  VERBATIM)
