# What `cmake --install` puts where, and the packages CPack makes of it:
# a .deb on Linux (cpack -G DEB), a .zip on Windows (cpack -G ZIP).

if(WIN32)
  # Unpacked anywhere and run from there: the program, and its texts beside it.
  set(texts .)
  install(TARGETS wexal RUNTIME DESTINATION .)
else()
  # Debian's layout: the man page and the changelog compressed, without a
  # name or a time in the gzip header, so that builds are reproducible; the
  # licence as a machine-readable copyright file.
  foreach(text docs/wexal.1 packaging/changelog)
    get_filename_component(name ${text} NAME)
    add_custom_command(
      OUTPUT ${PROJECT_BINARY_DIR}/${name}.gz
      COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/${text} > ${PROJECT_BINARY_DIR}/${name}.gz
      DEPENDS ${PROJECT_SOURCE_DIR}/${text})
    list(APPEND compressed_texts ${PROJECT_BINARY_DIR}/${name}.gz)
  endforeach()
  add_custom_target(wexal_texts ALL DEPENDS ${compressed_texts})
  set(texts ${CMAKE_INSTALL_DOCDIR})
  install(TARGETS wexal RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_BINARY_DIR}/wexal.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
# The README links to the guides, the page and the licence by where they
# are in the sources: they go beside it as they are there, uncompressed.
install(FILES README.md LICENSE DESTINATION ${texts})
install(DIRECTORY docs DESTINATION ${texts})
install(FILES dist/wexal.html DESTINATION ${texts}/dist)

set(CPACK_PACKAGE_NAME wexal)
set(CPACK_PACKAGE_VENDOR "The Wexal developers")
set(WEXAL_MAINTAINER "Wexal maintainers <maintainers@users.noreply.c-seed-7a0acf72.example>"
    CACHE STRING "The packages' maintainer: name <e-mail>")
set(CPACK_PACKAGE_CONTACT ${WEXAL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${WEXAL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert text files into TI-89 text variable files (.89t)")
set(CPACK_PACKAGE_DESCRIPTION
    "Wexal turns a plain text file into a TI-89 text variable file (.89t), the
file that calculator link software sends to a TI-89: notes, formulas or cheat
sheets written on a computer arrive on the calculator as a text variable.
It converts one file per run, prints nothing when it succeeds, says plainly
what went wrong when it does not, and never leaves a broken file behind.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-windows-x86_64)
else()
  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies (the C library, at least the version built against) are
# worked out from the libraries the program uses; this needs file and
# dpkg-dev.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
