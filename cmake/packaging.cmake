# Install rules and packages. Linux: the plug-in into lib/vst/ (where hosts look), the LV2
# bundle into lib/lv2/plomtrill.lv2/, the CLAP plug-in into lib/clap/, the renderer, the
# standalone program (with its menu entry, icon and manual page), the manual pages and the
# documents, packed by CPack into a .deb. Windows: each build's DLL and .clap in its
# architecture's folder, packed with the README and licence into a zip.
# Included after every target is defined; one version, the project's, names everything.
include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Packaging needs the plug-ins and the renderer only: scripts/package builds those, and
# cpack must not build every test program first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(PLOMTRILL_PACKAGE_MAINTAINER "PlomTrill developers <plomtrill@users.noreply.example>"
    CACHE STRING "Maintainer named in the Debian package and its changelog")
set(plomtrill_staging ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${plomtrill_staging})

set(CPACK_PACKAGE_VENDOR "PlomTrill developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "16-voice sample-player instrument plug-in (VST 2.4, LV2, CLAP)")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(NOT WIN32)
  set(plomtrill_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/plomtrill)
  set(plomtrill_plain_file PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

  # lib/vst/ rather than the multiarch library folder: it is where hosts look, and where
  # plomtrill-render looks from bin/. A plug-in is opened, never run: no executable bit.
  install(TARGETS PlomTrillVST LIBRARY DESTINATION lib/vst ${plomtrill_plain_file})
  # The LV2 bundle, as one folder, into lib/lv2/: the folder LV2 hosts scan (/usr/lib/lv2/
  # from the package).
  if(TARGET plomtrill-lv2)
    install(TARGETS plomtrill_dsp plomtrill_ui LIBRARY DESTINATION lib/lv2/plomtrill.lv2
            ${plomtrill_plain_file})
    install(FILES ${PLOMTRILL_LV2_BUNDLE}/manifest.ttl ${PLOMTRILL_LV2_BUNDLE}/plomtrill.ttl
                  ${PLOMTRILL_LV2_BUNDLE}/presets.ttl
            DESTINATION lib/lv2/plomtrill.lv2)
  endif()
  # The CLAP plug-in into lib/clap/: /usr/lib/clap/ from the package, where CLAP hosts look.
  if(TARGET plomtrill-clap)
    install(TARGETS plomtrill-clap LIBRARY DESTINATION lib/clap ${plomtrill_plain_file})
  endif()

  if(TARGET plomtrill-render)
    install(TARGETS plomtrill-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    configure_file(${CMAKE_SOURCE_DIR}/docs/plomtrill-render.1.in
                   ${plomtrill_staging}/plomtrill-render.1 @ONLY)
    # -n leaves out name and time stamp, so the same source gives the same bytes.
    execute_process(COMMAND gzip -9nc ${plomtrill_staging}/plomtrill-render.1
                    OUTPUT_FILE ${plomtrill_staging}/plomtrill-render.1.gz COMMAND_ERROR_IS_FATAL ANY)
    install(FILES ${plomtrill_staging}/plomtrill-render.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()

  # The standalone program with its menu entry, the icon made from the picture, and its
  # manual page.
  if(TARGET plomtrill)
    install(TARGETS plomtrill RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${CMAKE_SOURCE_DIR}/standalone/plomtrill.desktop
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
    install(FILES ${PLOMTRILL_ICON}
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/128x128/apps)
    configure_file(${CMAKE_SOURCE_DIR}/docs/plomtrill.1.in ${plomtrill_staging}/plomtrill.1 @ONLY)
    execute_process(COMMAND gzip -9nc ${plomtrill_staging}/plomtrill.1
                    OUTPUT_FILE ${plomtrill_staging}/plomtrill.1.gz COMMAND_ERROR_IS_FATAL ANY)
    install(FILES ${plomtrill_staging}/plomtrill.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()

  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${plomtrill_doc_dir})
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${plomtrill_doc_dir}/docs
          FILES_MATCHING PATTERN "*.md")

  # The licence in Debian's machine-readable form; continuation lines are indented and
  # blank ones written as " .".
  file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence)
  string(REGEX REPLACE "^MIT License\n\n([^\n]*)\n\n" "" licence_body "${licence}")
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${licence}")
  set(copyright_holder "${CMAKE_MATCH_1}")
  string(STRIP "${licence_body}" licence_body)
  string(REPLACE "\n\n" "\n.\n" licence_body "${licence_body}")
  string(REPLACE "\n" "\n " licence_body "${licence_body}")
  file(WRITE ${plomtrill_staging}/copyright
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: PlomTrill\n\n"
       "Files: *\n"
       "Copyright: ${copyright_holder}\n"
       "License: Expat\n"
       " ${licence_body}\n")

  # A native package carries its changelog; one entry for the version being packed.
  # (string(TIMESTAMP) follows SOURCE_DATE_EPOCH when it is set.)
  string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(WRITE ${plomtrill_staging}/changelog
       "plomtrill (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
       "  * PlomTrill ${PROJECT_VERSION}.\n\n"
       " -- ${PLOMTRILL_PACKAGE_MAINTAINER}  ${changelog_date}\n")
  execute_process(COMMAND gzip -9nc ${plomtrill_staging}/changelog
                  OUTPUT_FILE ${plomtrill_staging}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${plomtrill_staging}/copyright ${plomtrill_staging}/changelog.gz
          DESTINATION ${plomtrill_doc_dir})

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME plomtrill)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PLOMTRILL_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends is worked out by dpkg-shlibdeps from the libraries the binaries link.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_PACKAGE_DESCRIPTION
      "PlomTrill is a software instrument: a 16-voice sample player with four built-in\n"
      "sounds, one per program, and a fixed-picture editor. This package installs the\n"
      "plug-in into /usr/lib/vst/, where Linux hosts look for VST 2.4 plug-ins, the\n"
      "same instrument as an LV2 bundle into /usr/lib/lv2/plomtrill.lv2/ and as a CLAP\n"
      "plug-in into /usr/lib/clap/, plomtrill-render, which renders a MIDI file through the\n"
      "plug-in to a WAV file, and plomtrill, the instrument on its own as a JACK client\n"
      "with its own window.")
  string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
else()
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(plomtrill_windows_arch x86)
  else()
    set(plomtrill_windows_arch x64)
  endif()
  install(TARGETS PlomTrillVST DESTINATION ${plomtrill_windows_arch} COMPONENT plugin)
  # A .clap is a DLL: it goes beside the VST 2 DLL (hosts find it in %COMMONPROGRAMFILES%\CLAP).
  if(TARGET plomtrill-clap)
    install(TARGETS plomtrill-clap DESTINATION ${plomtrill_windows_arch} COMPONENT plugin)
  endif()
  # Text files as Windows editors show them best.
  configure_file(${CMAKE_SOURCE_DIR}/README.md ${plomtrill_staging}/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${plomtrill_staging}/LICENSE.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${plomtrill_staging}/README.txt ${plomtrill_staging}/LICENSE.txt
          DESTINATION . COMPONENT documents)

  # One zip for both architectures: the tree that packs it also installs the other
  # Windows build tree's plug-in (scripts/package sets this).
  set(PLOMTRILL_WINDOWS_PARTNER_BUILD "" CACHE PATH
      "The other architecture's Windows build tree, whose DLL goes into the same zip")
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  if(PLOMTRILL_WINDOWS_PARTNER_BUILD)
    set(CPACK_PACKAGE_FILE_NAME PlomTrill-${PROJECT_VERSION}-windows)
    set(CPACK_INSTALL_CMAKE_PROJECTS
        "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/"
        "${PLOMTRILL_WINDOWS_PARTNER_BUILD};${PROJECT_NAME};plugin;/")
  else()
    set(CPACK_PACKAGE_FILE_NAME PlomTrill-${PROJECT_VERSION}-windows-${plomtrill_windows_arch})
  endif()
endif()

include(CPack)
