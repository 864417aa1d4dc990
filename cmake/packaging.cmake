# The install rules, and the packages CPack makes from them. The version is the project's.
#   Linux:   cpack -G DEB (a Debian package), cpack -G TGZ (a plain archive)
#   Windows: cpack -G ZIP (tavik-VERSION-win64.zip)
# The licence travels with every package, as its terms ask.
include(GNUInstallDirs)
set(TAVIK_MAINTAINER "the tavik authors <tavik@users.noreply.example.org>"
    CACHE STRING "Maintainer named in the Debian package and its changelog")

# The manual pages in both languages: the English ones in man1, the Japanese ones in ja/man1.
set(TAVIK_PAGES doc/tavik.1 doc/tavik-info.1)
set(TAVIK_JA_PAGES doc/ja/tavik.1 doc/ja/tavik-info.1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TAVIK_PAGES} ${TAVIK_JA_PAGES})

if(WIN32)
  # A folder to unpack anywhere: the programs, and the READMEs, the licence and the manual pages
  # as UTF-8 text files with a byte order mark and CR LF line ends, so that Notepad shows them,
  # Japanese and all.
  install(TARGETS tavik tavik-info RUNTIME DESTINATION .)
  string(ASCII 239 187 191 byte_order_mark)
  function(tavik_text_file name content)
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE ${PROJECT_BINARY_DIR}/package-text/${name} "${byte_order_mark}${content}")
    install(FILES ${PROJECT_BINARY_DIR}/package-text/${name} DESTINATION .)
  endfunction()
  foreach(text README.md:README.txt README.ja.md:README-ja.txt LICENSE:LICENSE.txt)
    string(REPLACE ":" ";" names ${text})
    list(GET names 0 source)
    list(GET names 1 name)
    file(READ ${PROJECT_SOURCE_DIR}/${source} content)
    tavik_text_file(${name} "${content}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${source})
  endforeach()
  # Windows has no man: groff's utf8 device without its overstriking (-P -cbou) makes plain text,
  # and preconv (-k) reads the pages' UTF-8.
  find_program(TAVIK_GROFF groff)
  mark_as_advanced(TAVIK_GROFF)
  if(NOT TAVIK_GROFF)
    message(FATAL_ERROR "groff not found: the Windows package carries the manual pages as text "
                        "(apt-get install groff-base)")
  endif()
  foreach(page ${TAVIK_PAGES} ${TAVIK_JA_PAGES})
    get_filename_component(stem ${page} NAME_WE)
    if(page MATCHES "^doc/ja/")
      set(stem ${stem}-ja)
    endif()
    execute_process(COMMAND ${TAVIK_GROFF} -k -man -Tutf8 -P-cbou ${PROJECT_SOURCE_DIR}/${page}
                    OUTPUT_VARIABLE content RESULT_VARIABLE rendered)
    if(NOT rendered EQUAL 0)
      message(FATAL_ERROR "groff could not render ${page}")
    endif()
    tavik_text_file(${stem}.txt "${content}")
  endforeach()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-win64")
else()
  # Three components: the programs; the manual pages and licence as they are, for the plain
  # install and the tarball; and Debian's layout of the same (gzipped manual pages, the licence
  # as the copyright file, a changelog), which only the .deb takes (cmake/cpack-project.cmake.in).
  install(TARGETS tavik tavik-info RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  install(FILES ${TAVIK_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT plain)
  install(FILES ${TAVIK_JA_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1 COMPONENT plain)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT plain)

  find_program(TAVIK_GZIP gzip)
  mark_as_advanced(TAVIK_GZIP)
  if(NOT TAVIK_GZIP)
    message(FATAL_ERROR "gzip not found: the .deb carries its manual pages gzipped")
  endif()
  set(debian ${PROJECT_BINARY_DIR}/debian-layout)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian-changelog.in ${debian}/changelog @ONLY)
  foreach(file ${TAVIK_PAGES} ${TAVIK_JA_PAGES} ${debian}/changelog)
    get_filename_component(name ${file} NAME)
    if(file MATCHES "^doc/ja/")
      set(name ja/${name})
    endif()
    get_filename_component(source ${file} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
    file(MAKE_DIRECTORY ${debian}/ja)
    # -n leaves out the name and time, so that the same sources give the same package.
    execute_process(COMMAND ${TAVIK_GZIP} -9nc ${source} OUTPUT_FILE ${debian}/${name}.gz
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip ${source} failed")
    endif()
  endforeach()
  install(FILES ${debian}/tavik.1.gz ${debian}/tavik-info.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES ${debian}/ja/tavik.1.gz ${debian}/ja/tavik-info.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1 COMPONENT debian EXCLUDE_FROM_ALL)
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
