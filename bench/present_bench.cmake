# The player's presentation code (host mode through Xlib, the window through SDL2).
find_package(SDL2 REQUIRED)
find_package(X11 REQUIRED)
target_link_libraries(${name} PRIVATE slideplayer_native SDL2::SDL2 X11::X11)
