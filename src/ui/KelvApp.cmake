# Program-level pieces of the ui folder: the single-instance transport, translations,
# the desktop entry and the application icon. Included from this folder's CMakeLists.txt.
find_package(Qt5 ${QT_MIN_VERSION} REQUIRED COMPONENTS Network LinguistTools)
target_link_libraries(kelvui PUBLIC Qt5::Network)

# Catalogues: translations/<catalogue>_<lang>.ts -> build/translations/*.qm, where the
# integration library looks for them when the program runs from the build tree.
set(kelv_TS_FILES ${PROJECT_SOURCE_DIR}/translations/kelv-event-viewer_ru.ts)
set_source_files_properties(${kelv_TS_FILES} PROPERTIES OUTPUT_LOCATION ${CMAKE_BINARY_DIR}/translations)
qt5_add_translation(kelv_QM_FILES ${kelv_TS_FILES})
add_custom_target(kelv-translations ALL DEPENDS ${kelv_QM_FILES})
install(FILES ${kelv_QM_FILES} DESTINATION ${KDE_INSTALL_DATADIR}/kelv-event-viewer/translations)
# Refreshes the source catalogues from the code; run by hand, never as part of a build.
add_custom_target(kelv-update-translations
    COMMAND Qt5::lupdate -no-obsolete -locations none ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/platform/kelvintegration
            -ts ${kelv_TS_FILES}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} VERBATIM)

# The bundled icon stands in for the theme's when the program runs from the build tree.
target_sources(kelv-event-viewer PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kelv-event-viewer.qrc)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/kelv-event-viewer.desktop DESTINATION ${KDE_INSTALL_APPDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/icons/kelv-event-viewer.svg DESTINATION ${KDE_INSTALL_ICONDIR}/hicolor/scalable/apps)
