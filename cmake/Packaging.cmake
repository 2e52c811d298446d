# Installation and the Debian package.
#
# The program finds its data and help beside its executable, so all three live together in
# lib/pelarix; bin/pelarix is a symbolic link to it (applicationDirPath() follows the link).

set(PELARIX_INSTALL_DIR lib/pelarix)

install(DIRECTORY ${CMAKE_BINARY_DIR}/data DESTINATION ${PELARIX_INSTALL_DIR})
install(FILES ${CMAKE_BINARY_DIR}/pelarix.html DESTINATION ${PELARIX_INSTALL_DIR})
install(CODE [[
  set(bindir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
  file(MAKE_DIRECTORY "${bindir}")
  message(STATUS "Installing: ${bindir}/pelarix -> ../lib/pelarix/pelarix")
  file(CREATE_LINK ../lib/pelarix/pelarix "${bindir}/pelarix" SYMBOLIC)
]])
install(FILES ${CMAKE_CURRENT_LIST_DIR}/de.pelarix.Pelarix.desktop DESTINATION share/applications)
# GeoPackage and shapefile types for "Öffnen mit", where shared-mime-info lacks them.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/de.pelarix.Pelarix.xml DESTINATION share/mime/packages)

set(PELARIX_MAINTAINER "Pelarix <pelarix@invalid>" CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelarix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PELARIX_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kartenbetrachter zum Buch Dorvandel")
set(CPACK_PACKAGE_DESCRIPTION
    "Pelarix zeigt die Kartenabbildungen des Buchs „Dorvandel“ über ein regionales\n\
Landschaftsmodell: über das Inhaltsverzeichnis, ein Modell-Strukturdiagramm und eine\n\
nachgebildete Szenario-Oberfläche. Mit dem Beispieldatensatz der Region Wendmark.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps; what is loaded at run time only is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
