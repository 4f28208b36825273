# A Debian package of the program: cpack -G DEB in the build directory.
# A Windows build makes a zip instead.
if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/WindowsZip.cmake)
    return()
endif()
include(GNUInstallDirs)
set(ZNATOKUS_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)

# What Debian policy asks of every package besides the program: the copyright file, the changelog
# and a manual page, compressed. gzip -n leaves out name and time, and the files take the date of
# the changelog's latest entry, so every build packs the same bytes.
file(STRINGS ${ZNATOKUS_PACKAGING}/changelog trailer REGEX "^ -- .*>  " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*>  " "" ZNATOKUS_RELEASE_DATE "${trailer}")
set(packed)
foreach(pair "changelog:changelog.Debian.gz" "znatokus.1:znatokus.1.gz")
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 target)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${target}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
        COMMAND sh -c "gzip -9n <\"$1\" >\"$2\" && touch -d \"$3\" \"$2\"" sh
                ${ZNATOKUS_PACKAGING}/${source} ${CMAKE_BINARY_DIR}/packaging/${target} "${ZNATOKUS_RELEASE_DATE}"
        DEPENDS ${ZNATOKUS_PACKAGING}/${source} ${ZNATOKUS_PACKAGING}/changelog
        VERBATIM)
    list(APPEND packed ${CMAKE_BINARY_DIR}/packaging/${target})
endforeach()
add_custom_target(znatokus_packaging ALL DEPENDS ${packed})
install(FILES ${ZNATOKUS_PACKAGING}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/znatokus)
install(FILES ${CMAKE_BINARY_DIR}/packaging/znatokus.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ZNATOKUS_PACKAGING}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME znatokus)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME znatokus)
set(CPACK_PACKAGE_VENDOR "Кленоярская школа")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "quiz for a ninth-grade lesson on visual form design")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The revision of the package: the 1 of 1.0.0-1 in the changelog.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Znatokus developers <znatokus@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://klenoyarsk.ru/znatokus/")
# The body only: CPack puts the summary line in front and indents each line by one space.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Znatokus (Знатокус) puts ten multiple-choice questions to a pupil: four on the
tools of the form designer's toolbox and six on objects and their properties.
Wrong answers are counted on screen. All texts are in Russian.")
# dpkg-shlibdeps finds the libraries the binary links, and they are all it needs: the plugins Qt
# loads (the xcb platform and the gif, jpeg and ico readers) come with libqt6gui6 on Debian 12 and 13.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without the theme's index the icon is not found on a minimal system.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS hicolor-icon-theme)
# The program file is stripped as dh_strip does, the compilers' .comment notes included.
# (CPack's own debug-symbol package is left out: its md5sums name files by their build path.)
set(CPACK_STRIP_FILES ON)
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/znatokus\"
                        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
include(CPack)
