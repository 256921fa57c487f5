# Read by cpack before each generator runs (CPACK_PROJECT_CONFIG_FILE): what differs between
# the packages of one release build.
if(CPACK_GENERATOR STREQUAL "TGZ")
  # The tree of `make install` under one folder named after the archive; the Debian documents
  # (component debian_doc) stay out, as `cmake --install` leaves them out.
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_QUILLET_TARBALL_NAME}")
  set(CPACK_PACKAGING_INSTALL_PREFIX "")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
endif()
if(CPACK_GENERATOR STREQUAL "RPM")
  # The zsh completion goes where the RPM systems' zsh looks: /usr/share/zsh/site-functions.
  set(CPACK_COMPONENTS_ALL Unspecified debian_doc zsh_site)
endif()
