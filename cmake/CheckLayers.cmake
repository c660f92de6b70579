# Fails when a core library includes Qt, or includes from a library above it.
# Run as: cmake -DROOT=<source dir> -P CheckLayers.cmake
#
# Each core folder lists the folders it may include from (itself included). Arrows point
# down only: map/jobs/lbs/console -> device -> schedule/transport -> storage. The row texts
# of the views (views/rows) are core as well: they sit on the device link, beside the
# windows that show them. A file belongs to the deepest listed folder that holds it.
#
# A folder may also list the Qt headers it may include (qt_allowed_<folder>); any other Qt
# header fails it. The map's model and files (map/) have no Qt; its pictures (map/images)
# use Qt GUI only; its graphics items (map/scene) add Qt's graphics scene and items, which
# Qt ships in its Widgets library, but no widget.
cmake_policy(SET CMP0057 NEW)
set(allowed_storage storage)
set(allowed_schedule schedule storage)
set(allowed_transport transport storage)
set(allowed_device device schedule storage)
set(allowed_jobs jobs device schedule storage)
set(allowed_lbs lbs device schedule storage)
set(allowed_console console transport device schedule storage)
set(allowed_views/rows views/rows device schedule storage)
# The history (SQLite, its rows and reads) keeps plain rows of its own over storage.
set(allowed_history history storage)
# The history on a database server (libpq) over the same rows, reads and writer.
set(allowed_history/postgres history/postgres history storage)
# The signal graph's samples, scale, readouts and settings sit beside the frame that paints
# them and build on storage only.
set(allowed_views/graph views/graph storage)
# The alarm rules read the unit and station registries and the schedules.
set(allowed_alarms alarms lbs device schedule storage)
set(allowed_map map lbs device schedule storage)
set(allowed_map/images map/images map lbs device schedule storage)
set(allowed_map/scene map/scene map/images map lbs device schedule storage)
set(qt_allowed_map/images QImage QImageReader QPainter QColor QFont QFontMetrics QPen QString)
set(qt_allowed_map/scene ${qt_allowed_map/images} QBrush QPixmap QPolygon QGraphicsItem
    QGraphicsPixmapItem QGraphicsScene)
# The schedule windows' grid, column tools, texts and editing without Qt sit beside the
# windows; they build on the jobs and the base stations.
set(allowed_views/schedule views/schedule jobs lbs device schedule storage)
# The key generator's arithmetic and the installation's device-key secret.
set(allowed_tools/keys tools/keys device storage)
# The update check's history, release numbers and package signature.
set(allowed_tools/update tools/update storage)
# The label template, its file and the Code 39 bars (zint, no Qt).
set(allowed_tools/labels tools/labels storage)
# The system report's tables and variables from the map's objects and the unit registry.
set(allowed_tools/report tools/report map lbs device schedule storage)
set(core_dirs storage history history/postgres schedule transport device jobs lbs alarms console
              views/rows views/graph
              views/schedule map map/images map/scene tools/keys tools/update tools/labels
              tools/report)

set(offenders "")
foreach(dir IN LISTS core_dirs)
    file(GLOB_RECURSE files "${ROOT}/src/${dir}/*.h" "${ROOT}/src/${dir}/*.cpp")
    foreach(f IN LISTS files)
        # Checked with the deepest listed folder that holds it.
        set(owner "${dir}")
        foreach(other IN LISTS core_dirs)
            string(LENGTH "${owner}" owner_length)
            string(FIND "${f}" "${ROOT}/src/${other}/" at)
            string(LENGTH "${other}" other_length)
            if(at EQUAL 0 AND other_length GREATER owner_length)
                set(owner "${other}")
            endif()
        endforeach()
        if(NOT owner STREQUAL dir)
            continue()
        endif()
        file(STRINGS "${f}" qt_hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]Q")
        foreach(line IN LISTS qt_hits)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" header
                   "${line}")
            if(NOT header IN_LIST qt_allowed_${dir})
                list(APPEND offenders "${f}: ${dir} includes Qt header ${header}")
            endif()
        endforeach()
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
# The window libraries stand below the main window: no window includes from the main
# window's folder (app/), and the helpers every window shares (ui/) include no window.
set(window_dirs ui views tools)
set(forbidden_ui app views tools)
set(forbidden_views app)
set(forbidden_tools app)
foreach(dir IN LISTS window_dirs)
    file(GLOB_RECURSE files "${ROOT}/src/${dir}/*.h" "${ROOT}/src/${dir}/*.cpp")
    foreach(f IN LISTS files)
        file(STRINGS "${f}" own_includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z]+/")
        foreach(line IN LISTS own_includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z]+)/.*" "\\1" target
                   "${line}")
            if(target IN_LIST forbidden_${dir})
                list(APPEND offenders "${f}: window library ${dir} includes from ${target}")
            endif()
        endforeach()
    endforeach()
endforeach()

if(offenders)
    list(JOIN offenders "\n" report)
    message(FATAL_ERROR "layering broken:\n${report}")
endif()
message(STATUS "core libraries are free of Qt and include only from below; no window includes the main window")
