# What `cmake --install` puts under the prefix: the three programs, and what a
# desktop needs to list, start and open files with Inkora (desktop entry,
# icons, the .ink type, AppStream metainfo, man pages).
include(GNUInstallDirs)

set(INKORA_APP_ID org.inkora.Inkora)
set(INKORA_ICON_SIZES 16 24 32 48 64 128 256)

install(TARGETS inkora inkora-render inkora-board RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Loaded by the programs when they write a replay's video.
install(TARGETS inkora_media LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/inkora)

install(FILES ${PROJECT_SOURCE_DIR}/res/desktop/${INKORA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/res/desktop/${INKORA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/res/desktop/${INKORA_APP_ID}.mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME ${INKORA_APP_ID}.xml)
foreach(size IN LISTS INKORA_ICON_SIZES)
  install(FILES ${PROJECT_SOURCE_DIR}/res/inkora-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${INKORA_APP_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/res/man/inkora.1 ${PROJECT_SOURCE_DIR}/res/man/inkora-render.1
              ${PROJECT_SOURCE_DIR}/res/man/inkora-board.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
