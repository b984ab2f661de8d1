# The windows and dialogs, on QtWidgets, and the program itself.
add_library(chiplore_ui STATIC
  app/commandline.cpp
  app/commandline.h
  app/icons.cpp
  app/icons.h
  app/listaccessible.cpp
  app/listaccessible.h
  app/listview.cpp
  app/listview.h
  app/mainwindow.cpp
  app/mainwindow.h
  app/player.cpp
  app/player.h
  ui/twips.h
  app/widgetprompter.cpp
  app/widgetprompter.h
  ui/windowtitle.cpp
  ui/windowtitle.h
)
file(GLOB DIALOG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/dialogs/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/dialogs/*.h)
target_sources(chiplore_ui PRIVATE ${DIALOG_SOURCES})
find_package(Qt6 REQUIRED COMPONENTS Multimedia)
target_link_libraries(chiplore_ui PUBLIC chiplore_core Qt6::Widgets Qt6::Multimedia)

# On X11 the about dialog's title bar is cleared through xcb (ui/windowtitle.cpp).
find_path(XCB_INCLUDE_DIR xcb/xcb.h)
find_library(XCB_LIBRARY xcb)
if(XCB_INCLUDE_DIR AND XCB_LIBRARY)
  target_include_directories(chiplore_ui PRIVATE ${XCB_INCLUDE_DIR})
  target_link_libraries(chiplore_ui PRIVATE ${XCB_LIBRARY})
  target_compile_definitions(chiplore_ui PRIVATE CHIPLORE_HAVE_XCB)
endif()

add_executable(chiplore app/main.cpp)
target_link_libraries(chiplore PRIVATE chiplore_ui)

# Renders the main window to a PNG for the README (make screenshot).
add_executable(chiplore_screenshot ${CMAKE_SOURCE_DIR}/tools/screenshot.cpp)
target_link_libraries(chiplore_screenshot PRIVATE chiplore_ui)
