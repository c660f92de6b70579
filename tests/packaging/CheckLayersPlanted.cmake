# Plants one include at a time in a small source tree and runs the layering check on it:
# each forbidden include must fail the check and name the file, each allowed one must pass.
# Run as: cmake -DCHECK=<CheckLayers.cmake> -DWORK=<scratch folder> -P CheckLayersPlanted.cmake

# file | include line | expected: "pass" or a text the failure report must hold
set(cases
    "views/Planted.cpp|#include \"app/MainWindow.h\"|window library views includes from app"
    "views/map/Planted.h|#include \"app/ConsoleCore.h\"|window library views includes from app"
    "tools/labels/Planted.cpp|#include \"app/SharedUi.h\"|includes from app"
    "tools/Planted.cpp|#include \"app/DeviceList.h\"|window library tools includes from app"
    "ui/Planted.cpp|#include \"views/GridWindow.h\"|window library ui includes from views"
    "ui/Planted.cpp|#include \"tools/ReportWindow.h\"|window library ui includes from tools"
    "storage/Planted.cpp|#include <QString>|storage includes Qt header QString"
    "device/Planted.cpp|#include \"jobs/BusTask.h\"|device includes from jobs"
    "map/Planted.cpp|#include \"ui/Icons.h\"|map includes from ui"
    "views/Planted.cpp|#include \"ui/SharedUi.h\"|pass"
    "views/lbs/Planted.cpp|#include \"tools/ReportWindow.h\"|pass"
    "ui/Planted.cpp|#include \"console/SetupValues.h\"|pass"
    "app/Planted.cpp|#include \"views/map/MapWindow.h\"|pass")

set(failures "")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 file)
    list(GET fields 1 line)
    list(GET fields 2 expected)
    file(REMOVE_RECURSE "${WORK}")
    file(WRITE "${WORK}/src/${file}" "${line}\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -P ${CHECK}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(expected STREQUAL "pass")
        if(NOT rc EQUAL 0)
            list(APPEND failures "${file} with ${line}: refused, should pass:\n${out}")
        endif()
    elseif(rc EQUAL 0)
        list(APPEND failures "${file} with ${line}: passed, should be refused")
    else()
        # CMake wraps a long error message at spaces.
        string(REGEX REPLACE "[ \t\n]+" " " out "${out}")
        string(FIND "${out}" "${expected}" at)
        string(FIND "${out}" "src/${file}" named)
        if(at EQUAL -1 OR named EQUAL -1)
            list(APPEND failures "${file} with ${line}: report lacks '${expected}':\n${out}")
        endif()
    endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
if(failures)
    list(JOIN failures "\n" report)
    message(FATAL_ERROR "${report}")
endif()
