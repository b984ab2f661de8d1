# The program's translations: translations/chiplore_<language>.ts, one file
# per language, each made into a .qm built into the program (":/i18n"),
# where it finds the one for the user's language at start. A new language
# is a new .ts file there (`make translations NEW=de` makes it); no
# code changes. `make translations` brings every .ts file up to date with
# the texts in the code (the update_translations target).
file(GLOB CHIPLORE_TS_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/translations/chiplore_*.ts)
# Every folder whose texts reach the user: the windows, the core's texts the
# window shows, the command line, and the player helper's reasons (which the
# program translates as it hears them).
file(GLOB_RECURSE CHIPLORE_TR_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/app/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/app/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/dialogs/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/dialogs/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/common/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/common/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/nsf/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/nsf/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/settings/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/settings/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/rename/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/rename/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/filelist/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/filelist/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/play/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/play/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/detect/helpertexts.h
  ${CMAKE_CURRENT_SOURCE_DIR}/cli/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/cli/*.h)
list(FILTER CHIPLORE_TR_SOURCES EXCLUDE REGEX "/play/chiplore-play\\.cpp$")
qt_add_lupdate(chiplore TS_FILES ${CHIPLORE_TS_FILES} SOURCES ${CHIPLORE_TR_SOURCES}
  INCLUDE_DIRECTORIES ${CMAKE_CURRENT_SOURCE_DIR}
  OPTIONS -no-obsolete -locations none)
qt_add_lrelease(chiplore TS_FILES ${CHIPLORE_TS_FILES} QM_FILES_OUTPUT_VARIABLE CHIPLORE_QM_FILES
  OPTIONS -silent)
qt_add_resources(chiplore chiplore_translations PREFIX /i18n BASE ${CMAKE_CURRENT_BINARY_DIR}
  FILES ${CHIPLORE_QM_FILES})
