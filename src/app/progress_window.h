#pragma once
// The modal progress window "fProgress" of the image jobs: a label and a
// gauge, no close box; the job closes it when done.
#include <QDialog>

class QLabel;
class QProgressBar;

class TfProgress : public QDialog
{
    Q_OBJECT
public:
    explicit TfProgress(QWidget* parent = nullptr);

    QLabel& Label() const { return *m_label; }
    QProgressBar& Gauge() const { return *m_gauge; }

    // Ends the modal loop; the only way the window closes.
    void Finish();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}

private:
    QLabel* m_label;
    QProgressBar* m_gauge;
    bool m_finishing = false;
};
