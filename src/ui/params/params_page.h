#pragma once
// The parameters page "tsParams": the list "ListView1" of every catalogue
// parameter with its value, the help text of the selected one, the side and
// hose boxes, the read-all and write-all buttons, lazy write and the three
// in-place editors. The list itself is a ParamListModel; the device work is
// done by the parameter jobs. These widgets show the list and pass on what
// the engineer does.
#include "param_list/param_jobs.h"
#include "param_list/param_list.h"

#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QSpinBox>
#include <QTreeWidget>
#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QSettings;
class QSplitter;
class QTextEdit;
class Session;
class ShellServices;
class WaitClock;

// "ListView1": the report list. A right click, F2 or Enter asks for the
// editor, a double click for a read; scrolling or resizing tells the page.
class ParamListView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit ParamListView(QWidget* parent = nullptr);

signals:
    void RightPressed(const QPoint& position);
    // F2 or Enter on the list itself: the editor of the current row.
    void EditKeyPressed();
    void Resized();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// "eParam" and "meParam": the in-place editors of a number and of a digit
// pair. For numbers only digits, ",", "-", editing keys and copy and paste
// pass, and a typed "." becomes ","; the digit pair field keeps its input
// mask. Enter, Escape and the focus are those of every in-place editor
// (InPlaceEditorKeys).
class ParamNumberEdit : public QLineEdit
{
    Q_OBJECT
public:
    ParamNumberEdit(bool numberKeys, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_numberKeys;
};

class ParamsPage : public QWidget
{
    Q_OBJECT
public:
    ParamsPage(Session& session, ShellServices& shell, QWidget* parent = nullptr);

    ParamListModel& List() const { return *m_list; }
    ParamListView& View() const { return *m_view; }

    // Refills the list from the current catalogue: values and marks are
    // emptied.
    void FillParamList();
    // A language switch: before the catalogue is rebuilt the page keeps what
    // its rows hold; after it the rows come back with their values and
    // marks in the new language's texts, the current row and its help too.
    // Without anything kept (start-up) the list is filled empty.
    void KeepValuesForLanguageSwitch();
    void RefillAfterLanguageSwitch();
    // Edits made with lazy write and not yet written.
    int UnwrittenChanges() const { return m_list->ChangedCount(); }
    // The language's texts for the column captions and the labels.
    void ApplyTexts();
    // The language code whose help documents are shown ("RU").
    void SetHelpLanguage(const QString& code) { m_helpLanguage = code; }
    // The split between the list and the help pane and the widths of the
    // list's columns, kept in the settings store from one run to the next.
    void SaveLayout(QSettings& store) const;
    void RestoreLayout(const QSettings& store);

    // The buttons and the double click.
    void ReadAllParams();
    // True when every row was written (the controller's readiness after it
    // confirmed or not).
    bool WriteAllParams();
    // "bbWriteAll": asks first, naming how many rows will be written and
    // where, then writes them; nothing is sent on No.
    void ConfirmWriteAll();
    void ReadSelectedParam();
    // Opens the editor of the selected row, as a right click at the value
    // column does.
    void OpenEditor();
    bool EditorOpen() const;

protected:
    void showEvent(QShowEvent* event) override;
    // The mouse wheel anywhere in the main window hides the editors.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The page's job on a context the session made: the list, side and
    // hose, the status hooks and the page's own rate follow added.
    ParamJob PageJob(const JobContext& context);
    // The context of a step the page runs without the runner (a commit, a
    // row's read): the window's display and job token.
    JobContext StepContext();
    int SelectedRow() const;
    void UpdateRow(int row);
    // A row the list changed: shown at once, or, while a job holds the
    // window, with its next events (which run while the line carries an
    // exchange) or as the job ends.
    void OnRowChanged(int row);
    void UpdateChangedRows();
    void RowSelected();
    // Loads the help document of a suffix ("22RU") into reDescr; false
    // (reDescr cleared) when there is none.
    bool LoadParamHelp(const QString& suffix);
    void RightPressed(const QPoint& position);
    QRect EditorRect(int row) const;
    void CommitNumber();
    void CommitDigitPair();
    void CommitOption(int index);
    void Commit(const RowValue& value);
    void HideEditors();
    // The port follows the controller's new line rate; gives back why the
    // run cannot go on (a device server's raw line, set at the server).
    QString FollowRate(int baud);
    void ShowStatus(const QString& text, StatusKind kind);

    Session& m_session;
    ShellServices& m_shell;
    ParamListModel* m_list;
    QIcon m_changedMark; // the image of an edited row not yet written
    ParamListView* m_view = nullptr;
    QTextEdit* m_descr = nullptr;
    QSplitter* m_splitter = nullptr;
    QSpinBox* m_side = nullptr;
    QSpinBox* m_hose = nullptr;
    QLabel* m_sideLabel = nullptr;
    QLabel* m_hoseLabel = nullptr;
    QCheckBox* m_lazy = nullptr;
    QPushButton* m_readAll = nullptr;
    QPushButton* m_writeAll = nullptr;
    QComboBox* m_options = nullptr; // "cbParam": the option list editor
    ParamNumberEdit* m_number = nullptr;
    ParamNumberEdit* m_pair = nullptr;
    QString m_helpLanguage = QStringLiteral("RU");
    std::optional<KeptParamValues> m_kept; // across a language switch
    int m_editRow = -1;
    bool m_committing = false;
    std::vector<int> m_changedRows; // not yet shown
    bool m_rowsUpdatePosted = false;
};
