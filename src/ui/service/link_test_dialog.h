#pragma once
// The link and status test dialog "fTest": one hose address, the test
// button, and three panels for the link, the dispenser status and the
// nozzle.
#include <QDialog>

class QLabel;
class QPushButton;
class QSpinBox;
class Session;
class ShellServices;

class TfTest : public QDialog
{
    Q_OBJECT
public:
    TfTest(Session& session, ShellServices& shell, QWidget* parent = nullptr);

    // "bbTest", also Enter in the address.
    void RunTest();

private:
    Session& m_session;
    ShellServices& m_shell;
    QSpinBox* m_address;
    QPushButton* m_test;
    QLabel* m_connect;
    QLabel* m_status;
    QLabel* m_nozzle;
};
