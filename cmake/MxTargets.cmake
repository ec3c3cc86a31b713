# Shared compile settings and small helpers for the project's targets.

add_library(mx_warnings INTERFACE)
target_compile_options(mx_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                             -Wno-unused-parameter)
target_compile_definitions(mx_warnings INTERFACE QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII
                                                 QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY)
if(MX_SANITIZE)
    target_compile_options(mx_warnings INTERFACE -fsanitize=address,undefined
                                                 -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(mx_warnings INTERFACE -fsanitize=address,undefined)
endif()
# Coverage feedback for libFuzzer in all of our own code; the sanitizer runtime answers the hooks
# in the ordinary tests of the same tree.
if(MX_BUILD_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT MX_SANITIZE)
        message(FATAL_ERROR "MX_BUILD_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++) and MX_SANITIZE=ON")
    endif()
    target_compile_options(mx_warnings INTERFACE -fsanitize=fuzzer-no-link)
    target_link_options(mx_warnings INTERFACE -fsanitize=fuzzer-no-link)
endif()

# mx_precompile_headers(<target> [WIDGETS])
# Qt's headers are most of every compile: a library parses the common ones once (MX_PCH=OFF
# turns it off, e.g. to check that every file includes what it uses).
option(MX_PCH "Precompile the common Qt headers of each library" ON)
function(mx_precompile_headers target)
    if(NOT MX_PCH)
        return()
    endif()
    set(headers <QByteArray> <QDateTime> <QDir> <QFile> <QHash> <QList> <QObject> <QString>
                <QStringList> <functional> <memory> <optional>)
    if("WIDGETS" IN_LIST ARGN)
        list(APPEND headers <QDialog> <QHBoxLayout> <QLabel> <QLineEdit> <QPushButton>
                            <QVBoxLayout> <QWidget>)
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# mx_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>])
# One Qt Test executable registered with CTest; runs without a display.
function(mx_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE mxcore mxtestsupport Qt6::Test mx_warnings ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MX_DATA_DIR=${PROJECT_SOURCE_DIR}/data"
        LABELS "${ARG_LABELS}" TIMEOUT 120)
endfunction()
