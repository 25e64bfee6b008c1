# Installation and the Debian package.
#   cmake --install build --prefix DIR   installs the tool, its models, its
#                                        man page, its bash, zsh and fish
#                                        completions, its
#                                        copyright, NOTICE and changelog
#                                        under DIR
#   (cd build && cpack -G DEB)           makes brindlow-ocr_VERSION_ARCH.deb
#
# What only the owner can fill in (doc/DEVELOPING.md, "The Debian package"):
# the maintainer's name and address (BRINDLOW_MAINTAINER below and the last
# line of each entry in packaging/changelog).
include(GNUInstallDirs)

set(BRINDLOW_MAINTAINER "brindlow-ocr developers" CACHE STRING
  "Maintainer field of the Debian package: \"Name <address>\"")

# Debian ships manual pages and changelogs compressed with gzip -9; -n keeps
# the name and time out so the package's bytes do not depend on the build.
function(brindlow_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9n -c \"$1\" >\"$2\"" gzip ${source} ${output}
    DEPENDS ${source} VERBATIM)
endfunction()
set(packaging_out ${CMAKE_CURRENT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${packaging_out})
brindlow_gzip(${CMAKE_CURRENT_SOURCE_DIR}/doc/brindlow-ocr.1 ${packaging_out}/brindlow-ocr.1.gz)
brindlow_gzip(${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog ${packaging_out}/changelog.gz)
add_custom_target(brindlow-ocr-docs ALL
  DEPENDS ${packaging_out}/brindlow-ocr.1.gz ${packaging_out}/changelog.gz)

install(TARGETS brindlow-ocr RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (as for the package) also drops the compilers' version
# notes, which Debian's own stripping removes too.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/brindlow-ocr\"
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"objcopy --remove-section=.comment failed\")
    endif()
  endif()")
# The models as the build copied them (models/ of the build folder), where
# the installed tool looks for them.
list(TRANSFORM BRINDLOW_MODEL_FILES PREPEND ${CMAKE_CURRENT_BINARY_DIR}/models/
  OUTPUT_VARIABLE built_models)
install(FILES ${built_models} DESTINATION ${BRINDLOW_INSTALLED_MODELS_DIR})
install(FILES ${packaging_out}/brindlow-ocr.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The completions where Debian's bash-completion, zsh and fish look for
# those of packages.
install(FILES completion/brindlow-ocr
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES completion/_brindlow-ocr
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES completion/brindlow-ocr.fish
  DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES packaging/copyright NOTICE ${packaging_out}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brindlow-ocr)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "brindlow-ocr developers")
set(CPACK_PACKAGE_CONTACT "${BRINDLOW_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "read the text of a folder of images as JSON lines")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "reads the text of every .png and .jpg file in a folder, in name order, and\n\
writes one JSON object per image to standard output: the file name, the text\n\
in reading order and the mean confidence. A learned line finder (PP-OCRv4\n\
text detection) finds the lines, which Tesseract's LSTM engine (Simplified\n\
Chinese and English) and the PP-OCRv4 recogniser read; the models ship with\n\
the package.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The libraries (Tesseract, OpenCV, protobuf, ...) come from dpkg-shlibdeps;
# the language data the tool is built against (BRINDLOW_TESSDATA_DIR) comes
# from these two packages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tesseract-ocr-chi-sim, tesseract-ocr-eng")
include(CPack)
