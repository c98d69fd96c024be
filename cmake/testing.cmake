# GoogleTest: the installed package natively, the Debian sources in the Windows build.
if(WIN32)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # Each Windows test binary runs in a Wine prefix inside the build folder.
    set(SLIDE_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix for the tests")
else()
    find_package(GTest REQUIRED)
    include(GoogleTest)
    # Native tests that run the Windows build use the Windows preset's prefix.
    set(SLIDE_WINEPREFIX ${PROJECT_SOURCE_DIR}/build/win32/wineprefix CACHE PATH "Wine prefix for the tests")
endif()
# Wine for the tests: no Mono or Gecko installer prompts, and no crash debugger, so a test
# program that crashes fails at once instead of waiting for a debugger until its timeout.
# HOME and the XDG folders Wine reads are the prefix's own home (see wine_prefix_home in
# scripts/wine_env.sh): the prefix's Documents leads there, and so does everything else Wine
# writes for the user, never into the real home of whoever runs the tests.
set(SLIDE_WINE_HOME ${SLIDE_WINEPREFIX}/home)
set(SLIDE_WINE_ENVIRONMENT
    "WINEPREFIX=${SLIDE_WINEPREFIX}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml,winedbg.exe=d"
    "HOME=${SLIDE_WINE_HOME}" "XDG_CONFIG_HOME=${SLIDE_WINE_HOME}/.config"
    "XDG_DATA_HOME=${SLIDE_WINE_HOME}/.local/share" "XDG_CACHE_HOME=${SLIDE_WINE_HOME}/.cache")
if(WIN32)
    # Before any Windows test: the prefix's shell folders lead into its home, also in a prefix
    # made before it had one (whose Documents is the real home of whoever made it).
    add_test(NAME wine_prefix_home
        COMMAND bash -c "source \"$1\" && keep_wine_prefix_home \"$2\""
                bash ${PROJECT_SOURCE_DIR}/scripts/wine_env.sh ${SLIDE_WINEPREFIX})
    set_tests_properties(wine_prefix_home PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 60)
endif()

# slide_add_test(NAME SOURCES ... LIBS ...): one GoogleTest binary. Natively every test case
# becomes its own ctest entry; under Wine the whole binary is one entry (a Wine start costs
# far more than a test case).
function(slide_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
    if(WIN32)
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES
            ENVIRONMENT "${SLIDE_WINE_ENVIRONMENT}"
            FIXTURES_REQUIRED wine_prefix
            TIMEOUT 600
            # One Windows test program at a time on the shared display: a window that another
            # test opens takes the activation (and ends any full-screen saver that is showing).
            RESOURCE_LOCK test_display)
    else()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
    endif()
endfunction()
