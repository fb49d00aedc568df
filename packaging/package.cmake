# Install rules of the program folder /opt/gdzc and the Debian package built from them by CPack
# (scripts/package.sh). data/ and backup/ are not installed: the package's install script makes
# them, so that no upgrade, remove or purge ever deletes the register.
set(GDZC_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(GDZC_INSTALL_DIR opt/gdzc)

if(TARGET gdzc)
    install(TARGETS gdzc RUNTIME DESTINATION ${GDZC_INSTALL_DIR})
endif()
install(FILES ${GDZC_PACKAGING_DIR}/gdzc.INI DESTINATION ${GDZC_INSTALL_DIR})
# The pictures offered by the picture window (drawn in packaging/pictures, see
# scripts/render-art.sh).
install(DIRECTORY ${GDZC_PACKAGING_DIR}/背景图 DESTINATION ${GDZC_INSTALL_DIR})

# /usr/bin/gdzc: the program finds its folder from its real path, so a link is enough.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
file(CREATE_LINK /opt/gdzc/gdzc ${CMAKE_BINARY_DIR}/packaging/gdzc SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/gdzc DESTINATION usr/bin)

install(FILES ${GDZC_PACKAGING_DIR}/gdzc.desktop DESTINATION usr/share/applications)
install(DIRECTORY ${GDZC_PACKAGING_DIR}/icons/hicolor DESTINATION usr/share/icons)
install(FILES ${GDZC_PACKAGING_DIR}/icons/gdzc.svg
        DESTINATION usr/share/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gdzc)
if(PROJECT_VERSION)
    set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "gdzc <root@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "翠岭固定资产管理系统 — fixed-asset register")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "翠岭固定资产管理系统 — fixed-asset register
A desktop program with which an organisation keeps its register of fixed assets: \
acquisition, change, disposal, lending and return, repairs and monthly depreciation, \
with per-operator permissions, over one encrypted database file in /opt/gdzc/data.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries from shlibdeps; fonts, Qt's own Chinese texts and addgroup are needed at run time
# but not linked.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, qt6-translations-l10n, adduser")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${GDZC_PACKAGING_DIR}/debian/conffiles
    ${GDZC_PACKAGING_DIR}/debian/postinst
    ${GDZC_PACKAGING_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The package test builds the package from this build tree once, into a temporary folder.
if(TARGET tst_package)
    add_dependencies(tst_package gdzc)
    target_compile_definitions(tst_package PRIVATE
        GDZC_BUILD_DIR="${CMAKE_BINARY_DIR}" GDZC_CPACK="${CMAKE_CPACK_COMMAND}")
endif()
