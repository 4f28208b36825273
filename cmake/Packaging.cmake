# A Debian package of the program: cpack -G DEB in the build directory.
# A Windows build makes a zip instead.
if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/WindowsZip.cmake)
    return()
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME znatokus)
set(CPACK_PACKAGE_VENDOR "Кленоярская школа")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "quiz for a ninth-grade lesson on visual form design")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Znatokus developers <znatokus@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "quiz for a ninth-grade lesson on visual form design
 Znatokus (Знатокус) puts ten multiple-choice questions to a pupil: four on the
 tools of the form designer's toolbox and six on objects and their properties.
 Wrong answers are counted on screen. All texts are in Russian.")
# dpkg-shlibdeps finds the libraries the binary links; Qt loads the rest as plugins:
# the xcb platform plugin (qt6-qpa-plugins) and the gif, jpeg and ico readers (libqt6gui6).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), qt6-qpa-plugins (>= 6.4)")
include(CPack)
