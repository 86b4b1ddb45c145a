# `cmake --install` lays out a copy that runs from its folder, as the build does:
#   <prefix>/bin/parlona
#   <prefix>/Resources/espeak-ng-data, <prefix>/Resources/onnxruntime/libonnxruntime.so.1
#   <prefix>/share/applications/parlona.desktop, <prefix>/share/icons/hicolor/<N>x<N>/apps/parlona.png
# The default prefix is /opt/parlona; the desktop entry names the installed executable by its full path.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX /opt/parlona CACHE PATH "Installation folder" FORCE)
endif()

install(TARGETS parlona RUNTIME DESTINATION bin)
install(DIRECTORY ${PARLONA_ESPEAK_DATA}/ DESTINATION Resources/espeak-ng-data)
install(FILES ${PARLONA_ONNXRUNTIME_LIB} DESTINATION Resources/onnxruntime)

install(CODE "
    set(prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/parlona.desktop.in\"
                   \"\${prefix}/share/applications/parlona.desktop\" @ONLY)
")
foreach(size 16 24 32 48 64 128 256)
    install(FILES ${PARLONA_DESKTOP_ICON_DIR}/${size}x${size}/parlona.png
            DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
