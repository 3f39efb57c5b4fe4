/*
 * Drives the parameter templates dialog over one templates file (m_path) and the parameter list
 * model. It saves the list as a named template, loads one back, compares templates, and exports,
 * imports, renames and deletes them. Each operation loads the file again into a local IniFile, so
 * each step checks again that the named template still exists. The dialog switches between list
 * mode (names list with Open and Compare) and compare mode (the table) by hiding widgets;
 * ShowListMode restores list mode on refresh, on close and after exec. OpenTemplate is the entry
 * for loading: it refreshes, runs the dialog modally, then calls LoadSelected.
 */
#include "ui/templates/param_templates_dialog.h"

#include "base/ini_file.h"
#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "base/safe_file.h"
#include "param_list/param_list.h"
#include "templates/param_templates.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/message_dialogs.h"
#include "ui/common/shell_services.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Background for every column of a compare row whose two values differ.
const QColor DiffersColour {255, 0, 0};

// File dialog request shared by SaveAs and Import; only the save request gets a default suffix, so
// a typed name without extension is saved with ".ini" added.
FileDialogRequest TemplatesFileRequest(FileDialogRequest::Mode mode)
{
    FileDialogRequest request;
    request.DialogMode = mode;
    const bool save = mode == FileDialogRequest::Mode::Save;
    request.ObjectName = save ? QStringLiteral("SaveDialog1") : QStringLiteral("OpenDialog1");
    request.Title = save ? QStringLiteral("Сохранение шаблона(ов) в файл") : QStringLiteral("Импорт шаблона(ов) из файла");
    request.Filter = QStringLiteral("Файлы настроек (*.ini)");
    if (save)
        request.DefaultSuffix = QStringLiteral("ini");
    return request;
}

// Adds a named action with its shortcut to the menu, which owns it.
QAction* MenuItem(QMenu& menu, const char* name, const QString& text, const QKeySequence& keys)
{
    QAction* action = menu.addAction(text);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(keys);
    return action;
}
} // namespace

// Holds references to the model and the shell services, which must outlive the dialog. The compare
// table starts hidden, so the dialog opens in list mode.
TfParTempl::TfParTempl(ParamListModel& list, ShellServices& shell, QWidget* parent)
    : QDialog(parent)
    , m_list(list)
    , m_shell(shell)
    , m_names(new QListWidget(this))
    , m_table(new QTreeWidget(this))
    , m_open(new QPushButton(QStringLiteral("Открыть"), this))
    , m_compare(new QPushButton(LangString(57), this))
    , m_back(new QPushButton(LangString(93), this))
    , m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("fParTempl"));
    setWindowTitle(QStringLiteral("Шаблоны настроек параметров"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    m_names->setObjectName(QStringLiteral("ListBox1"));
    // ExtendedSelection lets Ctrl and Shift pick several templates. Compare uses the first two,
    // while SaveAs and Delete act on all of them.
    m_names->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_names->setContextMenuPolicy(Qt::CustomContextMenu);
    m_names->setMinimumSize(300, 260);

    m_table->setObjectName(QStringLiteral("ListView1"));
    m_table->setColumnCount(4);
    m_table->setHeaderLabels({LangString(167), QStringLiteral("Шаблон 1"), QStringLiteral("Шаблон2"), LangString(33)});
    m_table->setRootIsDecorated(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setColumnWidth(1, 100);
    m_table->setColumnWidth(2, 100);
    m_table->header()->setStretchLastSection(true);
    m_table->setMinimumSize(520, 320);
    m_table->hide();

    m_open->setObjectName(QStringLiteral("bbOpen"));
    m_open->setDefault(true);
    m_compare->setObjectName(QStringLiteral("bbCompare"));
    m_back->setObjectName(QStringLiteral("bbBack"));

    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    m_saveAs = MenuItem(*m_menu, "miSaveAs", QStringLiteral("Сохранить как..."), QKeySequence(Qt::CTRL | Qt::Key_S));
    m_rename = MenuItem(*m_menu, "miRename", QStringLiteral("Переименовать"), QKeySequence(Qt::Key_F2));
    m_delete = MenuItem(*m_menu, "miDel", QStringLiteral("Удалить"), QKeySequence(Qt::Key_Delete));
    m_gap = m_menu->addSeparator();
    m_gap->setObjectName(QStringLiteral("miGap"));
    m_import = MenuItem(*m_menu, "miImport", QStringLiteral("Импорт"), QKeySequence(Qt::CTRL | Qt::Key_O));
    // The keys work in the whole dialog, not only while the menu is open,
    // and whatever items the last right click showed.
    for (QAction* item : {m_saveAs, m_rename, m_delete, m_import}) {
        // Each key action copies its menu item's shortcut and forwards to that item's trigger, so
        // the item's own connection below does the work.
        auto* key = new QAction(this);
        key->setShortcut(item->shortcut());
        addAction(key);
        connect(key, &QAction::triggered, item, &QAction::trigger);
    }

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_open);
    buttons->addWidget(m_compare);
    buttons->addStretch(1);
    buttons->addWidget(m_back);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_names, 1);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Open accepts only with exactly one template selected, which is what LoadSelected needs.
    connect(m_open, &QPushButton::clicked, this, [this] {
        if (SelectedNames().size() == 1)
            accept();
    });
    connect(m_compare, &QPushButton::clicked, this, &TfParTempl::Compare);
    connect(m_back, &QPushButton::clicked, this, &TfParTempl::Back);
    connect(m_saveAs, &QAction::triggered, this, &TfParTempl::SaveAs);
    connect(m_rename, &QAction::triggered, this, &TfParTempl::Rename);
    connect(m_delete, &QAction::triggered, this, &TfParTempl::Delete);
    connect(m_import, &QAction::triggered, this, &TfParTempl::Import);
    // 136 becomes bbCompare's caption for any selection other than exactly one; Refresh passes 57
    // instead.
    connect(m_names, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(136); });
    connect(m_names, &QWidget::customContextMenuRequested, this, &TfParTempl::OnRightClick);
}

QStringList TfParTempl::SelectedNames() const
{
    QStringList names;
    for (int i = 0; i < m_names->count(); ++i)
        if (m_names->item(i)->isSelected())
            names.append(m_names->item(i)->text());
    return names;
}

bool TfParTempl::CompareMode() const
{
    // isHidden rather than isVisible, so the answer is right even while the dialog itself is not
    // shown.
    return !m_table->isHidden();
}

void TfParTempl::UpdateButtons(int idleCaption)
{
    const qsizetype selected = SelectedNames().size();
    // E.g. with three selected, both Open and Compare turn off and the caption is idleCaption;
    // with one selected, both are on and the caption is text 56.
    m_open->setEnabled(selected == 1);
    m_compare->setEnabled(selected == 1 || selected == 2);
    m_compare->setText(LangString(selected == 1 ? 56 : idleCaption));
}

void TfParTempl::ShowListMode()
{
    // Title and Back caption are set again from the language table because Compare replaced them.
    setWindowTitle(LangString(144));
    m_table->hide();
    m_names->show();
    m_open->show();
    m_compare->show();
    m_back->setText(LangString(93));
}

void TfParTempl::Refresh()
{
    ShowListMode();
    m_names->clear();
    IniFile file;
    // A file that fails to load is reported, and filling the list still goes on.
    if (!file.Load(m_path))
        ShowError(WithFailure(LangString(55), file.Error()));
    m_names->addItems(ParamTemplateNames(file));
    UpdateButtons(57);
}

void TfParTempl::SaveTemplate()
{
    // An open in-place editor is given up first, as a click elsewhere would.
    m_shell.HideParamEditors();
    // Declared outside the loop so that each new prompt shows the name entered last.
    QString name;
    IniFile file;
    for (;;) {
        if (!InputDialog(LangString(49), LangString(50), name))
            return;
        // The entry is normalised first, so the checks and the save all see the same name.
        name = ParamTemplateName(name);
        // A nonzero problem code selects the warning text through OwnMessage, and the user is
        // asked again.
        if (const int problem = ParamTemplateNameProblem(name)) {
            ShowWarning(FormatMessage(OwnMessage(problem), name));
            continue;
        }
        // A file that cannot be read is refused by the save below.
        if (file.Load(m_path) && HasParamTemplate(file, name)) {
            const MsgButton answer = AskYesNoCancel(LangString(51));
            if (answer == MsgButton::Cancel)
                return;
            // No asks for another name; Yes leaves the loop so the save goes ahead under this
            // name.
            if (answer == MsgButton::No)
                continue;
        }
        break;
    }
    // file is the one loaded during the last pass of the loop.
    switch (SaveParamTemplate(file, name, m_list)) {
    case TemplateSave::Saved:
        m_shell.ShowStatus(LangString(54), StatusColour::Info, true);
        break;
    case TemplateSave::NothingRead:
        ShowInfo(LangString(52));
        break;
    case TemplateSave::Failed:
        ShowError(WithFailure(LangString(53), file.Error()));
        break;
    }
}

bool TfParTempl::OpenTemplate()
{
    m_shell.HideParamEditors();
    Refresh();
    // ShowListMode runs after exec so that a dialog closed in compare mode opens in list mode next
    // time; the selection is kept for LoadSelected.
    const bool chosen = exec() == QDialog::Accepted;
    ShowListMode();
    return chosen && LoadSelected();
}

bool TfParTempl::LoadSelected()
{
    const QStringList selected = SelectedNames();
    if (selected.size() != 1)
        return false;
    IniFile file;
    // The file is read again, since it may have changed since the list was filled.
    if (!file.Load(m_path) || !HasParamTemplate(file, selected.first())) {
        ShowError(LangString(58));
        return false;
    }
    // A non-empty text from ParamTemplateCutProblem stops the load and is shown as the error.
    if (const QString cut = ParamTemplateCutProblem(file, selected.first()); !cut.isEmpty()) {
        ShowError(cut);
        return false;
    }
    // Unknown entries are reported in one info box, and each warning gets a box of its own.
    const TemplateLoadMessages messages = LoadReportMessages(LoadParamTemplate(file.Entries(selected.first()), m_list));
    if (!messages.Unknown.isEmpty())
        ShowInfo(messages.Unknown);
    for (const QString& warning : messages.Warnings)
        ShowWarning(warning);
    return true;
}

void TfParTempl::Compare()
{
    // Cleared first, so an error leaves the table empty.
    m_table->clear();
    const QStringList selected = SelectedNames();
    if (selected.isEmpty()) {
        ShowError(LangString(137));
        return;
    }
    IniFile file;
    const bool read = file.Load(m_path);
    if (!read || !HasParamTemplate(file, selected.at(0))) {
        ShowError(LangString(138));
        return;
    }
    TemplateLines second;
    // With one template selected, the second column compares it against the current parameter
    // list, headed by text 139.
    QString secondName = LangString(139);
    if (selected.size() > 1) {
        secondName = selected.at(1);
        if (!HasParamTemplate(file, secondName)) {
            ShowError(LangString(140));
            return;
        }
        second = file.Entries(secondName);
    } else {
        second = ParamListLines(m_list);
    }
    // The headers are rebuilt with the chosen names, replacing the fixed labels set in the
    // constructor.
    m_table->setHeaderLabels({LangString(167), selected.at(0), secondName, LangString(33)});
    for (const TemplateCompareRow& row : CompareParamTemplates(file.Entries(selected.at(0)), second)) {
        auto* item = new QTreeWidgetItem(m_table, {row.Code, row.Value1, row.Value2, row.Name});
        // Only the two value columns are centred.
        item->setTextAlignment(1, Qt::AlignCenter);
        item->setTextAlignment(2, Qt::AlignCenter);
        if (row.Differs())
            for (int column = 0; column < 4; ++column)
                item->setBackground(column, DiffersColour);
    }
    setWindowTitle(LangString(142));
    m_names->hide();
    m_open->hide();
    m_compare->hide();
    m_table->show();
    m_back->setText(LangString(143));
}

void TfParTempl::Back()
{
    // Back and Escape leave compare mode first; only in list mode do they close the dialog.
    if (CompareMode())
        ShowListMode();
    else
        reject();
}

void TfParTempl::SaveAs()
{
    const QStringList selected = SelectedNames();
    if (selected.isEmpty()) {
        ShowInfo(LangString(145));
        return;
    }
    const std::optional<QString> target = ChooseSaveFile(TemplatesFileRequest(FileDialogRequest::Mode::Save));
    if (!target)
        return;
    IniFile file;
    if (!file.Load(m_path)) {
        // The message depends on whether one template or several were selected.
        ShowError(WithFailure(LangString(selected.size() > 1 ? 147 : 148), file.Error()));
        return;
    }
    if (const FileOutcome saved = SaveParamTemplatesAs(file, selected, *target); !saved.Ok())
        ShowError(saved.Message);
}

void TfParTempl::Import()
{
    // Only the first of the chosen files is imported.
    const std::optional<QStringList> chosen = FileDialogs().ChooseFiles(TemplatesFileRequest(FileDialogRequest::Mode::Open));
    if (!chosen || chosen->isEmpty())
        return;
    IniFile file;
    const bool read = file.Load(m_path);
    TemplateImport result;
    if (read) {
        // ImportParamTemplates calls this with a template name and takes the user's yes or no for
        // it.
        result = ImportParamTemplates(file, chosen->first(), [](const QString& name) {
            return AskYesNo(FormatMessage(LangString(155), name));
        });
    } else {
        result.Outcome = {Results::FileUnreadable, WithFailure(LangString(156), file.Error())};
    }
    // Each imported name is added unless it is already listed, compared ignoring case; e.g.
    // importing "Base" while "base" is listed adds nothing.
    for (const QString& name : std::as_const(result.Imported)) {
        bool listed = false;
        for (int i = 0; i < m_names->count() && !listed; ++i)
            listed = m_names->item(i)->text().compare(name, Qt::CaseInsensitive) == 0;
        if (!listed)
            m_names->addItem(name);
    }
    // Shown after the list update, so templates imported before a failure still appear.
    if (!result.Outcome.Ok())
        ShowError(result.Outcome.Message);
    UpdateButtons(136);
}

void TfParTempl::Rename()
{
    const QList<QListWidgetItem*> selected = m_names->selectedItems();
    if (selected.size() != 1)
        return;
    QListWidgetItem* item = selected.first();
    const QString oldName = item->text();
    QString newName = oldName;
    if (!InputDialog(LangString(83), LangString(84), newName))
        return;
    // Normalised as SaveTemplate does; a name that normalises to the old one does nothing.
    newName = ParamTemplateName(newName);
    if (newName == oldName)
        return;
    // The item is renamed only when the file was changed.
    if (const FileOutcome renamed = RenameParamTemplate(m_path, oldName, newName); !renamed.Ok())
        ShowError(renamed.Message);
    else
        item->setText(newName);
}

void TfParTempl::Delete()
{
    const QStringList selected = SelectedNames();
    if (selected.isEmpty())
        return;
    const QString question = selected.size() == 1 ? FormatMessage(LangString(87), selected.first()) : LangString(150);
    if (!AskYesNo(question))
        return;
    IniFile file;
    // Checked before loading, so a missing file gives its own message instead of one error per
    // template.
    if (!QFileInfo::exists(m_path)) {
        ShowError(LangString(151));
        return;
    }
    const bool read = file.Load(m_path);
    int lastDeleted = -1;
    // i advances only past items that stay; after takeItem, the next item moves into row i.
    for (int i = 0; i < m_names->count();) {
        QListWidgetItem* item = m_names->item(i);
        if (!item->isSelected()) {
            ++i;
            continue;
        }
        const QString name = item->text();
        // A template no longer in the file gives a warning and stays in the list, and the rest are
        // still deleted.
        if (read && !HasParamTemplate(file, name)) {
            ShowWarning(FormatMessage(LangString(152), name));
            ++i;
            continue;
        }
        // Each deletion is saved at once; the first failure ends the loop, so earlier deletions
        // are kept and later ones are not attempted.
        if (!read || !file.DeleteSection(name) || !file.Save()) {
            ShowError(WithFailure(FormatMessage(LangString(153), name), file.Error()));
            break;
        }
        delete m_names->takeItem(i);
        lastDeleted = i;
    }
    // The row of the last deletion, clamped to the end, becomes the one selected; e.g. deleting
    // rows 1 and 3 of five leaves three items and selects row 2.
    if (lastDeleted >= 0) {
        m_names->clearSelection();
        if (m_names->count() > 0) {
            const int row = qMin(lastDeleted, m_names->count() - 1);
            m_names->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
        }
    }
    UpdateButtons(136);
}

void TfParTempl::PrepareMenu(bool hit)
{
    // Save as and Delete show only for a click on an item, Rename only while exactly one template
    // is selected, Import always.
    m_saveAs->setVisible(hit);
    m_delete->setVisible(hit);
    m_gap->setVisible(hit);
    m_rename->setVisible(SelectedNames().size() == 1);
    m_import->setVisible(true);
}

void TfParTempl::OnRightClick(const QPoint& at)
{
    QListWidgetItem* item = m_names->itemAt(at);
    const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
    // A plain right click replaces a single selection; with Ctrl or Shift held, or with several
    // selected, the clicked item is added to the selection.
    if (!(keys & (Qt::ControlModifier | Qt::ShiftModifier)) && SelectedNames().size() == 1)
        m_names->clearSelection();
    if (item)
        item->setSelected(true);
    // Runs after the selection changes, so Rename's visibility counts the clicked item.
    PrepareMenu(item != nullptr);
    m_menu->popup(m_names->viewport()->mapToGlobal(at));
}

void TfParTempl::keyPressEvent(QKeyEvent* event)
{
    // Escape goes to Back instead of QDialog's reject, so in compare mode it returns to the list.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Back();
        event->accept();
        return;
    }
    // Enter in the list opens the entry holding the focus frame: it becomes
    // the one selected template, whatever was selected before.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !CompareMode() && focusWidget() == m_names) {
        event->accept();
        if (QListWidgetItem* item = m_names->currentItem()) {
            m_names->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
            // click() runs the button's own check, which needs exactly one selection, as
            // setCurrentItem has just made sure.
            m_open->click();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfParTempl::closeEvent(QCloseEvent* event)
{
    // Closing from the title bar also resets to list mode.
    ShowListMode();
    QDialog::closeEvent(event);
}
