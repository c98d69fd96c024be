# The render's PNG writing (libpng through the native player's frame writer).
target_link_libraries(${name} PRIVATE slideplayer_native)
