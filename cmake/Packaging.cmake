# The Debian package: everything `cmake --install` puts in place, under /usr,
# depending on the Debian 12 runtime packages the programs load.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bellwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Marrowvale)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Remote console for Half-Life (GoldSrc) game servers")
set(CPACK_PACKAGE_DESCRIPTION
    "Bellwick keeps an address book of GoldSrc-family game servers and opens a console \
on each: rcon commands with history and completion, the server's live log and chat, \
its maps and players. It also brings bellwick-rcon, rcon for scripts, and \
bellwick-practice, a stand-in server to try it against.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Marrowvale <bellwick@marrowvale.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the three programs link, and Qt's platform plugins without
# which no window opens.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1 (>= 3.0), \
libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6network6 (>= 6.4), \
qt6-qpa-plugins (>= 6.4), libsodium23 (>= 1.0.18), libzstd1 (>= 1.5)")
# The windows ask for Courier; these fonts answer to that name.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-urw-base35")
include(CPack)
