# Install rules of the program and the Debian package built from them by CPack
# (scripts/package.sh), laid out by the Filesystem Hierarchy Standard:
#   /usr/lib/gdzc/           the program folder: the program, and links made by the install
#                            script to its settings, register and backups
#   /etc/gdzc/gdzc.INI       the settings (a conffile; /usr/lib/gdzc/gdzc.INI links to it)
#   /var/lib/gdzc/data/      the register (/usr/lib/gdzc/data)
#   /var/backups/gdzc/       the default backup folder (/usr/lib/gdzc/backup)
#   /usr/share/gdzc/背景图/  the pictures offered by the picture window (/usr/lib/gdzc/背景图)
# The register's folders and the links into /etc and /var are made by the install script, not
# unpacked, so that dpkg never removes or replaces them and so that an installation into
# another root (dpkg --root) links inside that root.
set(GDZC_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(GDZC_INSTALL_DIR usr/lib/gdzc)
set(GDZC_PACKAGE_RELEASE 1 CACHE STRING "Debian revision of the package")
set(GDZC_MAINTAINER "翠岭固定资产管理系统开发组 <gdzc-dev@cuiling.org.cn>"
    CACHE STRING "Maintainer of the Debian package: a real name and address")
set(GDZC_HOMEPAGE "https://gdzc.cuiling.org.cn/" CACHE STRING "The project's home page")
set(GDZC_PACKAGE_DATE "Mon, 21 Dec 2026 09:00:00 +0000"
    CACHE STRING "Date of the package's changelog entry (RFC 2822)")
set(GDZC_DEB_VERSION ${PROJECT_VERSION}-${GDZC_PACKAGE_RELEASE})
set(GDZC_STAGE ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${GDZC_STAGE})

if(TARGET gdzc)
    install(TARGETS gdzc RUNTIME DESTINATION ${GDZC_INSTALL_DIR})
endif()
install(FILES ${GDZC_PACKAGING_DIR}/gdzc.INI DESTINATION etc/gdzc)
install(DIRECTORY ${GDZC_PACKAGING_DIR}/背景图 DESTINATION usr/share/gdzc)

# Links within /usr are relative (Debian policy): the program on PATH and the pictures.
file(CREATE_LINK ../lib/gdzc/gdzc ${GDZC_STAGE}/gdzc SYMBOLIC)
install(FILES ${GDZC_STAGE}/gdzc DESTINATION usr/bin)
file(CREATE_LINK ../../share/gdzc/背景图 ${GDZC_STAGE}/背景图 SYMBOLIC)
install(FILES ${GDZC_STAGE}/背景图 DESTINATION ${GDZC_INSTALL_DIR})

install(FILES ${GDZC_PACKAGING_DIR}/gdzc.desktop DESTINATION usr/share/applications)
install(DIRECTORY ${GDZC_PACKAGING_DIR}/icons/hicolor DESTINATION usr/share/icons)
install(FILES ${GDZC_PACKAGING_DIR}/icons/gdzc.svg
        DESTINATION usr/share/icons/hicolor/scalable/apps)

# Documentation: the machine-readable copyright file, the compressed changelog, the AppStream
# metadata and the manual pages (made from the program's own table of runs).
install(FILES ${GDZC_PACKAGING_DIR}/debian/copyright DESTINATION usr/share/doc/gdzc)
configure_file(${GDZC_PACKAGING_DIR}/debian/changelog.in ${GDZC_STAGE}/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${GDZC_STAGE}/changelog.Debian.gz
    COMMAND gzip -9nf -k ${GDZC_STAGE}/changelog.Debian
    DEPENDS ${GDZC_STAGE}/changelog.Debian VERBATIM)
configure_file(${GDZC_PACKAGING_DIR}/cn.org.cuiling.gdzc.metainfo.xml.in
    ${GDZC_STAGE}/cn.org.cuiling.gdzc.metainfo.xml @ONLY)
install(FILES ${GDZC_STAGE}/cn.org.cuiling.gdzc.metainfo.xml DESTINATION usr/share/metainfo)
set(GDZC_DOC_OUTPUTS ${GDZC_STAGE}/changelog.Debian.gz)
if(TARGET gdzc-manpage)
    add_custom_command(OUTPUT ${GDZC_STAGE}/gdzc.1.gz ${GDZC_STAGE}/zh_CN/gdzc.1.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${GDZC_STAGE}/zh_CN
        COMMAND gdzc-manpage en > ${GDZC_STAGE}/gdzc.1
        COMMAND gdzc-manpage zh_CN > ${GDZC_STAGE}/zh_CN/gdzc.1
        COMMAND gzip -9nf ${GDZC_STAGE}/gdzc.1 ${GDZC_STAGE}/zh_CN/gdzc.1
        DEPENDS gdzc-manpage)
    list(APPEND GDZC_DOC_OUTPUTS ${GDZC_STAGE}/gdzc.1.gz ${GDZC_STAGE}/zh_CN/gdzc.1.gz)
    install(FILES ${GDZC_STAGE}/gdzc.1.gz DESTINATION usr/share/man/man1)
    install(FILES ${GDZC_STAGE}/zh_CN/gdzc.1.gz DESTINATION usr/share/man/zh_CN/man1)
endif()
add_custom_target(gdzc-package-docs ALL DEPENDS ${GDZC_DOC_OUTPUTS})
install(FILES ${GDZC_STAGE}/changelog.Debian.gz DESTINATION usr/share/doc/gdzc)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gdzc)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${GDZC_PACKAGE_RELEASE})
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "${GDZC_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GDZC_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${GDZC_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fixed-asset register of an organisation (翠岭固定资产管理系统)")
# CPack writes the summary as the synopsis and indents these lines as the extended description;
# a line of one dot is an empty line there.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A desktop program with which an organisation's asset office keeps its
register of fixed assets: acquisition, change, disposal, lending and
return, repairs and monthly depreciation, searches, printed lists and
labels, stock-takes and Excel exchange, with per-operator permissions.
.
The register is one encrypted database file in /var/lib/gdzc, shared by
the members of the group gdzc, or a PostgreSQL database for several
clerks at once. The interface is in Simplified Chinese.")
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
    add_dependencies(tst_package gdzc gdzc-package-docs)
    target_compile_definitions(tst_package PRIVATE
        GDZC_BUILD_DIR="${CMAKE_BINARY_DIR}" GDZC_CPACK="${CMAKE_CPACK_COMMAND}"
        GDZC_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
