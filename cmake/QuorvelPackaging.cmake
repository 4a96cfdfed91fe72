# `cpack -G DEB` in a build folder makes a Debian package of what `cmake
# --install` installs. The shared libraries the two programs link (libplist
# among them, for message summaries, and libzip for RSMF files) come from
# dpkg-shlibdeps; the rest is what no linker sees: Qt's SVG plugins (the
# interface's icons), the HEIC decoder for photos, and the fonts the
# transcript is measured and drawn with.
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR "Quorvel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Turn a text-message conversation into a Bates-numbered court exhibit")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Quorvel reads a Messages folder copied from a Mac and exports one conversation as a Bates-numbered PDF "
       "transcript with a messages.csv index, copies of the attachments and a verification report.")
set(CPACK_PACKAGE_CONTACT "Quorvel developers <developers@quorvel.org>")
set(CPACK_PACKAGE_INSTALL_DIRECTORY quorvel)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-urw-base35, fonts-noto-core, fonts-noto-cjk, fonts-noto-color-emoji")
if(QUORVEL_BUILD_APP)
  string(PREPEND CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, ")
endif()
set(CPACK_GENERATOR DEB)
include(CPack)
