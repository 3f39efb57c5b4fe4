#pragma once
// The configuration page "tsConfig": the grid "StringGrid1" of sides and
// hoses with its cell editor and count boxes, the read and write buttons,
// and the configuration templates behind the tool-bar buttons. The rules of
// the grid live in ConfigGridModel; these widgets draw it and pass on what
// the engineer does.
#include "config/config_grid_model.h"
#include "config/config_io.h"

#include <QLineEdit>
#include <QPixmap>
#include <QSpinBox>
#include <QTableWidget>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class Session;
class ShellServices;
class TfConfTempl;

// The colour a cell colour stands for on this screen.
QColor CellColourValue(CellColour colour);

// The grid: owner-drawn cells, its own selection rules, no built-in editing.
class ConfigGrid : public QTableWidget
{
    Q_OBJECT
public:
    ConfigGrid(ConfigGridModel& model, QWidget* parent = nullptr);

    ConfigGridModel& Model() const { return m_model; }
    // Rectangle of a cell in the viewport.
    QRect CellRect(int column, int row) const;
    // The check-box images ("ImChecked", "ImNotChecked").
    void SetImages(const QPixmap& checked, const QPixmap& notChecked);
    const QPixmap& Image(CellImage image) const;
    // The selected cell has the focus only while the grid has.
    bool CellFocused(int column, int row) const;
    // Refreshes a cell's text from the model and repaints it.
    void UpdateCell(int column, int row);
    void UpdateAll();

signals:
    // A mouse button went down on the grid, before anything else is done.
    void PressStarted();
    // Enter, F2 or a click outside the check box on an editable cell.
    void EditRequested(int column, int row);
    // A right click on the corner cell, the only place with a menu.
    void CornerMenuRequested(const QPoint& globalPosition);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Pressed(const QPoint& position);
    void MoveSelection(int columnStep, int rowStep);

    ConfigGridModel& m_model;
    QPixmap m_checked;
    QPixmap m_notChecked;
};

// "CellEdit": the in-place editor of an address, at most three characters,
// taking only the characters a number may hold. Enter, Escape and the focus
// are those of every in-place editor (InPlaceEditorKeys).
class CellEditor : public QLineEdit
{
    Q_OBJECT
public:
    explicit CellEditor(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// "seCount1".."seCount12": the hose count of a side. Its text cannot be
// typed into; an arrow asks for the step, and the value follows the model.
class CountBox : public QSpinBox
{
    Q_OBJECT
public:
    CountBox(int row, QWidget* parent = nullptr);
    int Row() const { return m_row; }
    void stepBy(int steps) override;

signals:
    void StepRequested(int row, int newValue);

private:
    int m_row;
};

class ConfigPage : public QWidget
{
    Q_OBJECT
public:
    ConfigPage(Session& session, ShellServices& shell, QWidget* parent = nullptr);

    ConfigGridModel& Model() const { return *m_model; }
    ConfigGrid& Grid() const { return *m_grid; }
    TfConfTempl& TemplatesDialog() const { return *m_templates; }

    // The grid takes edits once a configuration has been read.
    bool GridEnabled() const { return !m_grid->testAttribute(Qt::WA_ForceDisabled); }

    void SetTemplatesDir(const QString& folder) { m_templatesDir = folder; }
    const QString& TemplatesDir() const { return m_templatesDir; }
    // The read and write buttons.
    void ReadConfig();
    // Shows a configuration read into CurrentConfig (by the read button or
    // by a window that reads it first): the grid filled and enabled, or
    // emptied and disabled after a failed read.
    void ShowReadConfiguration(bool ok);
    // True when the configuration reached the controller (its readiness
    // unconfirmed included: every value was written).
    bool WriteConfig();
    // Values edited in the grid and not written: none before a read.
    int UnwrittenChanges() const { return GridEnabled() ? m_model->UnwrittenChanges() : 0; }
    // The tool-bar buttons: save CurrentConfig as a template; open the
    // templates dialog (the template chosen there is loaded when it closes
    // with OK).
    void SaveTemplate();
    void OpenTemplate();
    // Loads a template file into CurrentConfig and the baseline; false
    // (after an error box) when it cannot.
    bool LoadTemplate(const QString& path);

    bool EditorOpen() const;
    // Takes what the cell editor holds, as leaving it does: an address typed
    // and not yet confirmed counts among the unwritten changes at close.
    void FinishCellEdit() { CloseEditor(); }

signals:
    // The grid was enabled or disabled by a read.
    void ConfigStateChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The page's job on the context the runner hands over: the grid's
    // baseline and status hooks added.
    ConfigJob PageJob(const JobContext& context);
    void BuildGrid();
    void PlaceCountBoxes();
    void OpenEditor(int column, int row);
    // Commits what the editor holds (as when it loses the focus) and hides it.
    void CloseEditor();
    void SyncCountBox(int row);
    void SetGridEnabled(bool enabled);
    // A read shows the sides it has filled whenever the window serves its
    // events, while the line works on (asking for no extra turn: on a fast
    // line each turn takes processor time the line's other end may want):
    // at its end only the last sides and what the progress panel covered
    // are drawn again.
    void QueueSideRead(int side);
    void ShowSidesRead();

    Session& m_session;
    ShellServices& m_shell;
    ConfigGridModel* m_model;
    ConfigGrid* m_grid = nullptr;
    CellEditor* m_editor = nullptr;
    std::array<CountBox*, SideCountMax> m_counts {};
    QPushButton* m_read = nullptr;
    QPushButton* m_write = nullptr;
    QCheckBox* m_skip = nullptr;
    QMenu* m_gridMenu = nullptr;
    QLabel* m_imChecked = nullptr;
    QLabel* m_imNotChecked = nullptr;
    TfConfTempl* m_templates = nullptr;
    QString m_templatesDir;
    QPoint m_editCell {-1, -1};
    // The sides the running read has filled and not yet shown, the ones it
    // has shown, and the kind of address column the grid was drawn with.
    std::vector<int> m_sidesToShow;
    std::array<bool, SideCountMax> m_sidesShown {};
    int m_fixedColumnsDrawn = 0;
};
