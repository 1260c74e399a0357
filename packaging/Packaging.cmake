# The Debian package: made with CPack's DEB generator (cpack, or the "package"
# target), with the shared-library dependencies computed by dpkg-shlibdeps and the
# data and tool packages the program uses at run time named here.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_SOURCE_DIR}/speech/mandarin/LICENSES.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Debian wants its changelog and manual pages compressed, reproducibly.
find_program(GZIP gzip REQUIRED)
set(packaged "")
foreach(source changelog vocarim.1 vocarim-pinyin.1)
  set(name ${source})
  if(source STREQUAL "changelog")
    set(name changelog.Debian)
  endif()
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/packaging/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND ${GZIP} -9 -n -c ${CMAKE_CURRENT_LIST_DIR}/${source} > ${CMAKE_BINARY_DIR}/packaging/${name}.gz
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${source}
    VERBATIM)
  list(APPEND packaged ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
endforeach()
add_custom_target(vocarim_packaging_docs ALL DEPENDS ${packaged})
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_BINARY_DIR}/packaging/vocarim.1.gz ${CMAKE_BINARY_DIR}/packaging/vocarim-pinyin.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vocarim)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Vocarim developers <developers@vocarim.example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://vocarim.example.org)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Used at run time but not linked: voices' data, the recognition model, the
# training tools, OpenCC's tables, the window system plug-in, fonts and texts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "espeak-ng-data, pocketsphinx-en-us, pocketsphinx, sphinxbase-utils, sphinxtrain, libopencc-data, qt6-qpa-plugins, qt6-translations-l10n, fonts-wqy-microhei")
# The recorded Mandarin voice (contrib and non-free); the program works without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mbrola, mbrola-cn1")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "read text aloud and turn speech into text")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# The package's long description: CPack puts the summary above it and indents it.
set(CPACK_PACKAGE_DESCRIPTION "Vocarim reads text aloud with the voices installed on the computer
(espeak-ng, flite, and MBROLA's recorded Mandarin voice cn1 where it is
installed) and turns the user's speech into text with PocketSphinx.
Chinese is read as a careful reader reads it: numbers, words with several
readings and tone sandhi. Speech can be exported to WAVE files, and dictation
can be trained to the user's voice. The interface is in Chinese.")
include(CPack)
