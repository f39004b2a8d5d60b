# A Debian package of both programs, their desktop entries and icons:
#   cpack --config build/CPackConfig.cmake
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME particlesims)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Particle simulations")
set(CPACK_PACKAGE_CONTACT "Particle simulations developers <developers@particlesims.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Two particle animations: repelling particles and Brownian motion")
set(CPACK_PACKAGE_DESCRIPTION
    "watersim animates up to 1000 particles that repel one another and bounce off the walls;\n"
    "brownsim shows Brownian motion: particles in straight lines that swap their steps when they meet.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# Libraries from dpkg-shlibdeps; besides them, the platform plugins that open
# the windows and the fonts their faces resolve to.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation2, fonts-dejavu-core")
set(CPACK_STRIP_FILES ON)
include(CPack)
