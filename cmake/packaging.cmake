# The install rules, and the packages CPack makes from them. The version is the project's.
#   Linux:   cpack -G DEB (a Debian package), cpack -G TGZ (a plain archive)
#   Windows: cpack -G ZIP (tavik-VERSION-win64.zip)
# The licence travels with every package, as its terms ask.
include(GNUInstallDirs)
set(TAVIK_MAINTAINER "the tavik authors <tavik@users.noreply.example.org>"
    CACHE STRING "Maintainer named in the Debian package and its changelog")

if(WIN32)
  # A folder to unpack anywhere: the programs, and the README and licence as text files with
  # CR LF line ends, so that Notepad shows them.
  install(TARGETS tavik tavik-info RUNTIME DESTINATION .)
  foreach(text README.md LICENSE)
    file(READ ${PROJECT_SOURCE_DIR}/${text} content)
    string(REPLACE "\n" "\r\n" content "${content}")
    get_filename_component(stem ${text} NAME_WE)
    file(WRITE ${PROJECT_BINARY_DIR}/package-text/${stem}.txt "${content}")
    install(FILES ${PROJECT_BINARY_DIR}/package-text/${stem}.txt DESTINATION .)
  endforeach()
  # The manual pages as plain UTF-8 text, Japanese and all, since Windows has no man. groff's
  # utf8 device without its overstriking (-P -cbou) makes text that Notepad shows.
  find_program(TAVIK_GROFF groff)
  mark_as_advanced(TAVIK_GROFF)
  if(NOT TAVIK_GROFF)
    message(FATAL_ERROR "groff not found: the Windows package carries the manual pages as text "
                        "(apt-get install groff-base)")
  endif()
  foreach(page tavik tavik-info)
    execute_process(COMMAND ${TAVIK_GROFF} -man -Tutf8 -P-cbou ${PROJECT_SOURCE_DIR}/doc/${page}.1
                    OUTPUT_VARIABLE content RESULT_VARIABLE rendered)
    if(NOT rendered EQUAL 0)
      message(FATAL_ERROR "groff could not render doc/${page}.1")
    endif()
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE ${PROJECT_BINARY_DIR}/package-text/${page}.txt "${content}")
    install(FILES ${PROJECT_BINARY_DIR}/package-text/${page}.txt DESTINATION .)
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
               ${PROJECT_SOURCE_DIR}/doc/tavik.1 ${PROJECT_SOURCE_DIR}/doc/tavik-info.1)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-win64")
else()
  # Three components: the programs; the manual pages and licence as they are, for the plain
  # install and the tarball; and Debian's layout of the same (gzipped manual pages, the licence
  # as the copyright file, a changelog), which only the .deb takes (cmake/cpack-project.cmake.in).
  install(TARGETS tavik tavik-info RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  install(FILES doc/tavik.1 doc/tavik-info.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT plain)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT plain)

  find_program(TAVIK_GZIP gzip)
  mark_as_advanced(TAVIK_GZIP)
  if(NOT TAVIK_GZIP)
    message(FATAL_ERROR "gzip not found: the .deb carries its manual pages gzipped")
  endif()
  set(debian ${PROJECT_BINARY_DIR}/debian-layout)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian-changelog.in ${debian}/changelog @ONLY)
  foreach(file doc/tavik.1 doc/tavik-info.1 ${debian}/changelog)
    get_filename_component(name ${file} NAME)
    get_filename_component(source ${file} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
    # -n leaves out the name and time, so that the same sources give the same package.
    execute_process(COMMAND ${TAVIK_GZIP} -9nc ${source} OUTPUT_FILE ${debian}/${name}.gz
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip ${source} failed")
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/doc/tavik.1 ${PROJECT_SOURCE_DIR}/doc/tavik-info.1)
  install(FILES ${debian}/tavik.1.gz ${debian}/tavik-info.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES ${debian}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright
          COMPONENT debian EXCLUDE_FROM_ALL)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack-project.cmake.in
                 ${PROJECT_BINARY_DIR}/cpack-project.cmake @ONLY)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack-project.cmake)
  set(CPACK_GENERATOR DEB TGZ)
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "the tavik authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut the files of a six-disk set out of a D88 disk image")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TAVIK_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "tavik recognises each disk of the set in a D88 file by its disk id and
writes the fixed runs of sectors that make up its 70 files into the
current directory, byte for byte. tavik-info reports what is in D88 files
and why tavik would not cut the whole set from them.")

include(CPack)
