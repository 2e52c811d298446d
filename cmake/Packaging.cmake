# Installation (GNUInstallDirs) and the Debian package.
#
#   bin/pelarix                                   the program
#   share/pelarix/data, share/pelarix/pelarix.html  its data and help, found from bin/ as
#                                                 ../share/pelarix (src/platform/datafiles.cpp)
#   share/applications, share/mime/packages, share/icons/hicolor, share/metainfo
#   share/man/man1/pelarix.1.gz, share/man/de/man1/pelarix.1.gz
#   share/doc/pelarix/copyright, changelog.gz

set(PELARIX_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/pelarix)
set(PELARIX_INSTALL_FULL_DATADIR ${CMAKE_INSTALL_FULL_DATADIR}/pelarix)

set(PELARIX_MAINTAINER "Pelarix <pelarix@pelarix.de>" CACHE STRING
    "Maintainer named in the Debian package and its changelog")
set(PELARIX_HOMEPAGE "https://pelarix.de/" CACHE STRING
    "Home page named in the package and the AppStream data, which also load the screenshot from there")

install(DIRECTORY ${CMAKE_BINARY_DIR}/data DESTINATION ${PELARIX_INSTALL_DATADIR})
install(FILES ${CMAKE_BINARY_DIR}/pelarix.html DESTINATION ${PELARIX_INSTALL_DATADIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/de.pelarix.Pelarix.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# GeoPackage and shapefile types for "Öffnen mit", where shared-mime-info lacks them.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/de.pelarix.Pelarix.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
# The software centres' entry.
configure_file(${CMAKE_CURRENT_LIST_DIR}/de.pelarix.Pelarix.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/de.pelarix.Pelarix.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/de.pelarix.Pelarix.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The manual pages and the changelog are installed compressed, as distributions keep them
# (gzip -n: no name or time stamp, so the same sources give the same bytes).
find_program(PELARIX_GZIP gzip)
configure_file(${CMAKE_SOURCE_DIR}/docs/pelarix.1.in ${CMAKE_BINARY_DIR}/man/man1/pelarix.1 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/docs/pelarix.de.1.in ${CMAKE_BINARY_DIR}/man/de/man1/pelarix.1 @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/doc/changelog @ONLY)
set(pelarix_docs
    ${CMAKE_BINARY_DIR}/man/man1/pelarix.1 ${CMAKE_BINARY_DIR}/man/de/man1/pelarix.1 ${CMAKE_BINARY_DIR}/doc/changelog)
set(pelarix_compressed)
foreach(doc ${pelarix_docs})
  if(PELARIX_GZIP)
    add_custom_command(OUTPUT ${doc}.gz
      COMMAND ${PELARIX_GZIP} -9 -n -c ${doc} > ${doc}.gz
      DEPENDS ${doc}
      VERBATIM)
    list(APPEND pelarix_compressed ${doc}.gz)
  else()
    list(APPEND pelarix_compressed ${doc})
  endif()
endforeach()
add_custom_target(pelarix-docs ALL DEPENDS ${pelarix_compressed})
list(POP_FRONT pelarix_compressed man_en man_de changelog)
install(FILES ${man_en} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${man_de} DESTINATION ${CMAKE_INSTALL_MANDIR}/de/man1)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelarix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PELARIX_MAINTAINER})
# In English, as package descriptions are (translated through Debian's DDTP).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "map viewer for the book Dorvandel")
set(CPACK_PACKAGE_DESCRIPTION
    "Pelarix shows the map figures of the book \"Dorvandel\", a regional landscape\n\
model of agriculture, land use, soil, water and biotopes, through the book's\n\
table of contents, a diagram of the model's structure and an imitation of the\n\
scenario software it describes. It also opens raster and vector files of one's\n\
own that GDAL reads. The user interface is German; the demo data set of the\n\
fictional region Wendmark is included.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Folders rwxr-xr-x whatever the umask of the build; control files as dpkg makes them.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PELARIX_HOMEPAGE})
# The libraries come from dpkg-shlibdeps; what is loaded at run time only is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
