# Debian's recastnavigation ships neither a CMake nor a pkg-config file: find
# the headers and libraries by hand and wrap them in imported targets that the
# navigation library and the mesh builder share. Included more than once.
if(TARGET RecastNavigation::Detour)
    return()
endif()

find_path(RECASTNAVIGATION_INCLUDE_DIR recastnavigation/DetourNavMesh.h REQUIRED)
foreach(_lib Detour DetourCrowd Recast)
    find_library(RECASTNAVIGATION_${_lib}_LIBRARY ${_lib} REQUIRED)
    add_library(RecastNavigation::${_lib} UNKNOWN IMPORTED GLOBAL)
    set_target_properties(RecastNavigation::${_lib} PROPERTIES
        IMPORTED_LOCATION "${RECASTNAVIGATION_${_lib}_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${RECASTNAVIGATION_INCLUDE_DIR}")
endforeach()
