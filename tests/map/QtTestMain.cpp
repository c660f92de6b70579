#include <gtest/gtest.h>

#include <QByteArray>

#ifdef NOCTURNA_TEST_GRAPHICS_SCENE
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

// Pictures and fonts need a Qt GUI application, the graphics scene a widgets one (no widget
// is made); the tests run offscreen.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    }
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
