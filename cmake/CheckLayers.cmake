# Fails when a core library includes Qt, or includes from a library above it.
# Run as: cmake -DROOT=<source dir> -P CheckLayers.cmake
#
# Each core folder lists the folders it may include from (itself included). Arrows point
# down only: map/jobs/lbs/console -> device -> schedule/transport -> storage. The row texts
# of the views (views/rows) are core as well: they sit on the device link, beside the
# windows that show them.
cmake_policy(SET CMP0057 NEW)
set(allowed_storage storage)
set(allowed_schedule schedule storage)
set(allowed_transport transport storage)
set(allowed_device device schedule storage)
set(allowed_jobs jobs device schedule storage)
set(allowed_lbs lbs device schedule storage)
set(allowed_console console transport device schedule storage)
set(allowed_views/rows views/rows device schedule storage)
# The signal graph's samples, scale, readouts and settings sit beside the frame that paints
# them and build on storage only.
set(allowed_views/graph views/graph storage)
# The key generator's arithmetic and the installation's device-key secret.
set(allowed_tools/keys tools/keys device storage)
# The update check's history, release numbers and package signature.
set(allowed_tools/update tools/update storage)
set(core_dirs storage schedule transport device jobs lbs console views/rows views/graph tools/keys
    tools/update)

set(offenders "")
foreach(dir IN LISTS core_dirs)
    file(GLOB_RECURSE files "${ROOT}/src/${dir}/*.h" "${ROOT}/src/${dir}/*.cpp")
    foreach(f IN LISTS files)
        file(STRINGS "${f}" qt_hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]Q")
        if(qt_hits)
            list(APPEND offenders "${f}: includes Qt")
        endif()
        file(STRINGS "${f}" own_includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z]+/")
        foreach(line IN LISTS own_includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z]+)/.*" "\\1" target "${line}")
            # A core folder two levels deep is named by both levels.
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z]+/[a-z]+)/.*" "\\1" nested
                   "${line}")
            if(nested IN_LIST core_dirs)
                set(target "${nested}")
            endif()
            if(NOT target IN_LIST allowed_${dir})
                list(APPEND offenders "${f}: ${dir} includes from ${target}")
            endif()
        endforeach()
    endforeach()
endforeach()
if(offenders)
    list(JOIN offenders "\n" report)
    message(FATAL_ERROR "layering broken:\n${report}")
endif()
message(STATUS "core libraries are free of Qt and include only from below")
