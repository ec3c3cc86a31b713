# Installation and the Debian package. In a build folder, "cpack -G DEB" builds
# murmurax_<version>_<arch>.deb: the programs in /usr/bin, the language files, skins and sounds
# in /usr/share/murmurax (where the installed programs look for them), the desktop entry, the
# icon, the AppStream metadata and a manual page per program. The package's dependencies come
# from dpkg-shlibdeps, which scans the programs' shared libraries.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(mx_packaging ${PROJECT_SOURCE_DIR}/packaging)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/lngs ${PROJECT_SOURCE_DIR}/data/skins
                  ${PROJECT_SOURCE_DIR}/data/sounds
        DESTINATION ${CMAKE_INSTALL_DATADIR}/murmurax)
install(FILES ${mx_packaging}/desktop/org.murmurax.MurMurax.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${mx_packaging}/desktop/org.murmurax.MurMurax.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${mx_packaging}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# Manual pages (packaging/man/<program>.1) and the changelog go in compressed, as Debian wants;
# a page is installed only with its program, so a build without one leaves its page out.
set(mx_compressed)
function(mx_compress source output)
    add_custom_command(OUTPUT ${output}
        COMMAND gzip -9 -n -c ${source} > ${output}
        DEPENDS ${source} VERBATIM)
    set(mx_compressed ${mx_compressed} ${output} PARENT_SCOPE)
endfunction()
foreach(program murmurax murmurax-cli murmurax-relay)
    if(TARGET ${program} AND EXISTS ${mx_packaging}/man/${program}.1)
        mx_compress(${mx_packaging}/man/${program}.1 ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
        install(FILES ${CMAKE_BINARY_DIR}/man/${program}.1.gz
                DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
endforeach()
mx_compress(${mx_packaging}/debian/changelog ${CMAKE_BINARY_DIR}/man/changelog.gz)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
add_custom_target(mx-package-files ALL DEPENDS ${mx_compressed})
install(FILES ${CMAKE_BINARY_DIR}/man/changelog.gz ${mx_packaging}/debian/copyright
              ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/guide.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/murmurax)
# The pictures the guide shows, beside it as in the source folder.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/screenshots
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/murmurax)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME murmurax)
set(CPACK_PACKAGE_VENDOR "the MurMurax team")
set(CPACK_PACKAGE_CONTACT "MurMurax team <maintainers@murmurax.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chat with everyone on the local network, without a server")
# Debian wants the long description in lines of less than 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "MurMurax finds the other copies on the local network by broadcast: there is\n"
    "no server to set up. It shows one public room, a private window per partner,\n"
    "who is away or typing, and keeps a day log of the room. The terminal program,\n"
    "with JSON output for scripts, comes in the same package.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own dialogs (file, folder, input boxes) in the chosen language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
# The broker that joins several relays into one room (murmurax-relay --broker).
set(CPACK_DEBIAN_PACKAGE_SUGGESTS mosquitto)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The maintainer scripts stop the relay's service on removal; they call init-system-helpers.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "init-system-helpers (>= 1.52)")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${mx_packaging}/debian/postinst ${mx_packaging}/debian/prerm ${mx_packaging}/debian/postrm)
include(CPack)
