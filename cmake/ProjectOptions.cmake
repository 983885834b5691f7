# Compiler settings shared by every target: warnings, optimisation,
# sanitizers and the compiler cache.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

add_compile_options(-Wall -Wextra)
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g -DNDEBUG")

if(SANITIZE)
    string(REPLACE "," ";" _sanitizers "${SANITIZE}")
    foreach(_s IN LISTS _sanitizers)
        if(NOT _s MATCHES "^(address|undefined|thread|leak)$")
            message(FATAL_ERROR "SANITIZE: unknown sanitizer '${_s}'")
        endif()
    endforeach()
    add_compile_options(-fsanitize=${SANITIZE} -fno-omit-frame-pointer -g)
    if(SANITIZE MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
    add_link_options(-fsanitize=${SANITIZE})
    if(SANITIZE MATCHES "address")
        add_compile_definitions(DUNMARCH_ASAN=1)
    endif()
endif()

if(FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "FUZZ=ON needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
    endif()
    # Instrument the libraries for coverage; the fuzz targets add the driver.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

find_package(Threads REQUIRED)
