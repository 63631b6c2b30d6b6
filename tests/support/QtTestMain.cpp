// Test entry point: a Qt application on the offscreen platform, with its own
// temporary configuration folders so no test run leaks settings into another,
// in the program's own language.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir config;
    QTemporaryDir runtime;
    QTemporaryDir state;   // recovery files of unsaved drawings
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    setenv("XDG_STATE_HOME", state.path().toLocal8Bit().constData(), 1);
    // The tests read the program's texts in their own language, Chinese,
    // whatever this machine's locale; a test of another language sets its own.
    setenv("LANGUAGE", "zh_CN", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
