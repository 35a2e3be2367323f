# Installing Velloray as a desktop application, and its Debian package.
#
#   cpack --preset default    after the default build: build/default/velloray_<version>_<arch>.deb
#
# Installing takes what the build made and builds nothing itself (not the tests and benchmarks),
# so making the package after the build costs seconds.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
#
# The package installs the two programs side by side in the binary folder, the desktop entry, the
# AppStream metadata and the icon in the hicolor theme, all named by one application id.
set(VELLORAY_RELEASE_DATE "2026-12-13")
set(_packaging "${PROJECT_SOURCE_DIR}/packaging/linux")
set(_generated "${PROJECT_BINARY_DIR}/packaging")

install(FILES "${_packaging}/${VELLORAY_APP_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT app)
configure_file("${_packaging}/${VELLORAY_APP_ID}.metainfo.xml.in"
               "${_generated}/${VELLORAY_APP_ID}.metainfo.xml" @ONLY)
install(FILES "${_generated}/${VELLORAY_APP_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo" COMPONENT app)

# The PNG sizes are drawn from the one SVG at build time, so the art has a single source.
set(_icon_svg "${PROJECT_SOURCE_DIR}/Sources/VellorayApp/art/AppIcon.svg")
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(_icon_pngs)
foreach(size 48 128 256)
  set(_png "${_generated}/icons/${size}x${size}/${VELLORAY_APP_ID}.png")
  add_custom_command(OUTPUT "${_png}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_generated}/icons/${size}x${size}"
    COMMAND "${RSVG_CONVERT}" --width=${size} --height=${size} --output "${_png}" "${_icon_svg}"
    DEPENDS "${_icon_svg}" VERBATIM)
  list(APPEND _icon_pngs "${_png}")
  install(FILES "${_png}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
          COMPONENT app)
endforeach()
install(FILES "${_icon_svg}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
        RENAME "${VELLORAY_APP_ID}.svg" COMPONENT app)

# Debian wants its own changelog and copyright in the package's documentation folder.
configure_file("${_packaging}/changelog.in" "${_generated}/changelog" @ONLY)
add_custom_command(OUTPUT "${_generated}/changelog.gz"
  COMMAND gzip -9nf -k "${_generated}/changelog"
  DEPENDS "${_generated}/changelog" VERBATIM)
add_custom_target(velloray-desktop-files ALL DEPENDS ${_icon_pngs} "${_generated}/changelog.gz")
install(FILES "${_generated}/changelog.gz" "${_packaging}/copyright"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/velloray" COMPONENT app)

# Qt's QML modules are plugins loaded at run time, which dpkg-shlibdeps cannot see: every module
# the app's QML imports needs its package here (PackageQmlDepends checks that against the QML).
# The icon font is found by name at run time; the SVG plugins draw the icon and the logo mark;
# the platform plugins open the window.
set(VELLORAY_DEB_RUNTIME_DEPENDS
  qml6-module-qtqml
  qml6-module-qtqml-models
  qml6-module-qtqml-workerscript
  qml6-module-qtquick
  qml6-module-qtquick-controls
  qml6-module-qtquick-layouts
  qml6-module-qtquick-shapes
  qml6-module-qtquick-templates
  qml6-module-qtquick-window
  qt6-qpa-plugins
  libqt6svg6
  fonts-material-design-icons-iconfont)
list(JOIN VELLORAY_DEB_RUNTIME_DEPENDS ", " _depends)

# The package holds the "app" component only: the device simulator installs too, for developers.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};Velloray;app;/")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velloray)
set(CPACK_PACKAGE_VENDOR Velloray)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Velloray <${VELLORAY_SUPPORT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arrange the home screen of an iPhone or iPad")
# CPack puts the summary first; this is the long description under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Velloray reads the home-screen layout of an iPhone or iPad attached by
cable, lets you edit a draft of it with undo, and writes it back after
saving a backup, checking every position. The companion tool
velloray-mcp lets AI agents propose layouts to the running app.
Real devices are reached through usbmuxd.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VELLORAY_WEBSITE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${_depends}")
# Without usbmuxd the app sees no devices but still opens the sample; Wayland sessions without
# Qt's Wayland plugin fall back to XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "usbmuxd, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
