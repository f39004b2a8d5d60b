# A Debian package of both programs, with their desktop entries, icons,
# AppStream metadata, manual pages, copyright and changelog:
#   cpack --config build/CPackConfig.cmake
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME particlesims)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Particle simulations")
set(CPACK_PACKAGE_CONTACT "Particle simulations developers <developers@particlesims.invalid>")
# The Description: a one-line summary, then a body of lines under 80 characters.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "particle animations: repelling particles and Brownian motion")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
Two small desktop programs, each one window that animates particles as
filled circles.

watersim animates up to 1000 particles that repel one another with an
inverse-square force and bounce off the walls of a box.

brownsim demonstrates Brownian motion: particles move in straight lines,
swap their steps when two come close, and bounce off the walls.]=])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries from dpkg-shlibdeps; besides them, the platform plugins that open
# the windows and the fonts their faces resolve to.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The toolkit's Russian texts (its dialogs and buttons) come with qt6-translations-l10n.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-liberation2, fonts-dejavu-core")
# On a Wayland desktop (Debian's default session) the windows open natively,
# sharp under fractional scaling, rather than through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_STRIP_FILES ON)
# Cross-built, the package is for the target's architecture (its toolchain
# file names it), not for the build machine's.
if(CMAKE_CROSSCOMPILING AND PARTICLESIMS_DEBIAN_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${PARTICLESIMS_DEBIAN_ARCHITECTURE})
endif()
include(CPack)
