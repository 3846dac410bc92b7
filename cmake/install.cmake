# Where `cmake --install` puts the programs and their manual, and the
# packages CPack makes from that: a .deb on Debian (cpack -G DEB), a .zip
# from the Windows cross build (cpack -G ZIP).
include(GNUInstallDirs)

if(WIN32)
  # A Windows system keeps the programs and their manual together in the
  # folder the sysop unpacks them into, beside the mailer.
  set(zandrell_program_dir .)
  set(zandrell_document_dir .)
else()
  set(zandrell_program_dir ${CMAKE_INSTALL_BINDIR})
  set(zandrell_document_dir ${CMAKE_INSTALL_DOCDIR})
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

# The manual pages: every page in docs, in the man format.
file(GLOB zandrell_manual_pages RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/docs/*.1)
if(NOT WIN32)
  install(FILES ${zandrell_manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT zandrell)
else()
  # Windows has no man: the pages go with the programs as plain text.
  find_program(ZANDRELL_GROFF groff)
  if(ZANDRELL_GROFF)
    set(rendered_pages)
    foreach(page ${zandrell_manual_pages})
      get_filename_component(name ${page} NAME_WE)
      set(text ${CMAKE_CURRENT_BINARY_DIR}/${name}.txt)
      add_custom_command(OUTPUT ${text}
        COMMAND ${ZANDRELL_GROFF} -man -Tascii -P-cbou ${CMAKE_CURRENT_SOURCE_DIR}/${page} > ${text}
        DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${page}
        COMMENT "Rendering ${page} as text"
        VERBATIM)
      list(APPEND rendered_pages ${text})
    endforeach()
    add_custom_target(manual_text ALL DEPENDS ${rendered_pages})
    install(FILES ${rendered_pages} DESTINATION ${zandrell_document_dir} COMPONENT zandrell)
  else()
    message(WARNING "groff not found: the Windows package goes without its manual")
  endif()
endif()
install(FILES README.md DESTINATION ${zandrell_document_dir} COMPONENT zandrell OPTIONAL)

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

if(WIN32)
  set(CPACK_GENERATOR ZIP)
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
  find_program(ZANDRELL_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(ZANDRELL_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
endif()
include(CPack)
