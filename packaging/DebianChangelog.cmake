# Writes the package's Debian changelog from the version history the console shows
# ("ReadMe.txt", kept in UTF-8 in the source tree): one entry per version, its lines as the
# history has them, each heading of changes as "[ heading ]".
# Run as: cmake -DHISTORY=<ReadMe.txt> -DOUTPUT=<changelog> -DVERSION=<a.b.c.d>
#         -DRELEASE_DATE=<yyyy-mm-dd> -DMAINTAINER=<name <address>> -P DebianChangelog.cmake
# The top version of the history must be the version being built: the package's changelog
# then names the version it installs.

# "Thu, 17 Dec 2026 00:00:00 +0000" for yyyy-mm-dd.
function(changelog_date day out)
    execute_process(COMMAND env LC_ALL=C date -u -R -d "${day}"
                    OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "not a date: ${day}")
    endif()
    set(${out} "${stamp}" PARENT_SCOPE)
endfunction()

file(READ "${HISTORY}" text)
# The history's own semicolons must not split CMake's lists.
string(REPLACE ";" "<semicolon>" text "${text}")
string(REPLACE "\r" "" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

changelog_date("${RELEASE_DATE}" release_stamp)
set(entries "")
set(version "")
set(body "")
set(first TRUE)
# Closes the entry of `version` with its trailer line.
macro(close_entry)
    if(version)
        string(REGEX REPLACE "^\n+" "" body "${body}")
        string(REGEX REPLACE "\n+$" "\n" body "${body}")
        string(APPEND entries "nocturna (${version}) unstable; urgency=medium\n\n${body}\n"
                              " -- ${MAINTAINER}  ${stamp}\n\n")
    endif()
endmacro()

foreach(line IN LISTS lines)
    if(line MATCHES "^([0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+)(.*)$")
        close_entry()
        set(version "${CMAKE_MATCH_1}")
        set(rest "${CMAKE_MATCH_2}")
        set(body "")
        if(first)
            if(NOT version STREQUAL VERSION)
                message(FATAL_ERROR "the history's top version ${version} is not the version "
                                    "being built, ${VERSION}: add its entry to ${HISTORY}")
            endif()
            set(stamp "${release_stamp}")
            set(first FALSE)
        elseif(rest MATCHES "([0-9][0-9])\\.([0-9][0-9])\\.([0-9][0-9][0-9][0-9])")
            changelog_date("${CMAKE_MATCH_3}-${CMAKE_MATCH_2}-${CMAKE_MATCH_1}" stamp)
        else()
            message(FATAL_ERROR "version ${version} of ${HISTORY} has no date (dd.mm.yyyy)")
        endif()
    elseif(version)
        if(line MATCHES "^  ([^ -].*)$")
            string(APPEND body "  [ ${CMAKE_MATCH_1} ]\n")
        elseif(line MATCHES "^  ")
            string(APPEND body "${line}\n")
        elseif(line STREQUAL "")
            string(APPEND body "\n")
        else()
            message(FATAL_ERROR "${HISTORY}: a line of version ${version} is not indented: ${line}")
        endif()
    endif()
endforeach()
close_entry()
if(first)
    message(FATAL_ERROR "${HISTORY} has no version")
endif()
string(REPLACE "<semicolon>" ";" entries "${entries}")
string(REGEX REPLACE "\n+$" "\n" entries "${entries}")
file(WRITE "${OUTPUT}" "${entries}")
