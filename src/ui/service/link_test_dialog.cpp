/*
 * Builds the link test dialog and runs one test on demand. RunTest works in one go: it shows a
 * wait cursor, disables the button, calls RunLinkTest for the chosen hose address, fills the three
 * panels from the outcome, reports on the main window's status bar, then restores the button and
 * the cursor. Panel and SetTextColour build and colour the sunken labels.
 */
#include "ui/service/link_test_dialog.h"

#include "service/link_test.h"
#include "session/session.h"
#include "ui/common/shell_services.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
QLabel* Panel(QWidget* parent, const char* name)
{
    auto* panel = new QLabel(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setAlignment(Qt::AlignCenter);
    panel->setMinimumHeight(28);
    return panel;
}

void SetTextColour(QLabel& label, const QColor& colour)
{
    QPalette palette = label.palette();
    // WindowText is the role a QLabel draws its text in.
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}
} // namespace

TfTest::TfTest(Session& session, ShellServices& shell, QWidget* parent)
    : QDialog(parent)
    , m_session(session)
    , m_shell(shell)
    , m_address(new QSpinBox(this))
    , m_test(new QPushButton(QStringLiteral("Тест"), this))
    , m_connect(Panel(this, "pConnect"))
    , m_status(Panel(this, "pStatus"))
    , m_nozzle(Panel(this, "pRkState"))
{
    setObjectName(QStringLiteral("fTest"));
    setWindowTitle(QStringLiteral("Проверка связи и статуса"));
    setModal(true);
    m_address->setObjectName(QStringLiteral("seAddr"));
    // Hose addresses run from 1 to 99; the test starts on 1.
    m_address->setRange(1, 99);
    m_address->setValue(1);
    m_test->setObjectName(QStringLiteral("bbTest"));
    // Enter in the address runs the test, as the button does.
    m_test->setDefault(true);

    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Сетевой адрес рукава контроллера"), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setBuddy(m_address);
    row->addWidget(label);
    row->addWidget(m_address);
    row->addWidget(m_test);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(m_connect);
    layout->addWidget(m_status);
    layout->addWidget(m_nozzle);
    setMinimumWidth(420);

    connect(m_test, &QPushButton::clicked, this, &TfTest::RunTest);
}

void TfTest::RunTest()
{
    // A disabled button means a test is under way, so a second call returns at once.
    if (!m_test->isEnabled())
        return;
    // Paired with restoreOverrideCursor at the end of the method.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_test->setEnabled(false);
    const LinkTestOutcome outcome = RunLinkTest(m_session.Commands(), m_address->value());
    m_connect->setText(outcome.Connect);
    // Red when the outcome says so, black otherwise, so a red from an earlier test does not
    // linger.
    SetTextColour(*m_connect, outcome.ConnectRed ? QColor(255, 0, 0) : QColor(Qt::black));
    m_status->setText(outcome.Status);
    m_nozzle->setText(outcome.Nozzle);
    // Any result other than Ok is shown in the error colour.
    m_shell.ShowStatus(outcome.StatusMessage, outcome.Result != Results::Ok ? StatusColour::Error : StatusColour::Info, true);
    m_test->setEnabled(true);
    QApplication::restoreOverrideCursor();
}
