// The window that shows a long list (image differences, restore problems),
// offscreen, through its object names, with scripted file dialogs and boxes.
#include "base/text1251.h"
#include "support/built_in_texts.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/message_dialogs.h"
#include "ui/image/text_list_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
// Each test gets its own temporary directory and both scripted services as members. The save test
// reads the file dialog's requests and the boxes' messages from these members after clicking in
// the dialog.
class TextListDialogTest : public BuiltInTextsTest
{
protected:
    // Builds the content the tests share: a heading, 300 lines whose parameter number runs from 1
    // to 300 so the first and last can be told apart, and the proposed name a-b.txt. The question
    // is set only when one is passed; the empty default gives the form that has only Close.
    static TextListContent Content(const QString& question = {})
    {
        TextListContent content;
        content.Heading = QStringLiteral("Образы различны");
        for (int i = 1; i <= 300; ++i)
            content.Lines << QStringLiteral("Уровень 0, адрес 0, параметр %1: 000001 / 000002").arg(i);
        content.Question = question;
        content.ProposedName = QStringLiteral("a-b.txt");
        return content;
    }
    static QPushButton* Button(const QWidget& dialog, const char* name)
    {
        // Finds the button by object name. A null result means there is no such button, which the
        // first test relies on to check that Yes or Close is absent.
        return dialog.findChild<QPushButton*>(QLatin1String(name));
    }
    // Runs the dialog modally; press clicks a button of it once it is up.
    static bool RunAndPress(const TextListContent& content, const char* button)
    {
        // A zero-delay single shot fires only once an event loop runs, which here is the modal
        // loop inside ShowTextList, so by then the active modal widget is the dialog. A null
        // button name presses Esc instead of clicking.
        QTimer::singleShot(0, [button] {
            auto* dialog = qobject_cast<TfTextList*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (button)
                QTest::mouseClick(Button(*dialog, button), Qt::LeftButton);
            else
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
        // Blocks until the dialog closes. Its result is the answer the tests check.
        return ShowTextList(content);
    }

    QTemporaryDir Dir;
    ScriptedFileDialogService Files;
    ScriptedDialogService Boxes;
};
} // namespace

TEST_F(TextListDialogTest, ShowsEveryLineReadOnlyWithCloseOrAQuestion)
{
    TfTextList plain(Content());
    EXPECT_EQ(plain.objectName(), QStringLiteral("fTextList"));
    EXPECT_EQ(plain.findChild<QLabel*>(QStringLiteral("lHeading"))->text(), QStringLiteral("Образы различны"));
    const auto* list = plain.findChild<QPlainTextEdit*>(QStringLiteral("mLines"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isReadOnly());
    // One block per line: exactly 300, with no empty block after the last line.
    EXPECT_EQ(list->document()->blockCount(), 300);
    EXPECT_EQ(list->toPlainText().split('\n').last(), QStringLiteral("Уровень 0, адрес 0, параметр 300: 000001 / 000002"));
    EXPECT_EQ(Button(plain, "bbCopy")->text(), QStringLiteral("Копировать"));
    EXPECT_EQ(Button(plain, "bbSave")->text(), QStringLiteral("Сохранить как текст..."));
    EXPECT_NE(Button(plain, "bbClose"), nullptr);
    EXPECT_EQ(Button(plain, "bbYes"), nullptr);
    EXPECT_EQ(plain.findChild<QLabel*>(QStringLiteral("lQuestion")), nullptr);

    TfTextList asking(Content(QStringLiteral("Перечитать конфигурацию?")));
    EXPECT_EQ(asking.findChild<QLabel*>(QStringLiteral("lQuestion"))->text(), QStringLiteral("Перечитать конфигурацию?"));
    EXPECT_EQ(Button(asking, "bbYes")->text(), QStringLiteral("Да"));
    EXPECT_EQ(Button(asking, "bbNo")->text(), QStringLiteral("Нет"));
    EXPECT_EQ(Button(asking, "bbClose"), nullptr);
}

TEST_F(TextListDialogTest, OnlyYesAnswersYes)
{
    const QString question = QStringLiteral("Перечитать конфигурацию?");
    EXPECT_TRUE(RunAndPress(Content(question), "bbYes"));
    EXPECT_FALSE(RunAndPress(Content(question), "bbNo"));
    // Esc closes the asking form with the same false answer as No.
    EXPECT_FALSE(RunAndPress(Content(question), nullptr)) << "Esc";
    // The form without a question can only answer false.
    EXPECT_FALSE(RunAndPress(Content(), "bbClose"));
    // Copy and save leave the window open: it still needs its answer.
    QTimer::singleShot(0, [] {
        auto* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(Button(*dialog, "bbCopy"), Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible());
        QTest::mouseClick(Button(*dialog, "bbYes"), Qt::LeftButton);
    });
    EXPECT_TRUE(ShowTextList(Content(question)));
}

TEST_F(TextListDialogTest, CopyTakesTheHeadingAndEveryLine)
{
    TfTextList dialog(Content());
    // Clearing first means text from an earlier test cannot satisfy the checks.
    QApplication::clipboard()->clear();
    QTest::mouseClick(Button(dialog, "bbCopy"), Qt::LeftButton);
    const QStringList copied = QApplication::clipboard()->text().split('\n');
    // 301 is the heading plus the 300 lines. A trailing newline would make split return 302 parts,
    // so the copied text has none.
    ASSERT_EQ(copied.size(), 301);
    EXPECT_EQ(copied[0], QStringLiteral("Образы различны"));
    EXPECT_EQ(copied[300], QStringLiteral("Уровень 0, адрес 0, параметр 300: 000001 / 000002"));
}

TEST_F(TextListDialogTest, SaveAsTextWritesWindows1251WithCrLf)
{
    TfTextList dialog(Content());
    const QString path = Dir.filePath(QStringLiteral("list.txt"));
    // Queues the path the scripted save dialog returns for the next request.
    Files.Answer(QStringList {path});
    QTest::mouseClick(Button(dialog, "bbSave"), Qt::LeftButton);
    ASSERT_EQ(Files.Requests().size(), 1);
    const FileDialogRequest& request = Files.Requests()[0];
    EXPECT_EQ(request.DialogMode, FileDialogRequest::Mode::Save);
    EXPECT_EQ(request.Filter, QStringLiteral("Текстовые файлы (*.txt)"));
    EXPECT_EQ(request.DefaultSuffix, QStringLiteral("txt"));
    EXPECT_EQ(request.ProposedName, QStringLiteral("a-b.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The expected start is encoded with ToCp1251, so the file's raw bytes are compared in
    // Windows-1251.
    EXPECT_TRUE(bytes.startsWith(ToCp1251(QStringLiteral("Образы различны\r\nУровень 0, адрес 0, параметр 1: "))));
    EXPECT_TRUE(bytes.endsWith("000001 / 000002\r\n"));
    // 301 line ends: the heading and every one of the 300 lines, including the last (see endsWith
    // above). The equal count of single line feeds proves every one belongs to a CRLF pair.
    EXPECT_EQ(bytes.count("\r\n"), 301);
    EXPECT_EQ(bytes.count('\n'), 301) << "no bare line feeds";
    EXPECT_TRUE(Boxes.Messages().isEmpty());

    // Cancelled: nothing written, nothing said.
    ASSERT_TRUE(file.remove());
    // No new answer is queued for this click. Removing the file first lets the exists check show
    // that nothing was written.
    QTest::mouseClick(Button(dialog, "bbSave"), Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(Boxes.Messages().isEmpty());

    // A file that cannot be written: said in an error box that names it.
    const QString nowhere = Dir.filePath(QStringLiteral("no/such/folder/list.txt"));
    Files.Answer(QStringList {nowhere});
    QTest::mouseClick(Button(dialog, "bbSave"), Qt::LeftButton);
    ASSERT_EQ(Boxes.Messages().size(), 1);
    EXPECT_EQ(Boxes.Messages()[0].Kind, MsgKind::Error);
    EXPECT_TRUE(Boxes.Messages()[0].Text.startsWith(QStringLiteral("Список не сохранен: ")))
        << qPrintable(Boxes.Messages()[0].Text);
    EXPECT_TRUE(Boxes.Messages()[0].Text.contains(QStringLiteral("list.txt"))) << qPrintable(Boxes.Messages()[0].Text);
}

int main(int argc, char** argv)
{
    // Must be set before QApplication is built, because the platform plugin is chosen when it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
