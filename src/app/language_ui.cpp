/*
 * Applies the current language to the open windows. TranslateWindows runs TranslateForms over
 * every top-level window, copies tab page titles into their tabs and shows the returned language
 * code. ApplyFixedTexts fills in, from the message table, the texts no form carries: grid headers,
 * list columns and combo items. Windows and widgets are found by object name, and a missing one is
 * skipped without complaint.
 */
#include "app/language_ui.h"

#include "base/ini_file.h"
#include "base/lang_table.h"
#include "base/language.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

namespace {
// A tab page's caption is its window title (that is where TranslateForm puts
// a Caption); the tab shows it.
void SyncTabCaptions(QWidget& window)
{
    const QList<QTabWidget*> tabs = window.findChildren<QTabWidget*>();
    // This runs after the translation, since only then do the page titles hold the new captions;
    // an empty title leaves the tab's text as it was.
    for (QTabWidget* tab : tabs)
        for (int i = 0; i < tab->count(); ++i)
            if (const QString title = tab->widget(i)->windowTitle(); !title.isEmpty())
                tab->setTabText(i, title);
}

template <typename T>
T* FindIn(QWidget* window, const char* name)
{
    // A null window gives null, so lookups in a form that is not open fall through without a check
    // at each call.
    return window ? window->findChild<T*>(QLatin1String(name)) : nullptr;
}

// Header texts of a list, whichever widget class it is.
void SetColumnCaption(QWidget* list, int column, const QString& text)
{
    if (auto* tree = qobject_cast<QTreeWidget*>(list)) {
        if (column < tree->columnCount())
            tree->headerItem()->setText(column, text);
    } else if (auto* table = qobject_cast<QTableWidget*>(list)) {
        if (column < table->columnCount()) {
            // A table may have no header item for the column yet, so one is created before its
            // text is set.
            if (!table->horizontalHeaderItem(column))
                table->setHorizontalHeaderItem(column, new QTableWidgetItem);
            table->horizontalHeaderItem(column)->setText(text);
        }
    }
}

void SetCell(QTableWidget& grid, int column, int row, const QString& text)
{
    // Out-of-range cells are skipped, so a smaller grid takes only the headers it has room for.
    if (row >= grid.rowCount() || column >= grid.columnCount())
        return;
    if (!grid.item(row, column))
        grid.setItem(row, column, new QTableWidgetItem);
    grid.item(row, column)->setText(text);
}

void SetItemText(QComboBox* box, int index, const QString& text)
{
    if (box && index < box->count())
        box->setItemText(index, text);
}
} // namespace

QWidget* FindWindow(const char* name)
{
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    // Top-level windows are matched before any widget inside one, so a window wins over a child of
    // the same name.
    for (QWidget* window : windows)
        if (window->objectName() == QLatin1String(name))
            return window;
    for (QWidget* window : windows)
        if (auto* inner = window->findChild<QWidget*>(QLatin1String(name)))
            return inner;
    return nullptr;
}

void TranslateWindows(const IniFile& ini)
{
    QList<QObject*> forms;
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        forms.append(window);
    const QString code = TranslateForms(ini, forms);
    for (QWidget* window : windows)
        SyncTabCaptions(*window);
    // The language code goes to pLng whatever kind of widget it is; a plain widget gets it as a
    // "caption" property.
    if (auto* panel = FindIn<QWidget>(FindWindow("Form1"), "pLng")) {
        if (auto* label = qobject_cast<QLabel*>(panel))
            label->setText(code);
        else if (auto* button = qobject_cast<QAbstractButton*>(panel))
            button->setText(code);
        else
            panel->setProperty("caption", code);
    }
}

void ApplyFixedTexts()
{
    QWidget* main = FindWindow("Form1");
    // The configuration grid keeps its headers in its fixed first row and
    // column.
    if (auto* grid = FindIn<QTableWidget>(main, "StringGrid1")) {
        SetCell(*grid, 1, 0, LangString(3));
        SetCell(*grid, 10, 0, LangString(5));
        // Row 0 holds the column headers: columns 2 to 9 are numbered 1 to 8 after message 4, so
        // column 2 reads message 4 followed by " 1". Column 0 numbers rows 1 to 12 after message
        // 2.
        for (int column = 2; column <= 9; ++column)
            SetCell(*grid, column, 0, LangString(4) + QLatin1Char(' ') + QString::number(column - 1));
        for (int row = 1; row <= 12; ++row)
            SetCell(*grid, 0, row, LangString(2) + QLatin1Char(' ') + QString::number(row));
    }
    if (QWidget* list = FindIn<QWidget>(main, "ListView1")) {
        const int numbers[] = {197, 167, 33, 168};
        for (int column = 0; column < 4; ++column)
            SetColumnCaption(list, column, LangString(numbers[column]));
    }

    QWidget* templates = FindWindow("fParTempl");
    if (auto* back = FindIn<QAbstractButton>(templates, "bbBack"))
        back->setText(LangString(93));
    if (QWidget* list = FindIn<QWidget>(templates, "ListView1")) {
        SetColumnCaption(list, 0, LangString(167));
        SetColumnCaption(list, 3, LangString(33));
    }

    QWidget* settings = FindWindow("fComSettings");
    if (auto* byteSize = FindIn<QComboBox>(settings, "cbByteSize")) {
        for (int i = 0; i < byteSize->count(); ++i) {
            QString item = byteSize->itemText(i);
            // Each item keeps its text up to and including the first blank, or gains a blank,
            // before message 169 is appended: "8 bits" and "8" both become "8 " plus the message.
            // Running this again does not add a second suffix.
            const qsizetype blank = item.indexOf(QLatin1Char(' '));
            if (blank >= 0)
                item.truncate(blank + 1);
            else
                item += QLatin1Char(' ');
            byteSize->setItemText(i, item + LangString(169));
        }
    }
    auto* parity = FindIn<QComboBox>(settings, "cbParity");
    // Items 0 to 4 take messages 170 to 174 in order; a box with fewer items gets only as many as
    // it has.
    for (int i = 0; i < 5; ++i)
        SetItemText(parity, i, LangString(170 + i));
    auto* rts = FindIn<QComboBox>(settings, "cbRTS");
    // Items 0, 1 and 3 name the RTS line after messages 175, 176 and 178, while item 2 shows
    // message 177 alone. The DTR box is given only the first three of these texts.
    SetItemText(rts, 0, LangString(175) + QStringLiteral(" RTS"));
    SetItemText(rts, 1, LangString(176) + QStringLiteral(" RTS"));
    SetItemText(rts, 2, LangString(177));
    SetItemText(rts, 3, LangString(178) + QStringLiteral(" RTS"));
    auto* dtr = FindIn<QComboBox>(settings, "cbDTR");
    SetItemText(dtr, 0, LangString(175) + QStringLiteral(" DTR"));
    SetItemText(dtr, 1, LangString(176) + QStringLiteral(" DTR"));
    SetItemText(dtr, 2, LangString(177));
}
