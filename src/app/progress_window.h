#pragma once
// The progress window "fProgress" of the image jobs: a label, a gauge and
// the Cancel button "bCancel", no close box; the job closes it when done.
// Cancel and Esc ask the job to stop at its next exchange. It stays on top
// of the main window, which the job holds, but blocks nothing: closing the
// main window stops the job as it does any other.
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class TfProgress : public QDialog
{
    Q_OBJECT
public:
    explicit TfProgress(QWidget* parent = nullptr);

    QLabel& Label() const { return *m_label; }
    QProgressBar& Gauge() const { return *m_gauge; }
    QPushButton& CancelButton() const { return *m_cancel; }

    // Ends the modal loop; the only way the window closes.
    void Finish();

signals:
    // Cancel was pressed, or Esc: the job stops between exchanges.
    void CancelRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Esc cancels the job as the button does; the window stays until the
    // job has ended.
    void reject() override;

private:
    QLabel* m_label;
    QProgressBar* m_gauge;
    QPushButton* m_cancel;
    bool m_finishing = false;
};
