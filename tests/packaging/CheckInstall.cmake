# Installs the build into a fresh folder and checks what a desktop finds there: the console
# and the virtual site, the launcher entry, the icon (SVG and PNG sizes), the metainfo, all
# in their XDG places, and that the desktop and AppStream validators accept them.
# Run as: cmake -DBUILD=<build dir> -DPREFIX=<empty folder> -DVERSION=<a.b.c.d>
#         -P CheckInstall.cmake
set(id org.nocturna.Nocturna)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
    message(FATAL_ERROR "cmake --install failed")
endif()

set(problems "")
foreach(path bin/nocturna bin/nocturna-sim lib/nocturna/nocturna lib/nocturna/ReadMe.txt
             share/applications/${id}.desktop share/metainfo/${id}.metainfo.xml
             share/icons/hicolor/scalable/apps/${id}.svg
             share/doc/nocturna/copyright share/doc/nocturna/changelog.gz
             share/doc/nocturna/ReadMe.txt share/man/man1/nocturna.1.gz
             share/man/man1/nocturna-sim.1.gz share/lintian/overrides/nocturna)
    if(NOT EXISTS "${PREFIX}/${path}")
        list(APPEND problems "missing ${path}")
    endif()
endforeach()

# Each PNG is as large as the folder it is in says: width and height from its IHDR chunk.
foreach(size 16 22 24 32 48 64 128 256)
    set(png "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/${id}.png")
    if(NOT EXISTS "${png}")
        list(APPEND problems "missing icon ${size}x${size}")
        continue()
    endif()
    file(READ "${png}" header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 0 16 magic)
    string(SUBSTRING "${header}" 32 8 width)
    string(SUBSTRING "${header}" 40 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    if(NOT magic STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
        list(APPEND problems "icon ${size}x${size} is ${width}x${height}")
    endif()
endforeach()

execute_process(COMMAND "${PREFIX}/bin/nocturna" --version OUTPUT_VARIABLE shown
                RESULT_VARIABLE failed)
if(NOT VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
    list(APPEND problems "the project version ${VERSION} is not four numbers")
endif()
if(failed OR NOT shown STREQUAL "Nocturna ${VERSION}\n")
    list(APPEND problems "the installed console says \"${shown}\"")
endif()

file(READ "${PREFIX}/share/metainfo/${id}.metainfo.xml" metainfo)
if(NOT metainfo MATCHES "<release version=\"${VERSION}\"")
    list(APPEND problems "the metainfo does not name release ${VERSION}")
endif()

execute_process(COMMAND desktop-file-validate "${PREFIX}/share/applications/${id}.desktop"
                RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(failed OR said)
    list(APPEND problems "desktop-file-validate: ${said}")
endif()
execute_process(COMMAND appstreamcli validate --no-net --explain
                        "${PREFIX}/share/metainfo/${id}.metainfo.xml"
                RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(failed)
    list(APPEND problems "appstreamcli: ${said}")
endif()

if(problems)
    list(JOIN problems "\n" report)
    message(FATAL_ERROR "${report}")
endif()
message(STATUS "installed layout complete")
