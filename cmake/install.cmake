# What `cmake --install` puts under the prefix: the program, its completion scripts where each
# shell looks for them, and its manual page. The completion scripts are written at build time
# by the program itself, so they always match the command tree that was built.
include(GNUInstallDirs)

set(QUILLET_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
# file name in the build tree | shell
set(quillet_completions
    "bash-completion/quillet|bash"
    "zsh/_quillet|zsh"
    "fish/quillet.fish|fish"
    "powershell/quillet.ps1|powershell")

# A cross build can only run the program through an emulator (wine for the Windows build).
set(QUILLET_WRITE_COMPLETIONS ON)
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(STATUS "No CMAKE_CROSSCOMPILING_EMULATOR: completion scripts are not written")
  set(QUILLET_WRITE_COMPLETIONS OFF)
endif()

set(quillet_completion_files)
foreach(entry IN LISTS quillet_completions)
  if(NOT QUILLET_WRITE_COMPLETIONS)
    break()
  endif()
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 file)
  list(GET entry 1 shell)
  set(output ${QUILLET_GENERATED_DIR}/completions/${file})
  get_filename_component(output_dir ${output} DIRECTORY)
  file(MAKE_DIRECTORY ${output_dir})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:quillet>"
            "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" -DSHELL=${shell}
            -DHOME_DIR=${QUILLET_GENERATED_DIR}/empty-home -DOUTPUT=${output}
            -P ${PROJECT_SOURCE_DIR}/cmake/write_completion.cmake
    DEPENDS quillet ${PROJECT_SOURCE_DIR}/cmake/write_completion.cmake
    COMMENT "Writing the ${shell} completion script"
    VERBATIM)
  list(APPEND quillet_completion_files ${output})
endforeach()
add_custom_target(quillet_completions ALL DEPENDS ${quillet_completion_files})

# The manual page names the build's organisation settings and version; it is installed
# compressed, as man reads it and Debian's policy asks.
configure_file(${PROJECT_SOURCE_DIR}/docs/quillet.1.in ${QUILLET_GENERATED_DIR}/man/quillet.1 @ONLY)

# quillet_gzip(INPUT OUTPUT TARGET): OUTPUT is INPUT compressed with `gzip -9n` (no name or time
# stamp in it, so the same input gives the same bytes), made by the target TARGET of ALL.
function(quillet_gzip input output target)
  add_custom_command(
    OUTPUT ${output}
    COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" gzip ${input} ${output}
    DEPENDS ${input}
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
quillet_gzip(${QUILLET_GENERATED_DIR}/man/quillet.1 ${QUILLET_GENERATED_DIR}/man/quillet.1.gz
             quillet_manual_page)

install(TARGETS quillet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(QUILLET_WRITE_COMPLETIONS)
  install(FILES ${QUILLET_GENERATED_DIR}/completions/bash-completion/quillet
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
  # zsh reads vendor-completions on Debian and site-functions on the RPM systems (Fedora, RHEL,
  # Amazon Linux): `cmake --install`, the tarball and the Debian package take Debian's place
  # (component zsh_vendor), the RPM the other (component zsh_site, which `cmake --install`
  # leaves out); cmake/cpack_generator.cmake picks one for each package.
  install(FILES ${QUILLET_GENERATED_DIR}/completions/zsh/_quillet
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions COMPONENT zsh_vendor)
  install(FILES ${QUILLET_GENERATED_DIR}/completions/zsh/_quillet
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/site-functions COMPONENT zsh_site
          EXCLUDE_FROM_ALL)
  install(FILES ${QUILLET_GENERATED_DIR}/completions/fish/quillet.fish
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/fish/vendor_completions.d)
endif()
install(FILES ${QUILLET_GENERATED_DIR}/man/quillet.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
