# Helpers that keep the per-folder CMakeLists short.

# dunmarch_library(<name> SOURCES ... [DEPS ...])
# One static library per source folder.
function(dunmarch_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# dunmarch_test(<name> SOURCES ... [DEPS ...])
# One GoogleTest program per tested folder; each test case is a CTest test.
function(dunmarch_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 120
        PROPERTIES TIMEOUT 120)
endfunction()
