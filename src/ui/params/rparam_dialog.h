#pragma once
// "fRParam" (TfRParam): reads or writes any parameter by number at any
// network address, past the catalogue: the raw six-character value is read
// as the controller sends it and written as typed. It has a status bar of
// its own whose messages clear themselves after 2 seconds.
#include <QDialog>
#include <QLineEdit>

class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class Session;

// "Edit2": only digits and editing keys pass.
class RawValueEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit RawValueEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class TfRParam : public QDialog
{
    Q_OBJECT
public:
    explicit TfRParam(Session& session, QWidget* parent = nullptr);

    // "BitBtn1" and "BitBtn2".
    void ReadValue();
    void WriteValue();

    // The status bar's text; empty when cleared.
    QString StatusText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Tone { Normal, Warning, Error };
    void ShowStatus(const QString& text, Tone tone);

    Session& m_session;
    QSpinBox* m_address = nullptr;
    QSpinBox* m_code = nullptr;
    QLineEdit* m_value = nullptr;
    RawValueEdit* m_newValue = nullptr;
    QLabel* m_status = nullptr;
    QTimer* m_timer = nullptr;
};
