#pragma once
// The parameter templates dialog "fParTempl" and the two tool-bar actions
// over it: save the parameter list as a template ("sbSaveNastr") and load
// one back into the list ("sbOpenNastr"). In list mode it shows the
// templates of the file ("ListBox1", several may be selected); in compare
// mode the comparison of two templates, or of one with the list
// ("ListView1", rows whose values differ drawn red). Its menu saves the
// selected templates to a file of their own, imports, renames and deletes.
// Created once and reused; every opening refills the list from the file and
// starts in list mode. Every operation acts on the selected templates.
#include <QDialog>
#include <QString>
#include <QStringList>

class ParamListModel;
class QListWidget;
class QMenu;
class QPushButton;
class QTreeWidget;
class ShellServices;

class TfParTempl : public QDialog
{
    Q_OBJECT
public:
    TfParTempl(ParamListModel& list, ShellServices& shell, QWidget* parent = nullptr);

    // The templates file.
    void SetPath(const QString& path) { m_path = path; }
    const QString& Path() const { return m_path; }

    // "sbSaveNastr": asks for a name and saves the list under it.
    void SaveTemplate();
    // "sbOpenNastr": shows the dialog and loads the template chosen with
    // "Открыть" into the list. True when one was loaded.
    bool OpenTemplate();

    // Fills "ListBox1" from the file and shows list mode.
    void Refresh();
    // Loads the selected template into the list (the dialog's OK); true
    // when it was read.
    bool LoadSelected();

    // The dialog's operations: "bbCompare", "bbBack", "miSaveAs" (Ctrl+S),
    // "miImport" (Ctrl+O), "miRename" (F2), "miDel" (Del).
    void Compare();
    void Back();
    void SaveAs();
    void Import();
    void Rename();
    void Delete();

    // The selected templates, in list order.
    QStringList SelectedNames() const;
    bool CompareMode() const;

    QListWidget& List() const { return *m_names; }
    QTreeWidget& Table() const { return *m_table; }
    QMenu& Menu() const { return *m_menu; }
    // Shows the menu's items as a right click does (hit: on an item).
    void PrepareMenu(bool hit);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // bbOpen and bbCompare for the selection; idleCaption is bbCompare's
    // caption unless exactly one template is selected.
    void UpdateButtons(int idleCaption);
    void ShowListMode();
    void OnRightClick(const QPoint& at);

    ParamListModel& m_list;
    ShellServices& m_shell;
    QString m_path;
    QListWidget* m_names;
    QTreeWidget* m_table;
    QPushButton* m_open;
    QPushButton* m_compare;
    QPushButton* m_back;
    QMenu* m_menu;
    QAction* m_saveAs;
    QAction* m_rename;
    QAction* m_delete;
    QAction* m_gap;
    QAction* m_import;
};
