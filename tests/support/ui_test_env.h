#pragma once
// Start-up of a widget test program: an application object, and a settings
// store and data folder of its own in a temporary folder, so the user's own
// settings are never read or written.
#include "app/main_window.h"
#include "base/lang_table.h"
#include "base/text1251.h"
#include "link/commands.h"
#include "session/session.h"
#include "sim/demo_port.h"
#include "ui/common/message_dialogs.h"
#include "ui/link/port_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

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

// Opens DEMO through the port dialog's button, as the engineer would.
inline void OpenDemoPort(TForm1& window)
{
    window.OpenPortDialog();
    QTest::mouseClick(window.PortDialog().findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
    ASSERT_TRUE(window.CurrentSession().CurrentPort().Connected());
}

// Types a port's name into the port dialog and opens it with its button;
// whether the port is open then.
inline bool OpenTypedPort(TForm1& window, const QString& name)
{
    window.OpenPortDialog();
    window.PortDialog().findChild<QComboBox*>(QStringLiteral("ComComboBox1"))->setEditText(name);
    QTest::mouseClick(window.PortDialog().findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
    return window.CurrentSession().CurrentPort().Connected();
}

// The fixture of the tests that drive the main window on the virtual
// controller: the window of StartDemoWindow in a data folder of its own,
// shown and active, with boxes answered by script (Boxes: the scripted
// dialog service or one derived from it). The window goes before the folder
// and the boxes, and before the members of a derived fixture (a clock the
// window was given).
template <class Boxes = ScriptedDialogService>
class DemoWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Window = StartDemoWindow(Data.path());
        Window->show();
        Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    }
    void TearDown() override { Window.reset(); }

    // A child of the window, or of another widget, by its object name.
    template <typename T = QWidget>
    T* Find(const char* name) const
    {
        return Find<T>(*Window, name);
    }
    template <typename T = QWidget>
    static T* Find(const QObject& parent, const char* name)
    {
        T* found = parent.findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }

    DemoPort& Demo() const { return static_cast<DemoPort&>(Window->CurrentSession().CurrentPort()); }
    VirtualController& Sim() const { return Demo().Controller(); }

    // Opens DEMO ready for work: the window takes the activation back from
    // the port dialog, the time-outs are short (a silent controller costs
    // little) and the controller's write password is entered.
    void OpenPort()
    {
        OpenDemoPort(*Window);
        if (::testing::Test::HasFatalFailure())
            return;
        Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
        PortSettings settings = Demo().Settings();
        settings.Timeouts = {20, 2, 60, 2, 50};
        Demo().SetSettings(settings);
        Window->CurrentSession().Commands().EnterWritePassword(QStringLiteral("1234"));
    }

    QTemporaryDir Data;
    Boxes Dialogs;
    std::unique_ptr<TForm1> Window;
};

using DemoWindowTest = DemoWindowFixture<>;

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
