# The windows, on QtWidgets: what windows and dialogs share (ui), the
# dialogs, and the main window with the rest of the program (app).
find_package(Qt6 REQUIRED COMPONENTS Multimedia)
chiplore_layer(ui LINKS Qt6::Widgets SOURCES
  ui/twips.h
  ui/windowtitle.cpp
  ui/windowtitle.h
)
# On X11 the about dialog's title bar is cleared through xcb (ui/windowtitle.cpp).
find_path(XCB_INCLUDE_DIR xcb/xcb.h)
find_library(XCB_LIBRARY xcb)
if(XCB_INCLUDE_DIR AND XCB_LIBRARY)
  target_include_directories(chiplore_ui PRIVATE ${XCB_INCLUDE_DIR})
  target_link_libraries(chiplore_ui PRIVATE ${XCB_LIBRARY})
  target_compile_definitions(chiplore_ui PRIVATE CHIPLORE_HAVE_XCB)
endif()

file(GLOB DIALOG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/dialogs/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/dialogs/*.h)
chiplore_layer(dialogs
  LINKS chiplore_ui chiplore_rename chiplore_nsf chiplore_settings chiplore_common
  SOURCES ${DIALOG_SOURCES})

chiplore_layer(app
  LINKS chiplore_dialogs chiplore_ui chiplore_filelist chiplore_play chiplore_rename chiplore_nsf
        chiplore_settings chiplore_common Qt6::Multimedia
  SOURCES
  app/commandline.cpp
  app/commandline.h
  app/filterbar.cpp
  app/filterbar.h
  app/icons.cpp
  app/icons.h
  app/jobrunner.cpp
  app/jobrunner.h
  app/listaccessible.cpp
  app/listaccessible.h
  app/columnchooser.cpp
  app/columnchooser.h
  app/listview.cpp
  app/listview.h
  app/mainwindow.cpp
  app/mainwindow.h
  app/player.cpp
  app/rowlooks.cpp
  app/rowlooks.h
  app/tagediting.cpp
  app/tagediting.h
  app/player.h
  app/playerbar.cpp
  app/playerbar.h
  app/exportdialog.cpp
  app/exportdialog.h
  app/widgetprompter.cpp
  app/widgetprompter.h
)

add_executable(chiplore app/main.cpp)
target_link_libraries(chiplore PRIVATE chiplore_app)

# Renders the main window to a PNG for the README (make screenshot).
add_executable(chiplore_screenshot ${CMAKE_SOURCE_DIR}/tools/screenshot.cpp)
target_link_libraries(chiplore_screenshot PRIVATE chiplore_app)

include(${CMAKE_CURRENT_LIST_DIR}/translations.cmake)
