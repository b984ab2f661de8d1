# The windows and dialogs, on QtWidgets, and the program itself.
add_executable(chiplore app/placeholder.cpp)
target_link_libraries(chiplore PRIVATE chiplore_core Qt6::Widgets)
