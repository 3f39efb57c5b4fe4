/*
 * Lists the configuration template files of one folder in a modal dialog, and lets the user open
 * one, rename or delete it, or show the folder in the desktop's file manager. Refresh fills the
 * list from ListConfigTemplates and stores each entry's file name in its item under FileRole.
 * ItemPath joins that file name with m_folder, and CurrentPath, Rename and Delete all reach the
 * file through it. SetFolder must come before Refresh or Browse, since both read m_folder. The
 * Open button follows the current item through UpdateOpenButton, and after the dialog is accepted
 * the choice is read with CurrentName or CurrentPath.
 */
#include "ui/templates/config_templates_dialog.h"

#include "base/lang_table.h"
#include "base/message_format.h"
#include "templates/config_templates.h"
#include "ui/common/desktop_open.h"
#include "ui/common/message_dialogs.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

// Every widget and the menu are children of the dialog, so Qt deletes them with it. m_openFolder
// starts as a desktop opener that takes the URL's local file, and SetFolderOpener can replace it.
TfConfTempl::TfConfTempl(QWidget* parent)
    : QDialog(parent)
    , m_list(new QListWidget(this))
    , m_open(new QPushButton(QStringLiteral("Открыть"), this))
    , m_browse(new QPushButton(QStringLiteral("Перейти в папку шаблонов"), this))
    , m_cancel(new QPushButton(QStringLiteral("Закрыть"), this))
    , m_menu(new QMenu(this))
    , m_openFolder([](const QUrl& url) { return OpenOnDesktop(url.toLocalFile()); })
{
    setObjectName(QStringLiteral("fConfTempl"));
    setWindowTitle(QStringLiteral("Шаблоны конфигурации"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    m_list->setObjectName(QStringLiteral("ListBox1"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setMinimumSize(260, 240);
    m_open->setObjectName(QStringLiteral("bbOpen"));
    m_open->setDefault(true);
    // Stays off until some item is current; from then on UpdateOpenButton switches it.
    m_open->setEnabled(false);
    m_browse->setObjectName(QStringLiteral("bbBrowse"));
    m_cancel->setObjectName(QStringLiteral("bbCancel"));

    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* rename = m_menu->addAction(QStringLiteral("Переименовать"));
    rename->setObjectName(QStringLiteral("miRename"));
    rename->setShortcut(Qt::Key_F2);
    QAction* remove = m_menu->addAction(QStringLiteral("Удалить"));
    remove->setObjectName(QStringLiteral("miDel"));
    remove->setShortcut(Qt::Key_Delete);
    // The keys work in the whole dialog, not only while the menu is open.
    addAction(rename);
    addAction(remove);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_open);
    buttons->addWidget(m_browse);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    // SetFixedSize holds the dialog at its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_open, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_browse, &QPushButton::clicked, this, &TfConfTempl::Browse);
    connect(rename, &QAction::triggered, this, &TfConfTempl::Rename);
    connect(remove, &QAction::triggered, this, &TfConfTempl::Delete);
    // Keeps the Open button in step with whether an item is current, including after clear() and
    // takeItem() change the current item.
    connect(m_list, &QListWidget::currentItemChanged, this, &TfConfTempl::UpdateOpenButton);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Only on an item, which becomes the current one.
        if (QListWidgetItem* item = m_list->itemAt(at)) {
            m_list->setCurrentItem(item);
            m_menu->popup(m_list->viewport()->mapToGlobal(at));
        }
    });
}

namespace {
// Item data slot for the template's file name relative to m_folder, kept apart from the shown
// name.
constexpr int FileRole = Qt::UserRole;
} // namespace

QString TfConfTempl::ItemPath(const QListWidgetItem& item) const
{
    // Joins the stored relative name onto the folder; e.g. folder "/t" and file "a.cfg" give
    // "/t/a.cfg".
    return QDir(m_folder).filePath(item.data(FileRole).toString());
}

bool TfConfTempl::Refresh()
{
    // Cleared even when the folder is missing, so entries from an earlier folder are not left
    // behind.
    m_list->clear();
    const bool found = QFileInfo(m_folder).isDir();
    if (found) {
        for (const ConfigTemplateEntry& entry : ListConfigTemplates(m_folder)) {
            auto* item = new QListWidgetItem(entry.Name, m_list);
            item->setData(FileRole, entry.FileName);
        }
    }
    // No row starts current, so Open stays disabled until the user picks a template.
    m_list->setCurrentRow(-1);
    UpdateOpenButton();
    return found;
}

std::optional<QString> TfConfTempl::CurrentName() const
{
    if (const QListWidgetItem* item = m_list->currentItem())
        return item->text();
    return std::nullopt;
}

std::optional<QString> TfConfTempl::CurrentPath() const
{
    if (const QListWidgetItem* item = m_list->currentItem())
        return ItemPath(*item);
    return std::nullopt;
}

void TfConfTempl::UpdateOpenButton()
{
    m_open->setEnabled(m_list->currentItem() != nullptr);
}

void TfConfTempl::Rename()
{
    QListWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    const QString oldName = item->text();
    QString newName = oldName;
    // InputDialog edits newName in place; false means the user cancelled, and nothing changes.
    if (!InputDialog(LangString(83), LangString(84), newName))
        return;
    const QString oldPath = ItemPath(*item);
    // The file name is derived from the entered name, so the file on disk may be named differently
    // from what was typed.
    const QString newFile = TemplateFileName(newName);
    const QString newPath = QDir(m_folder).filePath(newFile);
    // Equal paths mean nothing to do; this also keeps a file from being renamed onto itself.
    if (newPath == oldPath)
        return;
    if (!QFileInfo::exists(oldPath)) {
        ShowError(LangString(85));
        return;
    }
    // Fails when a file of the new name exists: both templates stay.
    if (!QFile::rename(oldPath, newPath)) {
        ShowError(LangString(86));
        return;
    }
    // The item changes only after the file has moved, so on any failure the list still matches the
    // disk.
    item->setText(newName);
    item->setData(FileRole, newFile);
}

void TfConfTempl::Delete()
{
    QListWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    const QString name = item->text();
    if (!AskYesNo(FormatMessage(LangString(87), name)))
        return;
    const QString path = ItemPath(*item);
    // A file gone since the list was filled is reported, and its item stays in the list.
    if (!QFileInfo::exists(path)) {
        ShowError(LangString(88));
        return;
    }
    if (!QFile::remove(path)) {
        ShowError(LangString(89));
        return;
    }
    // The row of the removed item, or the last row if it was the last, becomes current; e.g.
    // deleting row 2 of rows 0 to 2 leaves two items and makes row 1 current.
    const int row = m_list->row(item);
    delete m_list->takeItem(row);
    if (m_list->count() > 0)
        m_list->setCurrentRow(qMin(row, m_list->count() - 1));
    // Also needed when the list has emptied and setCurrentRow was skipped, so Open turns off.
    UpdateOpenButton();
}

void TfConfTempl::RefreshByKey()
{
    if (!Refresh())
        ShowWarning(LangString(90));
}

void TfConfTempl::Browse()
{
    // Checked first, so a missing folder gives a warning instead of handing the file manager a
    // path that does not exist.
    if (!QFileInfo(m_folder).isDir()) {
        ShowWarning(LangString(62));
        return;
    }
    // The folder opens in the file manager; marking the current template's
    // file there has no portable way, so the folder alone is shown.
    m_openFolder(QUrl::fromLocalFile(QDir(m_folder).absolutePath()));
}

void TfConfTempl::keyPressEvent(QKeyEvent* event)
{
    // Enter in the list opens the entry holding the focus frame, shown
    // selected as it opens.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && focusWidget() == m_list) {
        // The key is consumed even with no current item, so QDialog's default-button handling does
        // not act on it as well.
        event->accept();
        if (QListWidgetItem* item = m_list->currentItem()) {
            item->setSelected(true);
            accept();
        }
        return;
    }
    // The dialog sees the keys its list leaves: F5, and F2 and Del when the
    // menu's shortcuts did not take them already.
    if (event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_F5:
            RefreshByKey();
            event->accept();
            return;
        case Qt::Key_F2:
            Rename();
            event->accept();
            return;
        case Qt::Key_Delete:
            Delete();
            event->accept();
            return;
        default:
            break;
        }
    }
    // Every other key, Escape included, goes to QDialog, which rejects the dialog on Escape.
    QDialog::keyPressEvent(event);
}
