# `cpack -G DEB`: a Debian package of everything `cmake --install` puts in
# place. The libraries come from dpkg-shlibdeps; what the programs load at
# run time without linking it is named by hand.
set(CPACK_PACKAGE_NAME inkora)
set(CPACK_PACKAGE_VENDOR "Inkora developers")
set(CPACK_PACKAGE_CONTACT "Inkora developers <inkora@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "multi-touch ink canvas")
set(CPACK_PACKAGE_DESCRIPTION
    "Inkora is a canvas on which one person with a mouse or pen, or several people\n"
    "with their fingers, write at the same time, every contact drawing its own\n"
    "smoothed, anti-aliased stroke. inkora-render draws ink scripts into pictures\n"
    "without a window; inkora-board keeps the picture of a shared board in a file.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, never linked, so dpkg-shlibdeps cannot see them: the
# font the Chinese texts need, and the X11 platform plugin with the JPEG and
# GIF readers (Debian ships those inside libqt6gui6, named here for that
# reason). Wayland runs through XWayland unless its plugin is there; Qt's
# own translations give the standard dialogs their Chinese.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, libqt6gui6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-image-formats-plugins")

include(CPack)
