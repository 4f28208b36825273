# A zip for Windows, unpacked and run in place: the program at the top of its folder with
# the DLLs it needs beside it, and the plugins Qt loads from platforms/ and imageformats/.
# The style is the program's own (Fusion), so no style plugin goes along.
include(${CMAKE_CURRENT_LIST_DIR}/WindowsRuntime.cmake)

foreach(lib Qt6::Core Qt6::Gui Qt6::Widgets)
    install(FILES $<TARGET_FILE:${lib}> DESTINATION .)
endforeach()
install(FILES ${ZNATOKUS_MINGW_RUNTIME} DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QGifPlugin> $<TARGET_FILE:Qt6::QJpegPlugin> $<TARGET_FILE:Qt6::QICOPlugin>
        DESTINATION imageformats)
# Debian's MinGW runtime and Qt keep their symbols; without them the zip is half the size.
set(_installed znatokus.exe)
foreach(lib Qt6::Core Qt6::Gui Qt6::Widgets)
    list(APPEND _installed $<TARGET_FILE_NAME:${lib}>)
endforeach()
foreach(dll ${ZNATOKUS_MINGW_RUNTIME})
    get_filename_component(_name ${dll} NAME)
    list(APPEND _installed ${_name})
endforeach()
list(APPEND _installed platforms/$<TARGET_FILE_NAME:Qt6::QWindowsIntegrationPlugin>)
foreach(plugin QGifPlugin QJpegPlugin QICOPlugin)
    list(APPEND _installed imageformats/$<TARGET_FILE_NAME:Qt6::${plugin}>)
endforeach()
install(CODE "
    set(_binaries)
    foreach(_name ${_installed})
        list(APPEND _binaries \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${_name}\")
    endforeach()
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \${_binaries} COMMAND_ERROR_IS_FATAL ANY)
")
# Signed with a school's certificate where script/windows is given one (packaging/windows/sign.sh
# does nothing otherwise); after stripping, which would break the signature.
install(CODE "
    execute_process(COMMAND \"${PROJECT_SOURCE_DIR}/packaging/windows/sign.sh\"
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/znatokus.exe\" COMMAND_ERROR_IS_FATAL ANY)
")

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME znatokus)
set(CPACK_PACKAGE_VENDOR "Кленоярская школа")
set(CPACK_PACKAGE_FILE_NAME znatokus-${PROJECT_VERSION}-win64)
include(CPack)
