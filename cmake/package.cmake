# The Debian package: cpack -G DEB in the build folder makes vorn-kit_VERSION_amd64.deb, which
# holds what `cmake --install` puts under /usr (cmake/install.cmake), stripped, with man pages
# compressed, and depends on the shared libraries the programs load (found by dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorn-kit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vorn card kit")
set(CPACK_PACKAGE_CONTACT "Vorn card kit maintainers <maintainers@vorn-kit.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Vorn card kit: card programs, a virtual card, and a kit for card programs")
set(CPACK_PACKAGE_DESCRIPTION "The programs of the Vorn card kit, run on a virtual card by the card
tool vcard, with their man pages and vcard's completion; and the kit for
writing card programs of one's own: the seam's headers, the firmware
binding, the LCD graphics, serial, PCX and BGI libraries, a CMake package
(find_package(VornKit), vorn_add_program) and a pkg-config file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What building a program of one's own on the kit takes besides.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cmake, g++ | clang, libpng-dev, libgif-dev, pkg-config")
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git/")
include(CPack)
