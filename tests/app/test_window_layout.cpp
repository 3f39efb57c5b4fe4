// What the window keeps from one run to the next: its size, the split and
// the column widths of the parameter list, the folder of each kind of file
// and the recent images of the file menu. A second window built on the
// settings store the first one left gets them back.
#include "support/ui_test_env.h"

#include "base/message_format.h"
#include "base/own_messages.h"
#include "image/image_file.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/settings_writes.h"
#include "ui/image/image_menu.h"
#include "ui/image/recent_images.h"
#include "ui/link/terminal_page.h"
#include "ui/params/params_page.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTemporaryDir>
#include <QFile>
#include <QScreen>
#include <QProcess>
#include <QSettings>

namespace {
class WindowLayoutTest : public DemoWindowTest
{
protected:
    void SetUp() override
    {
        DemoWindowTest::SetUp();
        Window->Images().SetPageOpener([this](const QString& path) { Opened << path; });
    }
    // Closes the window (which stores its settings) and starts the next run
    // on the same store, the parameters page shown.
    void NextRun()
    {
        EndRun();
        StartRun();
    }
    void EndRun()
    {
        Window->close();
        Window.reset();
    }
    void StartRun()
    {
        StartOptions options;
        options.DataDir = Data.path();
        options.Demo = true;
        options.OpenPortDialogAtStart = false;
        Window = std::make_unique<TForm1>(options);
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        ShowParams();
        Window->Images().SetPageOpener([this](const QString& path) { Opened << path; });
    }
    void ShowParams() const { Find<QTabWidget>("PageControl1")->setCurrentWidget(&Window->Params()); }

    QHeaderView& Columns() const { return *Window->Params().View().header(); }
    QList<int> ColumnWidths() const
    {
        return {Columns().sectionSize(0), Columns().sectionSize(1), Columns().sectionSize(3)};
    }
    QAction* Item(const char* name) const { return Window->menuBar()->findChild<QAction*>(QLatin1String(name)); }
    QString File(const QString& name) const { return QDir(Data.path()).filePath(name); }
    QString Canonical(const QString& name) const { return QFileInfo(File(name)).canonicalFilePath(); }
    void WriteImage(const QString& name) const
    {
        DeviceImage image;
        image.Params.Add(0, 0, QStringLiteral("12"), 7);
        ASSERT_TRUE(WriteImageFile(File(name), image));
    }
    // Views an image through the menu, as the engineer chooses it.
    void View(const QString& name)
    {
        Files.Answer(QStringList {File(name)});
        Item("miViewImage")->trigger();
    }

    ScriptedFileDialogService Files;
    QStringList Opened;
};
} // namespace

TEST_F(WindowLayoutTest, TheNextRunHasTheWindowSplitAndColumnsBack)
{
    ShowParams();
    Window->resize(930, 660);
    QSplitter* split = Find<QSplitter>("Splitter1");
    split->setSizes({200, 300});
    const QList<int> sizes = split->sizes();
    Columns().resizeSection(0, 55);
    Columns().resizeSection(1, 72);
    Columns().resizeSection(3, 210);

    NextRun();
    EXPECT_EQ(Window->size(), QSize(930, 660));
    EXPECT_EQ(Find<QSplitter>("Splitter1")->sizes(), sizes);
    EXPECT_EQ(ColumnWidths(), (QList<int> {55, 72, 210}));
    // The name still takes what the others leave.
    EXPECT_EQ(Columns().sectionSize(0) + Columns().sectionSize(1) + Columns().sectionSize(2) + Columns().sectionSize(3),
              Window->Params().View().viewport()->width());
}

TEST_F(WindowLayoutTest, ADamagedStoreLeavesTheColumnsAsBuilt)
{
    const QList<int> built = ColumnWidths();
    const QStringList stored[] = {
        {QStringLiteral("0"), QStringLiteral("72"), QStringLiteral("210")},
        {QStringLiteral("55"), QStringLiteral("x"), QStringLiteral("99999")},
        {QStringLiteral("55")},
    };
    for (const QStringList& widths : stored) {
        SCOPED_TRACE(widths.join(QLatin1Char(',')).toStdString());
        EndRun();
        QSettings(QStringLiteral("Zarod"), QStringLiteral("NM-40")).setValue(QStringLiteral("Params/Columns"), widths);
        StartRun();
        // A width out of bounds or not a number keeps the column as built;
        // a list of another length is not taken at all.
        for (int i = 0; i < 3; ++i) {
            bool number = false;
            const int width = widths.value(i).toInt(&number);
            const bool taken = widths.size() == 3 && number && width >= 16 && width <= 1000;
            EXPECT_EQ(ColumnWidths().at(i), taken ? width : built.at(i)) << i;
        }
    }
}

TEST_F(WindowLayoutTest, EachKindOfFileOpensInTheFolderLastUsedForIt)
{
    ASSERT_TRUE(QDir(Data.path()).mkpath(QStringLiteral("images")));
    ASSERT_TRUE(QDir(Data.path()).mkpath(QStringLiteral("logs")));
    WriteImage(QStringLiteral("images/dev.conf"));
    // Nothing remembered yet: the dialogs open where the system likes.
    View(QStringLiteral("images/dev.conf"));
    EXPECT_TRUE(Files.Requests().last().Directory.isEmpty());
    Files.Answer(QStringList {File(QStringLiteral("logs/exchange.txt"))});
    Window->Terminal().SaveLog();
    ASSERT_TRUE(QFileInfo::exists(File(QStringLiteral("logs/exchange.txt"))));

    NextRun();
    // Every image dialog (view, restore, compare, save) starts where the
    // last image was taken; the text files where the last one went.
    Item("miViewImage")->trigger();
    EXPECT_EQ(Files.Requests().last().Directory, File(QStringLiteral("images")));
    Item("miCompareImages")->trigger();
    EXPECT_EQ(Files.Requests().last().Directory, File(QStringLiteral("images")));
    Window->Terminal().SaveLog();
    EXPECT_EQ(Files.Requests().last().Directory, File(QStringLiteral("logs")));

    // A folder gone since is no place to start.
    ASSERT_TRUE(QDir(File(QStringLiteral("logs"))).removeRecursively());
    Window->Terminal().SaveLog();
    EXPECT_TRUE(Files.Requests().last().Directory.isEmpty());
}

TEST_F(WindowLayoutTest, FileOffersTheRecentImagesNewestFirst)
{
    for (const char* name : {"a.conf", "b.conf"})
        WriteImage(QLatin1String(name));
    View(QStringLiteral("a.conf"));
    View(QStringLiteral("b.conf"));
    View(QStringLiteral("a.conf"));
    // Not an image: not recent.
    View(QStringLiteral("Temp.html"));
    const QStringList recent {Canonical(QStringLiteral("a.conf")), Canonical(QStringLiteral("b.conf"))};
    EXPECT_EQ(Window->Recent().Files(), recent);

    // A made image joins the list too.
    OpenPort();
    Files.Answer(QStringList {File(QStringLiteral("made.conf"))});
    const qsizetype boxes = Dialogs.Messages().size();
    Item("miSaveImage")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(Dialogs.Messages().size(), boxes + 1, 60000);
    ASSERT_TRUE(QFileInfo::exists(File(QStringLiteral("made.conf"))));
    EXPECT_EQ(Window->Recent().Files().value(0), Canonical(QStringLiteral("made.conf")));

    NextRun();
    QMenu* menu = Window->menuBar()->findChild<QMenu*>(QStringLiteral("miRecent"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_TRUE(menu->actions().at(0)->text().startsWith(QStringLiteral("&1 made.conf")));
    EXPECT_TRUE(menu->actions().at(2)->text().startsWith(QStringLiteral("&3 b.conf")));

    // An entry whose file is gone is taken off with a word; one that is
    // there is viewed and comes to the top.
    ASSERT_TRUE(QFile::remove(File(QStringLiteral("b.conf"))));
    const qsizetype before = Dialogs.Messages().size();
    Opened.clear();
    menu->actions().at(2)->trigger();
    ASSERT_EQ(Dialogs.Messages().size(), before + 1);
    const QString gone = QDir(QFileInfo(Data.path()).canonicalFilePath()).filePath(QStringLiteral("b.conf"));
    EXPECT_EQ(Dialogs.Messages().last().Text, FormatMessage(OwnMessage(771), QDir::toNativeSeparators(gone)));
    EXPECT_EQ(Dialogs.Messages().last().Kind, MsgKind::Warning);
    EXPECT_TRUE(Opened.isEmpty());
    menu->actions().at(1)->trigger();
    EXPECT_EQ(Opened, QStringList {File(QStringLiteral("Temp.html"))});
    EXPECT_EQ(Window->Recent().Files(),
              (QStringList {Canonical(QStringLiteral("a.conf")), Canonical(QStringLiteral("made.conf"))}));
    EXPECT_EQ(menu->actions().size(), 2);
}

// The window keeps these as the engineer works without waiting for the
// store's file: they are all there, the last of each key kept, by the time
// the window is gone.
TEST_F(WindowLayoutTest, WhatTheWindowKeptIsInTheStoreOnceItIsGone)
{
    ASSERT_TRUE(QDir(Data.path()).mkpath(QStringLiteral("images")));
    for (const char* name : {"a.conf", "images/b.conf"})
        WriteImage(QLatin1String(name));
    for (const char* name : {"a.conf", "images/b.conf", "a.conf", "images/b.conf", "a.conf"})
        View(QLatin1String(name));
    EndRun();
    const QSettings store(QStringLiteral("Zarod"), QStringLiteral("NM-40"));
    EXPECT_EQ(store.value(QStringLiteral("RecentImages")).toStringList(),
              (QStringList {Canonical(QStringLiteral("a.conf")), Canonical(QStringLiteral("images/b.conf"))}));
    EXPECT_EQ(store.value(QStringLiteral("Folders/conf")).toString(), QFileInfo(File(QStringLiteral("a.conf"))).absolutePath());
}

TEST(SettingsKeptSoon, TheLastValueGivenToAKeyIsTheOneKept)
{
    const QString key = QStringLiteral("Test/Order");
    for (int value = 1; value <= 40; ++value)
        StoreSettingSoon(QStringLiteral("Zarod"), QStringLiteral("NM-40"), key, value);
    WaitForStoredSettings();
    EXPECT_EQ(QSettings(QStringLiteral("Zarod"), QStringLiteral("NM-40")).value(key).toInt(), 40);
}

TEST_F(WindowLayoutTest, TheRecentListKeepsTheNewestEight)
{
    QMenu* menu = Window->menuBar()->findChild<QMenu*>(QStringLiteral("miRecent"));
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->menuAction()->isEnabled()) << "nothing to offer";
    // A job holds the window's menus and gives them back as it found them.
    OpenDemoPort(*Window);
    QTest::mouseClick(Find<QPushButton>("bbReadConfig"), Qt::LeftButton);
    ASSERT_FALSE(Window->Busy());
    EXPECT_FALSE(menu->menuAction()->isEnabled()) << "still nothing to offer after a job";
    QStringList added;
    for (int i = 1; i <= 10; ++i) {
        const QString name = QStringLiteral("n%1 & co.conf").arg(i);
        WriteImage(name);
        Window->Recent().Add(File(name));
        added.prepend(Canonical(name));
    }
    EXPECT_EQ(Window->Recent().Files(), added.mid(0, RecentImages::Capacity));
    ASSERT_EQ(menu->actions().size(), RecentImages::Capacity);
    EXPECT_TRUE(menu->menuAction()->isEnabled());
    QTest::mouseClick(Find<QPushButton>("bbReadConfig"), Qt::LeftButton);
    EXPECT_TRUE(menu->menuAction()->isEnabled()) << "offered after a job";
    // The number is the entry's key; an "&" of the name shows as it is.
    EXPECT_TRUE(menu->actions().at(0)->text().startsWith(QStringLiteral("&1 n10 && co.conf")));
}


// At twice the scale on a 1600 x 1000 screen (800 x 500 as the window
// counts) the window with its frame, and its least size, fit on the screen.
// The scale is the process's own: this program runs itself again with it,
// and that run looks at its window.
TEST(WindowAtTwiceTheScale, FitsA1600By1000Screen)
{
    if (qEnvironmentVariableIsSet("NM40_SCALED_RUN")) {
        QTemporaryDir data;
        auto window = StartDemoWindow(data.path());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const QScreen* screen = window->screen();
        ASSERT_TRUE(screen);
        ASSERT_EQ(screen->devicePixelRatio(), 2.0);
        const QRect room = screen->availableGeometry();
        ASSERT_EQ(room.size(), QSize(800, 500));
        const QRect frame = window->frameGeometry();
        EXPECT_LE(frame.width(), room.width());
        EXPECT_LE(frame.height(), room.height());
        const QSize least = window->minimumSize().expandedTo(window->minimumSizeHint());
        EXPECT_LE(least.width(), room.width());
        EXPECT_LE(least.height() + frame.height() - window->height(), room.height());
        return;
    }
    QTemporaryDir folder;
    const QString config = QDir(folder.path()).filePath(QStringLiteral("screen.json"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"windowFrameMargins": true, "screens": [{"name": "wide", "x": 0, "y": 0, "width": 1600,
                 "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NM40_SCALED_RUN"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("-platform"), QStringLiteral("offscreen:configfile=") + config,
               QStringLiteral("--gtest_filter=WindowAtTwiceTheScale.*")});
    ASSERT_TRUE(run.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(run.readAll());
    EXPECT_EQ(run.exitCode(), 0) << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << qPrintable(output);
}

NM40_UI_TEST_MAIN()
