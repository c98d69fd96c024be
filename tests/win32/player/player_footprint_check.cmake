# cmake -DPLAYER=slideplayer.scr -DMAP=slideplayer.map -DOBJDUMP=objdump -P player_footprint_check.cmake
#
# What every screen saver carries stays lean: the player is a 32-bit Windows program that
# imports only the operating system's own DLLs (the C++ and threads runtimes are linked in),
# and its link map names none of the C++ runtime's stream, locale or file-system functions
# (the player reads itself through its module file; those pull in some 900 KB it never runs),
# nor the C library's formatted printing (some 27 KB for a number in a message).

cmake_policy(VERSION 3.25)

execute_process(COMMAND ${OBJDUMP} -p ${PLAYER} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${PLAYER} failed")
endif()
if(NOT headers MATCHES "file format pei-i386")
    message(FATAL_ERROR "${PLAYER} is not a 32-bit Windows program")
endif()

set(system_dlls advapi32.dll comctl32.dll gdi32.dll gdiplus.dll kernel32.dll msvcrt.dll
    ole32.dll oleaut32.dll shell32.dll user32.dll)
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
if(NOT imports)
    message(FATAL_ERROR "no imports found in ${PLAYER}")
endif()
foreach(line ${imports})
    string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" lower)
    if(NOT lower IN_LIST system_dlls)
        message(FATAL_ERROR "${PLAYER} imports ${dll}, which is not one of the system's own DLLs")
    endif()
endforeach()

# The memory map part of the link map lists each function that went in as "0xADDRESS name".
file(READ ${MAP} map)
string(FIND "${map}" "Linker script and memory map" start)
if(start LESS 0)
    message(FATAL_ERROR "${MAP} holds no memory map")
endif()
string(SUBSTRING "${map}" ${start} -1 map)
set(unwanted "std::(basic_(i|o)?f?stream|basic_filebuf|basic_(i|o)?stringstream|basic_stringbuf|basic_ios|ios_base|locale|filesystem)[^a-z_]")
string(REGEX MATCHALL "\n +0x[0-9a-f]+ +[^\n]*${unwanted}[^\n]*" found "${map}")
if(found)
    list(LENGTH found count)
    list(GET found 0 first)
    string(STRIP "${first}" first)
    message(FATAL_ERROR "${PLAYER} carries ${count} stream, locale or file-system functions, such as: ${first}")
endif()
string(REGEX MATCH "\n +0x[0-9a-f]+ +_*mingw_pformat[^\n]*" printing "${map}")
if(printing)
    string(STRIP "${printing}" printing)
    message(FATAL_ERROR "${PLAYER} carries the C library's formatted printing: ${printing}")
endif()
message(STATUS "${PLAYER}: system DLLs only, no stream, file-system or formatted-printing code")
