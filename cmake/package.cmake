# Packages, built by `make package` (cpack in a Linux release build), each for the build's target
# architecture (a cross build packages for the system it builds for, never for the build machine):
#   - a Debian package (CPack's DEB generator) of what install.cmake installs, under /usr, with
#     its runtime dependencies found by dpkg-shlibdeps (the C library and GCC's libgcc_s: the
#     release build carries its other libraries inside it), plus libcurl, which the program opens
#     at run time rather than linking it; with the copyright file and changelog that Debian's
#     policy asks for, so that lintian finds nothing to report;
#   - an RPM (CPack's RPM generator, rpmbuild) of the same files, for Amazon Linux, RHEL and
#     Fedora: rpmbuild finds the linked libraries; the ones opened at run time (libcurl and
#     OpenSSL 3's libcrypto) are required by the names those systems' packages provide;
#   - quillet-<version>-linux-<arch>.tar.gz, packaged in the portable program's build: the tree
#     of `make install` under one folder, for a machine where the user is not root or that no
#     package fits (another C library, an older libcurl or OpenSSL);
#   - the package_windows target: a zip of the Windows release build's quillet.exe
#     (QUILLET_WINDOWS_EXE) with the PowerShell completion script, for operators' Windows
#     workstations.
set(QUILLET_PACKAGE_MAINTAINER "quillet maintainers <quillet-maintainers${QUILLET_ORG_MAIL_SUFFIX}>"
    CACHE STRING "Maintainer named in the Debian package")
set(QUILLET_WINDOWS_EXE "${PROJECT_SOURCE_DIR}/build/windows-release/quillet.exe"
    CACHE FILEPATH "The Windows release build's program, zipped by the package_windows target")

# The target's architecture as each packaging system names it.
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" quillet_processor)
if(quillet_processor MATCHES "^(x86_64|amd64|x64)$")
  set(QUILLET_DEB_ARCH amd64)
  set(QUILLET_RPM_ARCH x86_64)
elseif(quillet_processor MATCHES "^(aarch64|arm64)$")
  set(QUILLET_DEB_ARCH arm64)
  set(QUILLET_RPM_ARCH aarch64)
else()
  message(FATAL_ERROR "No package architecture known for the processor ${CMAKE_SYSTEM_PROCESSOR}")
endif()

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
# The tarball holds the portable program (QUILLET_PORTABLE), which needs nothing of the system;
# the Debian package and the RPM hold the system-linked one, as the distributions' policies ask.
if(QUILLET_PORTABLE)
  set(CPACK_GENERATOR TGZ)
else()
  set(CPACK_GENERATOR DEB RPM)
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Settings that differ between the generators (cmake/cpack_generator.cmake reads them).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_generator.cmake)
set(CPACK_QUILLET_TARBALL_NAME "quillet-${PROJECT_VERSION}-linux-${QUILLET_RPM_ARCH}")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QUILLET_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps adds the linked libraries to this list. libcurl from 7.66, which has
# curl_multi_poll (the program takes the older form of newer options); Ubuntu 22.04 has 7.81.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.66.0)")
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
# The Debian package's components; cmake/cpack_generator.cmake swaps the zsh one for the RPM.
set(CPACK_COMPONENTS_ALL Unspecified debian_doc zsh_vendor)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEB_COMPONENT_INSTALL ON)

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_ARCHITECTURE ${QUILLET_RPM_ARCH})
set(CPACK_RPM_PACKAGE_RELEASE 1)
# RPM's summaries start with a capital letter.
string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 0 1 summary_first)
string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 1 -1 summary_rest)
string(TOUPPER "${summary_first}" summary_first)
set(CPACK_RPM_PACKAGE_SUMMARY "${summary_first}${summary_rest}")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RPM_PACKAGE_LICENSE "LicenseRef-quillet-unlicensed")
set(CPACK_RPM_PACKAGE_GROUP "Applications/System")
set(CPACK_RPM_COMPONENT_INSTALL ON)
# The libraries opened at run time, by their sonames: the capabilities that the packages of
# libcurl (libcurl and libcurl-minimal) and of OpenSSL 3 (openssl-libs) provide. rpm marks the
# sonames of every 64-bit ELF target with "(64bit)", aarch64 included.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(rpm_soname_marker "(64bit)")
else()
  set(rpm_soname_marker "")
endif()
set(CPACK_RPM_PACKAGE_REQUIRES
    "libcurl.so.4()${rpm_soname_marker}, libcrypto.so.3()${rpm_soname_marker}")
# The files are stripped already, by the target's own strip; rpm's build scripts would run the
# build machine's, which cannot read another architecture's programs. No build-id links either:
# the package owns nothing outside its own paths.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define __strip /bin/true
%define _build_id_links none
%define packager ${QUILLET_PACKAGE_MAINTAINER}")
set(CPACK_RPM_CHANGELOG_FILE ${QUILLET_GENERATED_DIR}/rpm/changelog)
configure_file(${PROJECT_SOURCE_DIR}/cmake/rpm/changelog.in ${CPACK_RPM_CHANGELOG_FILE} @ONLY)
# /usr and the shells' folders belong to the system's own packages.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/bash-completion /usr/share/bash-completion/completions /usr/share/zsh
    /usr/share/zsh/site-functions /usr/share/fish /usr/share/fish/vendor_completions.d
    /usr/share/doc /usr/share/man /usr/share/man/man1)
include(CPack)

set(windows_zip ${PROJECT_BINARY_DIR}/quillet-${PROJECT_VERSION}-windows-x86_64.zip)
add_custom_target(package_windows
  COMMAND ${CMAKE_COMMAND} -DEXE=${QUILLET_WINDOWS_EXE}
          -DCOMPLETION=${QUILLET_GENERATED_DIR}/completions/powershell/quillet.ps1
          -DOUTPUT=${windows_zip} -P ${PROJECT_SOURCE_DIR}/cmake/windows_zip.cmake
  DEPENDS quillet_completions
  COMMENT "Zipping ${QUILLET_WINDOWS_EXE} with the PowerShell completion script"
  VERBATIM)
