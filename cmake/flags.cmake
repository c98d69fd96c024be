# Flags that keep every floating-point result identical on Linux x86-64 and 32-bit Windows:
# no fused multiply-add, and SSE2 arithmetic instead of the x87 unit on i686.
add_compile_options(-ffp-contract=off -fno-fast-math -Wall -Wextra)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "i686|i386|x86$")
    # Windows only keeps the stack 4-byte aligned (threads, callbacks from the system):
    # realign it where SSE code needs 16 bytes.
    add_compile_options(-msse2 -mfpmath=sse -mstackrealign)
endif()

if(WIN32)
    # Only the operating system's own DLLs: the C, C++ and threads runtimes are linked in.
    add_link_options(-static -static-libgcc -static-libstdc++)
    add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
    # Every screen saver carries the player, and people mail them: the Windows programs are
    # optimised for size, each function and object in a section of its own so that the linker
    # drops what nothing calls. The per-pixel code keeps its speed (slide_keep_speed below).
    string(REGEX REPLACE "-O[0-9s]" "-Os" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
    string(REGEX REPLACE "-O[0-9s]" "-Os" CMAKE_C_FLAGS_RELEASE "${CMAKE_C_FLAGS_RELEASE}")
    add_compile_options(-ffunction-sections -fdata-sections)
    add_link_options(-Wl,--gc-sections)
endif()

# slide_keep_speed(TARGET SOURCE...): sources of TARGET whose loops run for every pixel (the
# effects, resampling, photo fitting) stay at the full optimisation level of a release build
# where the rest is optimised for size.
function(slide_keep_speed target)
    if(WIN32 AND CMAKE_BUILD_TYPE STREQUAL "Release")
        set_property(SOURCE ${ARGN} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -O3)
    endif()
endfunction()

# slide_hand_vectorised(TARGET SOURCE...): per-pixel sources whose hot loops are written with
# SSE2 and AVX by hand. In the Windows programs the compiler vectorises only the loops it can
# turn into vector code whole there, instead of adding vector copies (with their checks and
# remainders) of every other loop: some 30 KB less in every screen saver, the same speed.
function(slide_hand_vectorised target)
    if(WIN32 AND CMAKE_BUILD_TYPE STREQUAL "Release")
        set_property(SOURCE ${ARGN} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
                     -fvect-cost-model=very-cheap)
    endif()
endfunction()

# slide_player_lean(TARGET SOURCE...): sources of the player's own that nothing catches an
# exception above (one ends the program either way) and that never ask an object's type at run
# time: in the Windows programs they carry neither unwind tables nor type information.
function(slide_player_lean target)
    if(WIN32)
        set_property(SOURCE ${ARGN} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
                     -fno-exceptions -fno-rtti)
    endif()
endfunction()

# clang (the sanitize preset) does not search GCC's own include folder, which holds quadmath.h
# for the tests' quadruple-precision references: that header alone is offered from a folder
# of its own (the rest of GCC's folder is compiler-specific and must not be mixed in).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT WIN32)
    execute_process(COMMAND gcc -print-file-name=include OUTPUT_VARIABLE SLIDE_GCC_INCLUDE
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(EXISTS "${SLIDE_GCC_INCLUDE}/quadmath.h")
        file(COPY "${SLIDE_GCC_INCLUDE}/quadmath.h" DESTINATION "${CMAKE_BINARY_DIR}/gcc-quadmath")
        if(EXISTS "${SLIDE_GCC_INCLUDE}/quadmath_weak.h")
            file(COPY "${SLIDE_GCC_INCLUDE}/quadmath_weak.h" DESTINATION "${CMAKE_BINARY_DIR}/gcc-quadmath")
        endif()
        include_directories(SYSTEM "${CMAKE_BINARY_DIR}/gcc-quadmath")
    endif()
endif()
