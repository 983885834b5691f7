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

# The environment of every test: under ThreadSanitizer, the suppressions of
# races inside libraries we do not build (each named and justified in the
# file).
# Under AddressSanitizer, the runtime's record of dynamic TLS is off: up to
# GCC 13 and LLVM 16 it takes a TLS block that malloc happened to place 16
# bytes past a page start for a glibc 2.19 block, reads the two words before
# it as that block's bounds, and the leak check at exit then dies scanning
# them ("Tracer caught signal 11", google/sanitizers#1322). It strikes by
# heap layout, e.g. Mesa's blocks in a program run by a test. The blocks
# are heap memory reachable from each thread's own TLS, so the leak check
# still sees through them.
set(DUNMARCH_TEST_ENVIRONMENT "")
if(SANITIZE MATCHES "thread")
    set(DUNMARCH_TEST_ENVIRONMENT
        "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp:second_deadlock_stack=1")
elseif(SANITIZE MATCHES "address")
    set(DUNMARCH_TEST_ENVIRONMENT "ASAN_OPTIONS=intercept_tls_get_addr=0")
endif()

# dunmarch_test_environment(<variable> [<NAME=options>...])
# The environment of a test with options of its own: the common one above
# with each of the test's variables added, or, for a variable the common one
# sets, its options appended after a colon. A test that sets its ENVIRONMENT
# to its own options alone would drop the suppressions.
function(dunmarch_test_environment out)
    set(environment ${DUNMARCH_TEST_ENVIRONMENT})
    foreach(own IN LISTS ARGN)
        if(NOT own MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=(.*)$")
            message(FATAL_ERROR "dunmarch_test_environment: not NAME=options: ${own}")
        endif()
        set(name "${CMAKE_MATCH_1}")
        set(options "${CMAKE_MATCH_2}")
        set(joined "")
        set(found FALSE)
        foreach(entry IN LISTS environment)
            if(entry MATCHES "^${name}=")
                set(entry "${entry}:${options}")
                set(found TRUE)
            endif()
            list(APPEND joined "${entry}")
        endforeach()
        if(NOT found)
            list(APPEND joined "${own}")
        endif()
        set(environment ${joined})
    endforeach()
    set(${out} "${environment}" PARENT_SCOPE)
endfunction()

# dunmarch_discover(<target> <gtest_discover_tests arguments> PROPERTIES ...)
# A hand-listed test program's tests with the common test environment added
# to the properties it names (which must come last), so that the sanitizer
# options reach every test, not only those of dunmarch_test's programs.
function(dunmarch_discover target)
    dunmarch_test_environment(environment)
    set(arguments ${ARGN})
    if(environment)
        list(APPEND arguments ENVIRONMENT "${environment}")
    endif()
    gtest_discover_tests(${target} ${arguments})
endfunction()

# dunmarch_keep_test_environment(<test>...)
# Tests registered by hand with add_test keep the common test environment.
function(dunmarch_keep_test_environment)
    dunmarch_test_environment(environment)
    if(environment)
        set_tests_properties(${ARGN} PROPERTIES ENVIRONMENT "${environment}")
    endif()
endfunction()

# dunmarch_threaded_test(<target>)
# Marks a test program that starts threads (its own, or a library's it
# drives): its tests carry the CTest label "threads", and the target
# "threaded_tests" builds it.
function(dunmarch_threaded_test target)
    set_property(GLOBAL APPEND PROPERTY DUNMARCH_THREADED_TESTS ${target})
endfunction()

# dunmarch_discover_threaded(<target>)
# The tests of a hand-listed program that starts threads (a frame test that
# runs workers or a decoding thread): labelled "threads", with the test
# environment and the frame tests' time limit.
function(dunmarch_discover_threaded target)
    dunmarch_discover(${target} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300 LABELS threads)
    dunmarch_threaded_test(${target})
endfunction()

# dunmarch_test(<name> [THREADS] [DEPS ...] [WINDOW_SUITES <filter>])
# One GoogleTest program per tested folder; each test case is a CTest test.
# THREADS: the program starts threads (see dunmarch_threaded_test).
# The suites the filter names (gtest filter syntax) run on an X server that
# they start themselves and carry the label `window`.
function(dunmarch_test name)
    cmake_parse_arguments(ARG "THREADS" "WINDOW_SUITES" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    # The sanitizers run a program several times slower: the campaign's run
    # in process takes under a minute in Release and over two under
    # AddressSanitizer beside the full parallel suite.
    set(timeout 120)
    if(SANITIZE MATCHES "thread")
        set(timeout 600)
    elseif(SANITIZE MATCHES "address")
        set(timeout 360)
    endif()
    set(properties TIMEOUT ${timeout})
    dunmarch_test_environment(environment)
    if(environment)
        list(APPEND properties ENVIRONMENT "${environment}")
    endif()
    set(labels "")
    if(ARG_THREADS)
        list(APPEND labels threads)
        dunmarch_threaded_test(${name})
    endif()
    if(ARG_WINDOW_SUITES)
        set(plain_properties ${properties})
        if(labels)
            list(APPEND plain_properties LABELS "${labels}")
        endif()
        gtest_discover_tests(${name}
            TEST_FILTER "-${ARG_WINDOW_SUITES}"
            DISCOVERY_TIMEOUT 120
            PROPERTIES ${plain_properties})
        # The discovered tests get list-valued properties flattened: each
        # label goes as a LABELS entry of its own, and the entries add up.
        set(window_properties ${properties} LABELS window)
        foreach(label IN LISTS labels)
            list(APPEND window_properties LABELS ${label})
        endforeach()
        gtest_discover_tests(${name}
            TEST_FILTER "${ARG_WINDOW_SUITES}"
            DISCOVERY_TIMEOUT 120
            PROPERTIES ${window_properties})
    else()
        if(labels)
            list(APPEND properties LABELS "${labels}")
        endif()
        gtest_discover_tests(${name}
            DISCOVERY_TIMEOUT 120
            PROPERTIES ${properties})
    endif()
endfunction()

# dunmarch_program(<target>...)
# Puts programs and the effect library in the build's program folder.
function(dunmarch_program)
    set_target_properties(${ARGN} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${DUNMARCH_PROGRAM_DIR}"
        LIBRARY_OUTPUT_DIRECTORY "${DUNMARCH_PROGRAM_DIR}")
endfunction()
