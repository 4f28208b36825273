# Where a Windows build finds the DLLs it runs with: Qt's own, and the MinGW runtime
# (C++ library, unwinder, threads) that Qt and the program link. A cross build has no
# windeployqt, so the zip and the tests under Wine both take them from here.
get_target_property(_qt_core Qt6::Core LOCATION)
get_filename_component(ZNATOKUS_QT_BIN_DIR ${_qt_core} DIRECTORY)

set(ZNATOKUS_MINGW_RUNTIME)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${_path}" OR NOT EXISTS "${_path}")
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} knows no ${dll}: install g++-mingw-w64-x86-64-posix (script/windows does)")
    endif()
    file(REAL_PATH ${_path} _path)
    list(APPEND ZNATOKUS_MINGW_RUNTIME ${_path})
endforeach()

set(ZNATOKUS_WINDOWS_DLL_DIRS ${ZNATOKUS_QT_BIN_DIR})
foreach(_dll ${ZNATOKUS_MINGW_RUNTIME})
    get_filename_component(_dir ${_dll} DIRECTORY)
    list(APPEND ZNATOKUS_WINDOWS_DLL_DIRS ${_dir})
endforeach()
list(REMOVE_DUPLICATES ZNATOKUS_WINDOWS_DLL_DIRS)
