# Precompiled Qt headers for the window libraries with many translation units: every one of
# their files otherwise parses the same widget headers again, a large part of a clean build
# (CI compiles from a fresh clone). Measured under the sanitizer build (g++ 12, Debug, ASan
# and UBSan): the header compiles in about 11 s of CPU and then saves 2 to 3 s in each Qt
# file, so it pays for the main window's library (44 files), the tools (13) and the views
# (10), hardly for libraries of 7 files or fewer, which are left out.
#
# Only in Debug builds (CI's sanitizer build, which compiles the tests, and its clang build):
# optimised, g++ 12 inlines differently with the header and reports its false -Warray-bounds
# on std::string copies (seen in JoinMessagesWindow.cpp at -O2), which a build without the
# header does not. Off under a compiler launcher: ccache does not cache a compile that uses
# a precompiled header unless its sloppiness settings allow it, so a cached build stays
# faster without. Also off with -DNOCTURNA_PRECOMPILED_HEADERS=OFF. A file still includes
# every header it uses: builds without them must compile too.
option(NOCTURNA_PRECOMPILED_HEADERS "Precompile the Qt headers of the window libraries" ON)

set(NOCTURNA_QT_PCH_HEADERS
    <QAction> <QCheckBox> <QCloseEvent> <QColor> <QFontMetrics> <QGroupBox> <QHBoxLayout>
    <QHeaderView> <QLabel> <QLineEdit> <QMenu> <QPainter> <QPushButton> <QStatusBar> <QString>
    <QTableView> <QTimer> <QVBoxLayout> <QWidget>)

function(nocturna_precompile_qt_headers)
    if(NOT NOCTURNA_PRECOMPILED_HEADERS OR CMAKE_CXX_COMPILER_LAUNCHER
       OR NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
        return()
    endif()
    foreach(target IN LISTS ARGN)
        if(TARGET ${target})
            target_precompile_headers(${target} PRIVATE ${NOCTURNA_QT_PCH_HEADERS})
        endif()
    endforeach()
endfunction()
