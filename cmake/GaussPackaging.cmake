# The Debian package: exactly what `cmake --install` puts in place (the program, its desktop
# entry, icons, AppStream metadata and licence). Tests and benchmarks have no install rules, so
# BUILD_TESTING does not change the package. From the top of the tree:
#
#   cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
#     -DGAUSS_BUILD_BENCH=OFF
#   cmake --build build-pkg && cpack -G DEB --config build-pkg/CPackConfig.cmake -B build-pkg/package
#
# gives build-pkg/package/gauss_<version>_<arch>.deb. Its Depends line is computed by
# dpkg-shlibdeps (Debian packages dpkg-dev and file) from the libraries the program links, with
# Qt's translations added by name.
set(CPACK_PACKAGE_NAME gauss)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Gauss authors")
set(CPACK_PACKAGE_CONTACT "The Gauss authors <${GAUSS_CONTACT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "solve systems of linear equations by Gaussian elimination")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# An install rule with an absolute destination would ignore CMAKE_INSTALL_PREFIX and DESTDIR,
# and while packaging as root it would write into this machine's /usr: refuse it instead.
set(CPACK_ERROR_ON_ABSOLUTE_INSTALL_DESTINATION ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The program has no web page: the package names none.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's German texts of its own controls (the text boxes' context menus); without them they are
# English. dpkg-shlibdeps adds the libraries to this.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-translations-l10n)
# The summary above is the synopsis; CPack indents this as the extended description.
set(CPACK_PACKAGE_DESCRIPTION "Gaussverfahren für lineare Gleichungssysteme: a small German desktop tool
that solves a square system of linear equations A·x = b with any number of
unknowns (one to ten with the selector's arrow buttons, more by typing the
number or pasting a block from a spreadsheet) by Gaussian elimination with
partial pivoting in 80-bit extended precision. The coefficients and the
right-hand side are typed into tables; the solution is shown rounded to eight
decimal places, written with the desktop's decimal separator.

Ein kleines Werkzeug, das ein quadratisches lineares Gleichungssystem
A·x = b mit beliebig vielen Unbekannten (eine bis zehn mit den Pfeiltasten
der Auswahl, mehr durch Eintippen der Anzahl oder Einfügen eines Blocks aus
einer Tabellenkalkulation) nach dem Gaussverfahren mit Spaltenpivotsuche in
erweiterter Genauigkeit (80 Bit) löst. Koeffizienten und rechte Seite werden
in Tabellen eingetragen; die Lösung erscheint auf acht Nachkommastellen
gerundet, mit dem Dezimaltrennzeichen des Desktops.")

include(CPack)
