# Install rules and the Debian package (scripts/package runs cpack on a release build).
# The programs go to bin, the factory files to share/tavrin/factory (the program copies them
# into each user's data folder), the desktop entry, icons, AppStream data and manual pages to
# their places in share.
include(GNUInstallDirs)
# Directories as the distribution makes them, whatever the builder's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(TAVRIN_PROGRAMS tavrin tavrin-admin tavrin-analyze tavrin-devsim tavrin-measure tavrin-normranges tavrin-report)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
foreach(program IN LISTS TAVRIN_PROGRAMS)
  if(TARGET ${program})
    # The project's libraries are static: the installed programs need no search path of their
    # own (Qt's project setup would give them one).
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "")
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/factory/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tavrin/factory
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${packaging}/tavrin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging}/tavrin.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging}/tavrin.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${packaging}/tavrin-256.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME tavrin.png)
install(FILES ${packaging}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Manual pages and the changelog are shipped compressed, reproducibly (no name or time inside).
set(compressed "")
file(GLOB man_pages CONFIGURE_DEPENDS ${packaging}/man/*.1)
foreach(page IN LISTS man_pages ITEMS ${packaging}/changelog)
  get_filename_component(name ${page} NAME)
  set(out ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh ${page} ${out}
    DEPENDS ${page} VERBATIM)
  list(APPEND compressed ${out})
  if(name STREQUAL "changelog")
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  else()
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
add_custom_target(tavrin_packaging_files ALL DEPENDS ${compressed})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "clinical workstation for an oscillometric blood-pressure device")
# CPack takes the synopsis from the summary and indents these lines itself; an empty line
# separates paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Keeps patients in a database, measures blood pressure with the cuff device over
a serial, USB or Bluetooth link, shows and corrects the recorded oscillograms,
estimates central hemodynamics, judges results against normative ranges and
prints protocols, statistics, graphs and distributions.

Each user's data stay in that user's own data folder with a private database
server of its own. The package also holds the command-line tools and a device
simulator for demonstrations.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "TAVRIN developers <packaging@tavrin.example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Beyond the linked libraries: the private server's programs (the server package without its
# system service), the Qt driver for it, and Qt's own translations.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "mariadb-server-core, libqt6sql6-mysql")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)

# The install rules checked on a temporary root (the package itself is built by scripts/package).
if(TAVRIN_TESTS)
  add_test(NAME Install.PlacesProgramsFactoryFilesDesktopEntryIconsAndManualPages
           COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DROOT=${CMAKE_BINARY_DIR}/install-check
                   -P ${PROJECT_SOURCE_DIR}/cmake/InstallCheck.cmake)
  set_tests_properties(Install.PlacesProgramsFactoryFilesDesktopEntryIconsAndManualPages PROPERTIES
                       LABELS install TIMEOUT 300)
endif()
