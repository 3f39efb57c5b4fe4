#pragma once
// Start-up of a widget test program: an application object, and a settings
// store and data folder of its own in a temporary folder, so the user's own
// settings are never read or written.
#include "app/main_window.h"
#include "base/lang_table.h"
#include "base/text1251.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

inline QTemporaryDir& SettingsFolder()
{
    static QTemporaryDir folder;
    return folder;
}

inline void ClearStoredSettings()
{
    QSettings(QStringLiteral("Zarod"), QStringLiteral("NM-40")).clear();
}

inline void WriteCp1251(const QString& path, const QString& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ToCp1251(text));
}

// The main window with the virtual controller offered and no port dialog at
// start, on a fresh settings store and the built-in texts.
inline std::unique_ptr<TForm1> StartDemoWindow(const QString& dataDir)
{
    ClearStoredSettings();
    ResetLangTable();
    StartOptions options;
    options.DataDir = dataDir;
    options.Demo = true;
    options.OpenPortDialogAtStart = false;
    return std::make_unique<TForm1>(options);
}

#define NM40_UI_TEST_MAIN()                                                                   \
    int main(int argc, char** argv)                                                           \
    {                                                                                         \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                              \
        qputenv("XDG_CONFIG_HOME", SettingsFolder().path().toLocal8Bit());                    \
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, SettingsFolder().path()); \
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, SettingsFolder().path()); \
        QApplication app(argc, argv);                                                         \
        ::testing::InitGoogleTest(&argc, argv);                                               \
        return RUN_ALL_TESTS();                                                               \
    }
