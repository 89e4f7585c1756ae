# Debian package: `cmake --build build --target package` writes
# quorvel_<version>_<arch>.deb into the build folder.
#
#   /opt/quorvel/quorvel                the program (also /usr/bin/quorvel)
#   /opt/quorvel/DB_NOVO.FBD            the empty database, at this version's schema
#   /opt/quorvel/quorvel.package        marks the folder as the package's: the
#                                       program then keeps its program folder in
#                                       the user's data folder, made from...
#   /etc/quorvel/Config.ini             ...the installation settings and
#   /etc/quorvel/db/config.txt          ...the company file the distributor fills in
#   /usr/share/applications/quorvel.desktop and the icon
#
# The runtime dependencies are the packages of the libraries the program
# links (found by dpkg-shlibdeps when it is there) and of what it loads at
# run time: the Firebird driver of Qt SQL, the embedded engine, the SVG icon
# support.

set(QUORVEL_PACKAGE_COMPANY "Brenvale" CACHE STRING
  "Company name shipped as /etc/quorvel/db/config.txt (the distributor's, as the address directory knows it)")
set(QUORVEL_PACKAGE_CONFIG "${CMAKE_SOURCE_DIR}/packaging/Config.ini" CACHE FILEPATH
  "Installation settings shipped as /etc/quorvel/Config.ini")
set(QUORVEL_PACKAGE_MAINTAINER "Quorvel <suporte@quorvel.invalid>" CACHE STRING
  "Maintainer of the Debian package")

set(QUORVEL_PACKAGE_FILES ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${QUORVEL_PACKAGE_FILES})
file(WRITE ${QUORVEL_PACKAGE_FILES}/config.txt "${QUORVEL_PACKAGE_COMPANY}\r\n")
file(WRITE ${QUORVEL_PACKAGE_FILES}/quorvel.package
  "Installed by the quorvel package. The program folder (database, settings, banners,\n"
  "integration folders) is the user's data folder, ~/.local/share/Quorvel, made on the\n"
  "first start from /etc/quorvel and DB_NOVO.FBD; QUORVEL_HOME overrides it.\n")
file(WRITE ${QUORVEL_PACKAGE_FILES}/conffiles "/etc/quorvel/Config.ini\n/etc/quorvel/db/config.txt\n")
file(CREATE_LINK /opt/quorvel/quorvel ${QUORVEL_PACKAGE_FILES}/quorvel SYMBOLIC)

install(TARGETS quorvel RUNTIME DESTINATION opt/quorvel)
install(FILES ${CMAKE_BINARY_DIR}/DB_NOVO.FBD ${QUORVEL_PACKAGE_FILES}/quorvel.package DESTINATION opt/quorvel)
install(FILES ${QUORVEL_PACKAGE_FILES}/quorvel DESTINATION usr/bin)
install(FILES packaging/quorvel.desktop DESTINATION usr/share/applications)
install(FILES packaging/quorvel.svg DESTINATION usr/share/icons/hicolor/scalable/apps)
install(FILES ${QUORVEL_PACKAGE_CONFIG} DESTINATION etc/quorvel RENAME Config.ini)
install(FILES ${QUORVEL_PACKAGE_FILES}/config.txt DESTINATION etc/quorvel/db)

set(QUORVEL_PACKAGE_DEPENDS
  libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6sql6 libqt6sql6-ibase
  libqt6printsupport6 libqt6concurrent6 libqt6svg6
  libfbclient2 firebird3.0-server-core
  libsodium23 libzip4 libfreexl1 zlib1g)
if(TARGET Qt6::WebEngineWidgets)
  list(APPEND QUORVEL_PACKAGE_DEPENDS libqt6webenginewidgets6)
endif()
list(JOIN QUORVEL_PACKAGE_DEPENDS ", " QUORVEL_PACKAGE_DEPENDS_TEXT)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR Quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QUORVEL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Emissão de pedidos para distribuidoras farmacêuticas")
set(CPACK_PACKAGE_DESCRIPTION "Cliente de pedidos da distribuidora: mantém os dados comerciais do usuário num banco
Firebird embutido, monta os pedidos pelas regras da distribuidora e os troca com o
servidor dela.")
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_DEPENDS ${QUORVEL_PACKAGE_DEPENDS_TEXT})
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
find_program(QUORVEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUORVEL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${QUORVEL_PACKAGE_FILES}/conffiles)
include(CPack)
