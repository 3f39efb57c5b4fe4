#pragma once
// A long list in a window of its own: the differences between two images,
// the problems of a restore. A real list runs to hundreds of lines, more than
// a message box can show; here it scrolls, can be selected and copied, and
// can be saved as a text file. The window may end with a Yes/No question
// ("Перечитать конфигурацию?") instead of a plain Close.
#include "ui/common/message_dialogs.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QPlainTextEdit;

struct TextListContent
{
    QString Heading;       // above the list: "Образы различны", ...
    QStringList Lines;     // one entry a line
    QString Question;      // below the list, answered Yes/No; empty: Close only
    MsgKind Kind = MsgKind::Information;
    QString ProposedName;  // the file name the save dialog offers
};

class TfTextList : public QDialog
{
    Q_OBJECT
public:
    explicit TfTextList(const TextListContent& content, QWidget* parent = nullptr);

    // The heading and the lines, one a line (LF).
    QString Text() const;

    // "Копировать": the whole text to the clipboard.
    void CopyAll();
    // "Сохранить как текст...": asks for a file and writes the text to it
    // (Windows-1251, CR LF); a failed save is said in an error box.
    void SaveAsText();

private:
    TextListContent m_content;
    QPlainTextEdit* m_list = nullptr;
};

// Shows the list modally over the parent; true when its question was
// answered Yes (false for Close, No, Esc).
bool ShowTextList(const TextListContent& content, QWidget* parent = nullptr);
