#pragma once
// The window of a critical error reported by the controller: what to pass
// on to technical support, and one button that ends the program. Closing
// the window in any way ends the program.
#include <QDialog>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TfFatal : public QDialog
{
    Q_OBJECT
public:
    explicit TfFatal(QWidget* parent = nullptr);

    // Sets the texts from the language table and the report, then shows the
    // window modally (without a nested event loop).
    void ShowReport(const QString& caption, const QString& report);

    // What ends the program; quits the application unless replaced.
    void SetExitHandler(std::function<void()> handler) { m_exit = std::move(handler); }

private:
    QLabel* m_heading;
    QLabel* m_request;
    QPlainTextEdit* m_text;
    QPushButton* m_exitButton;
    std::function<void()> m_exit;
};
