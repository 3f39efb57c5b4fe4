#pragma once
// The configuration templates dialog "fConfTempl": the templates of the
// templates folder by name, to open one, rename or delete it, or to go to
// the folder in the desktop's file manager. Created once and reused; every
// opening refills the list.
#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QListWidget;
class QMenu;
class QPushButton;

class TfConfTempl : public QDialog
{
    Q_OBJECT
public:
    explicit TfConfTempl(QWidget* parent = nullptr);

    void SetFolder(const QString& folder) { m_folder = folder; }
    const QString& Folder() const { return m_folder; }

    // Fills "ListBox1" with the templates of the folder, by name; false when
    // the folder does not exist. Each item keeps the file it was listed
    // from, so a file whose name was encoded with lower-case digits is still
    // found where file names are case-sensitive.
    bool Refresh();
    // The name of the current item; nullopt when there is none.
    std::optional<QString> CurrentName() const;
    // The full path of the current item's file; nullopt when there is none.
    std::optional<QString> CurrentPath() const;

    // "miRename" (F2), "miDel" (Del), F5 and "bbBrowse".
    void Rename();
    void Delete();
    void RefreshByKey();
    void Browse();

    // How the folder is shown in the file manager; tests put their own.
    using FolderOpener = std::function<bool(const QUrl&)>;
    void SetFolderOpener(FolderOpener opener) { m_openFolder = std::move(opener); }

    QListWidget& List() const { return *m_list; }
    QMenu& Menu() const { return *m_menu; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateOpenButton();
    QString ItemPath(const class QListWidgetItem& item) const;

    QString m_folder;
    QListWidget* m_list;
    QPushButton* m_open;
    QPushButton* m_browse;
    QPushButton* m_cancel;
    QMenu* m_menu;
    FolderOpener m_openFolder;
};
