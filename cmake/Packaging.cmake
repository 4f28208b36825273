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
# The package's version is the changelog's latest: VERSION-REVISION, VERSION being the project's.
file(STRINGS ${ZNATOKUS_PACKAGING}/changelog head LIMIT_COUNT 1)
if(NOT head MATCHES "^znatokus \\(([^)-]+)-([^)]+)\\) ")
    message(FATAL_ERROR "packaging/changelog: the first line names no version: ${head}")
endif()
set(ZNATOKUS_DEBIAN_REVISION ${CMAKE_MATCH_2})
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "packaging/changelog is at ${CMAKE_MATCH_1}, the project at ${PROJECT_VERSION}: "
                        "set a new version with script/new-version")
endif()

# A build for one Debian release's suite of an apt repository (script/apt-repository): its
# revision gains +debN, so that the two releases' builds are told apart and a release upgrade
# takes the newer release's, with an entry at the head of the changelog saying so.
set(ZNATOKUS_DEBIAN_RELEASE "" CACHE STRING "The Debian release (12 or 13) this package is built for; empty for any")
set(changelog ${ZNATOKUS_PACKAGING}/changelog)
if(ZNATOKUS_DEBIAN_RELEASE)
    set(codenames 12 bookworm 13 trixie)
    list(FIND codenames "${ZNATOKUS_DEBIAN_RELEASE}" at)
    if(at LESS 0 OR ZNATOKUS_DEBIAN_RELEASE MATCHES "[a-z]")
        message(FATAL_ERROR "ZNATOKUS_DEBIAN_RELEASE must be 12 or 13, not ${ZNATOKUS_DEBIAN_RELEASE}")
    endif()
    math(EXPR at "${at} + 1")
    list(GET codenames ${at} codename)
    string(APPEND ZNATOKUS_DEBIAN_REVISION "+deb${ZNATOKUS_DEBIAN_RELEASE}")
    file(READ ${ZNATOKUS_PACKAGING}/changelog entries)
    set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog)
    file(WRITE ${changelog} "znatokus (${PROJECT_VERSION}-${ZNATOKUS_DEBIAN_REVISION}) ${codename}; urgency=medium

  * Built for Debian ${ZNATOKUS_DEBIAN_RELEASE} (${codename}).

 -- Znatokus developers <znatokus@example.org>  ${ZNATOKUS_RELEASE_DATE}

${entries}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZNATOKUS_PACKAGING}/changelog)
endif()

set(packed)
foreach(pair "${changelog}:changelog.Debian.gz" "${ZNATOKUS_PACKAGING}/znatokus.1:znatokus.1.gz")
    string(REGEX REPLACE ":([^:]*)$" ";\\1" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 target)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${target}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
        COMMAND sh -c "gzip -9n <\"$1\" >\"$2\" && touch -d \"$3\" \"$2\"" sh
                ${source} ${CMAKE_BINARY_DIR}/packaging/${target} "${ZNATOKUS_RELEASE_DATE}"
        DEPENDS ${source} ${ZNATOKUS_PACKAGING}/changelog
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
# The revision of the package: the 1 of 1.0.0-1 in the changelog (1+deb12 for a suite's build).
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZNATOKUS_DEBIAN_REVISION})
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
