# Precompiled headers: the standard library's and Qt's headers most of our
# files include, parsed once per kind of code instead of once per file.
#
# Each kind is made by a target of its own (zuvel_pch_<kind>) and reused by
# the targets of that kind (target_precompile_headers REUSE_FROM):
#
#   app     the layers, the app, the end-to-end app, the benchmarks, the
#           development server and what the tests share: -O2, as the app
#   tests   each test program: the test code's own optimisation (see
#           ZUVEL_TEST_CODE_OPTIONS), with Qt Test's headers as well
#
# GCC uses a precompiled header only for a file compiled as the header was
# made: every macro its maker defined defined alike, and no macro its headers
# mention defined otherwise; else it warns (-Winvalid-pch, which CMake adds)
# and parses the headers as usual. So a maker defines no more than each user
# of its kind: the app's defines only QT_CORE_LIB of Qt's (the development
# server and the simulation define no more) and takes the other modules'
# folders alone, as their headers mention no QT_<MODULE>_LIB; Qt Test's
# headers mention QT_GUI_LIB and QT_WIDGETS_LIB, which every test defines,
# so the tests' maker defines them too. A maker is also optimised as its
# users: GCC takes a header made at -O2 into a file compiled at -Og, and
# then compiles the header's inline code at -O2.
# Only headers from outside the project go in: one of ours would rebuild
# everything at each change.

set(ZUVEL_PCH_STD
    <algorithm> <array> <cmath> <functional> <limits> <memory> <optional>
    <utility> <vector>)
set(ZUVEL_PCH_QT
    <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QEvent>
    <QFile> <QFileInfo> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject>
    <QJsonValue> <QList> <QLocale> <QLoggingCategory> <QMap> <QMutex> <QObject>
    <QPointer> <QRegularExpression> <QSet> <QString> <QStringList> <QTimer>
    <QUrl> <QVariant>
    <QAccessible> <QColor> <QKeyEvent> <QPainter>
    <QApplication> <QBoxLayout> <QLabel> <QLineEdit> <QPushButton> <QWidget>
    <QNetworkAccessManager> <QNetworkReply> <QNetworkRequest>)
set(ZUVEL_PCH_QT_TEST <QSignalSpy> <QTemporaryDir> <QTest>)

# Qt Test defines the test's build and source folders in every test, for
# QFINDTESTDATA, which no test of ours uses; its headers mention both, so
# with them no two folders of tests could share one precompiled header.
set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS QT_TESTLIB_LIB)

# A maker compiles its header and an empty file beside it.
set(ZUVEL_PCH_SOURCE "${PROJECT_BINARY_DIR}/zuvel_pch.cpp")
file(CONFIGURE OUTPUT "${ZUVEL_PCH_SOURCE}" CONTENT "// What makes a precompiled header: nothing but the header.\n")

add_library(zuvel_pch_app OBJECT "${ZUVEL_PCH_SOURCE}")
target_link_libraries(zuvel_pch_app PRIVATE zuvel::settings Qt6::Core)
foreach(module IN ITEMS Gui Widgets Network)
    target_include_directories(zuvel_pch_app SYSTEM PRIVATE
        $<TARGET_PROPERTY:Qt6::${module},INTERFACE_INCLUDE_DIRECTORIES>)
endforeach()
target_precompile_headers(zuvel_pch_app PRIVATE ${ZUVEL_PCH_STD} ${ZUVEL_PCH_QT})

add_library(zuvel_pch_tests OBJECT "${ZUVEL_PCH_SOURCE}")
target_link_libraries(zuvel_pch_tests PRIVATE zuvel::settings Qt6::Widgets Qt6::Network Qt6::Test)
target_compile_options(zuvel_pch_tests PRIVATE ${ZUVEL_TEST_CODE_OPTIONS})
target_precompile_headers(zuvel_pch_tests PRIVATE ${ZUVEL_PCH_STD} ${ZUVEL_PCH_QT} ${ZUVEL_PCH_QT_TEST})

set_target_properties(zuvel_pch_app zuvel_pch_tests PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)

# zuvel_use_pch(<kind> <target>...)
function(zuvel_use_pch kind)
    foreach(target IN LISTS ARGN)
        target_precompile_headers(${target} REUSE_FROM zuvel_pch_${kind})
    endforeach()
endfunction()

# zuvel_use_pch_in_folder(<kind>)
# Every program made in the current folder and below. Their moc output is in
# their sources: the file AUTOMOC adds beside is empty, and is compiled
# without the header, which would cost more than the file.
function(zuvel_use_pch_in_folder kind)
    set(folders "${CMAKE_CURRENT_SOURCE_DIR}")
    while(folders)
        list(POP_FRONT folders folder)
        get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
        get_property(binary_folder DIRECTORY "${folder}" PROPERTY BINARY_DIR)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            if(type STREQUAL "EXECUTABLE")
                zuvel_use_pch(${kind} ${target})
                set_source_files_properties("${binary_folder}/${target}_autogen/mocs_compilation.cpp"
                    DIRECTORY "${folder}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
            endif()
        endforeach()
        get_property(subfolders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${subfolders})
    endwhile()
endfunction()
