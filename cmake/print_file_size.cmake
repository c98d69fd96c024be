# cmake -DFILE=PATH -P print_file_size.cmake: prints the file's name and size.
file(SIZE "${FILE}" bytes)
get_filename_component(name "${FILE}" NAME)
math(EXPR kib "(${bytes} + 1023) / 1024")
message(NOTICE "${name}: ${bytes} bytes (${kib} KB)")
