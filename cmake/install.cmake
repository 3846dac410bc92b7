# Where `cmake --install` puts the programs, their manual and the examples,
# and the packages CPack makes from that: a .deb on Debian (cpack -G DEB),
# a .zip from the Windows cross build (cpack -G ZIP).
include(GNUInstallDirs)

if(WIN32)
  # A Windows system keeps the programs and their manual together in the
  # folder the sysop unpacks them into, beside the mailer.
  set(zandrell_program_dir .)
  set(zandrell_document_dir .)
  set(zandrell_examples_dir examples)
else()
  set(zandrell_program_dir ${CMAKE_INSTALL_BINDIR})
  set(zandrell_document_dir ${CMAKE_INSTALL_DOCDIR})
  set(zandrell_examples_dir ${CMAKE_INSTALL_DOCDIR}/examples)
endif()

# The programs every package holds. The setup program joins them as soon
# as the build defines its target (before this file is included). Two components, so that a Windows
# package can take zandr286.exe from a 32-bit build and everything else
# from a 64-bit one.
set(ZANDRELL_INSTALLED_PROGRAMS zandrell zandr286)
install(TARGETS zandrell RUNTIME DESTINATION ${zandrell_program_dir} COMPONENT zandrell)
install(TARGETS zandr286 RUNTIME DESTINATION ${zandrell_program_dir} COMPONENT zandr286)
if(TARGET zrsetup)
  list(APPEND ZANDRELL_INSTALLED_PROGRAMS zrsetup)
  install(TARGETS zrsetup RUNTIME DESTINATION ${zandrell_program_dir} COMPONENT zandrell)
endif()

# The manual pages: every page in docs, in the man format, by section.
file(GLOB zandrell_manual_pages CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/docs/*.1 ${CMAKE_CURRENT_SOURCE_DIR}/docs/*.5)
# The examples: the ones for a Windows mailer's folder, and the ones for a
# POSIX system's cron, systemd and logrotate.
set(zandrell_examples_for_windows ZANDRELL.CFG zandrell-cfg.txt zandrell.bat)
set(zandrell_examples_for_posix zandrell.cron zandrell.service zandrell.timer zandrell.logrotate)
set(zandrell_documents)

if(NOT WIN32)
  # Debian's way: manual pages and the changelog compressed with gzip -9n
  # (no name, no date in the header, so every build makes the same bytes);
  # the copyright file as it is, in the machine-readable format.
  find_program(ZANDRELL_GZIP gzip REQUIRED)
  function(zandrell_compressed source output)
    get_filename_component(directory ${output} DIRECTORY)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${directory}
      COMMAND ${ZANDRELL_GZIP} -9n -c ${source} > ${output}
      DEPENDS ${source}
      COMMENT "Compressing ${source}"
      VERBATIM)
    set(zandrell_documents ${zandrell_documents} ${output} PARENT_SCOPE)
  endfunction()
  # zandr286 is zandrell built a second time: its page is zandrell's.
  foreach(page ${zandrell_manual_pages} ${CMAKE_CURRENT_SOURCE_DIR}/packaging/zandr286.1)
    get_filename_component(name ${page} NAME)
    get_filename_component(extension ${page} LAST_EXT)
    string(SUBSTRING ${extension} 1 -1 section)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/man/man${section}/${name}.gz)
    zandrell_compressed(${page} ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT zandrell)
  endforeach()
  foreach(document packaging/changelog README.md)
    get_filename_component(name ${document} NAME)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/doc/${name}.gz)
    zandrell_compressed(${CMAKE_CURRENT_SOURCE_DIR}/${document} ${compressed})
    install(FILES ${compressed} DESTINATION ${zandrell_document_dir} COMPONENT zandrell)
  endforeach()
  install(FILES packaging/copyright DESTINATION ${zandrell_document_dir} COMPONENT zandrell)
  # The examples stay as they are, small enough to copy and edit in place;
  # ZANDRELL.CFG and the batch file end their lines in CR LF already.
  list(TRANSFORM zandrell_examples_for_windows PREPEND examples/ OUTPUT_VARIABLE windows_examples)
  list(TRANSFORM zandrell_examples_for_posix PREPEND examples/ OUTPUT_VARIABLE posix_examples)
  install(FILES ${windows_examples} ${posix_examples} DESTINATION ${zandrell_examples_dir} COMPONENT zandrell)
else()
  # Windows reads text with CR LF line ends: every text file of the
  # package is copied with them, under a name Windows opens.
  function(zandrell_text_with_crlf source output)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -D input=${source} -D output=${output}
        -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/text_with_crlf.cmake
      DEPENDS ${source} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/text_with_crlf.cmake
      COMMENT "Copying ${source} with CR LF line ends"
      VERBATIM)
    set(zandrell_documents ${zandrell_documents} ${output} PARENT_SCOPE)
  endfunction()
  set(text ${CMAKE_CURRENT_BINARY_DIR}/text)
  zandrell_text_with_crlf(${CMAKE_CURRENT_SOURCE_DIR}/README.md ${text}/README.TXT)
  zandrell_text_with_crlf(${CMAKE_CURRENT_SOURCE_DIR}/LICENSE ${text}/LICENSE.TXT)
  install(FILES ${text}/README.TXT ${text}/LICENSE.TXT DESTINATION ${zandrell_document_dir} COMPONENT zandrell)
  foreach(example ${zandrell_examples_for_windows})
    zandrell_text_with_crlf(${CMAKE_CURRENT_SOURCE_DIR}/examples/${example} ${text}/examples/${example})
    install(FILES ${text}/examples/${example} DESTINATION ${zandrell_examples_dir} COMPONENT zandrell)
  endforeach()
  # Windows has no man: the pages go with the programs as plain text
  # (zandrell.1 as zandrell.txt, zandrell.cfg.5 as zandrell.cfg.txt).
  find_program(ZANDRELL_GROFF groff)
  if(ZANDRELL_GROFF)
    foreach(page ${zandrell_manual_pages})
      get_filename_component(name ${page} NAME_WLE)
      set(rendered ${CMAKE_CURRENT_BINARY_DIR}/man/${name}.txt)
      add_custom_command(OUTPUT ${rendered}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
        COMMAND ${ZANDRELL_GROFF} -man -Tascii -P-cbou ${page} > ${rendered}
        DEPENDS ${page}
        COMMENT "Rendering ${page} as text"
        VERBATIM)
      zandrell_text_with_crlf(${rendered} ${text}/${name}.txt)
      install(FILES ${text}/${name}.txt DESTINATION ${zandrell_document_dir} COMPONENT zandrell)
    endforeach()
  else()
    message(WARNING "groff not found: the Windows package goes without its manual")
  endif()
endif()
add_custom_target(packaged_documents ALL DEPENDS ${zandrell_documents})

set(CPACK_PACKAGE_NAME zandrell)
set(CPACK_PACKAGE_VENDOR "The Zandrell project")
set(CPACK_PACKAGE_CONTACT "The Zandrell project <zandrell@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "moves FidoNet netmail file attaches into the D'Bridge queue")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Zandrell takes the local, unsent file-attach messages of a FidoNet netmail\n"
  "directory (*.MSG), works out each destination and priority from the header\n"
  "and the INTL, TOPT and FLAGS control lines, and appends one line per\n"
  "attached file to the D'Bridge mailer's queue files, copying attached TIC\n"
  "files on the way. It runs unattended from a mailer event or a cron job,\n"
  "logs every step to ZANDRELL.LOG and reports by exit code.")
set(CPACK_STRIP_FILES ON)
# The package's directories rwxr-xr-x whatever the builder's umask.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/package_directory_modes.cmake)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # The zip is unpacked into the mailer's folder: its files stand at its
  # top, with no folder of their own around them.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  # The 32-bit build tree whose zandr286.exe the package takes; without it
  # the package takes both programs from this build.
  set(ZANDRELL_286_BUILD "" CACHE PATH "32-bit build tree that gives the Windows package its zandr286.exe")
  if(ZANDRELL_286_BUILD)
    set(CPACK_INSTALL_CMAKE_PROJECTS
      "${CMAKE_BINARY_DIR};zandrell;zandrell;/"
      "${ZANDRELL_286_BUILD};zandrell;zandr286;/")
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION comm)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The control files as dpkg-deb makes them: 0644, or 0755 for scripts.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  find_program(ZANDRELL_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(ZANDRELL_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
endif()
include(CPack)
