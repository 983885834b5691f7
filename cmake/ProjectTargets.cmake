# Helpers that keep the per-folder CMakeLists short. Sources are the folder's
# own .cpp files (not its sub-folders), so adding a file needs no edit here.

# dunmarch_library(<name> [DEPS ...])
# One static library per source folder.
function(dunmarch_library name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# dunmarch_test(<name> [DEPS ...] [WINDOW_SUITES <filter>])
# One GoogleTest program per tested folder; each test case is a CTest test.
# The suites the filter names (gtest filter syntax) run on an X server that
# they start themselves and carry the label `window`.
function(dunmarch_test name)
    cmake_parse_arguments(ARG "" "WINDOW_SUITES" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    if(ARG_WINDOW_SUITES)
        gtest_discover_tests(${name}
            TEST_FILTER "-${ARG_WINDOW_SUITES}"
            DISCOVERY_TIMEOUT 120
            PROPERTIES TIMEOUT 120)
        gtest_discover_tests(${name}
            TEST_FILTER "${ARG_WINDOW_SUITES}"
            DISCOVERY_TIMEOUT 120
            PROPERTIES TIMEOUT 120 LABELS window)
    else()
        gtest_discover_tests(${name}
            DISCOVERY_TIMEOUT 120
            PROPERTIES TIMEOUT 120)
    endif()
endfunction()

# dunmarch_program(<target>...)
# Puts programs and the effect library in the build's program folder.
function(dunmarch_program)
    set_target_properties(${ARGN} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${DUNMARCH_PROGRAM_DIR}"
        LIBRARY_OUTPUT_DIRECTORY "${DUNMARCH_PROGRAM_DIR}")
endfunction()
