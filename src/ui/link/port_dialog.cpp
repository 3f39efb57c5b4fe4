#include "ui/link/port_dialog.h"

#include "base/lang_table.h"
#include "link/port_error.h"
#include "link/serial_port.h"
#include "session/session.h"
#include "ui/common/message_dialogs.h"

#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

TfPort::TfPort(Session& session, QWidget* parent)
    : QDialog(parent, Qt::Tool)
    , m_session(session)
    , m_list(new QComboBox(this))
    , m_button(new QPushButton(this))
    , m_lister(&SerialPort::PortNames)
{
    setObjectName(QStringLiteral("fPort"));
    setWindowTitle(QStringLiteral("Выбор COM-порта"));
    setModal(true);
    m_list->setObjectName(QStringLiteral("ComComboBox1"));
    // Editable, so that a device path can be typed.
    m_list->setEditable(true);
    m_list->setInsertPolicy(QComboBox::NoInsert);
    m_list->setMinimumWidth(200);
    m_button->setObjectName(QStringLiteral("BitBtn1"));
    // Enter opens (or closes) the port.
    m_button->setAutoDefault(false);
    m_button->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_button);
    setFixedSize(sizeHint().expandedTo(QSize(240, 0)));

    connect(m_list, &QComboBox::activated, this, [this](int index) {
        if (!m_session.CurrentPort().Connected())
            m_session.SetPortName(m_list->itemText(index));
    });
    connect(m_button, &QPushButton::clicked, this, &TfPort::OnButton);
}

void TfPort::Refresh()
{
    const QString current = m_session.CurrentPort().Settings().Port;
    QStringList names = m_lister ? m_lister() : QStringList();
    names += m_extraPorts;
    names.removeDuplicates();
    m_list->clear();
    m_list->addItems(names);
    const int index = m_list->findText(current);
    if (index >= 0)
        m_list->setCurrentIndex(index);
    else
        m_list->setEditText(current);
    UpdateButton();
}

void TfPort::UpdateButton()
{
    const bool open = m_session.CurrentPort().Connected();
    m_button->setText(LangString(open ? 78 : 76));
    m_list->setEnabled(!open);
}

void TfPort::OnButton()
{
    const QString shown = m_list->currentText().trimmed();
    if (!shown.isEmpty() && !m_session.CurrentPort().Connected()
        && shown != m_session.CurrentPort().Settings().Port)
        m_session.SetPortName(shown);

    Port& port = m_session.CurrentPort();
    if (port.Connected()) {
        try {
            port.Close();
        } catch (const PortError& error) {
            ShowWarning(LangString(75) + QLatin1Char('\n') + error.Text());
            return;
        }
        UpdateButton();
        emit PortStateChanged(false);
        return;
    }
    try {
        port.Open();
    } catch (const PortError& error) {
        // The system's reason (busy, missing, a line setting it cannot do)
        // goes with the message.
        ShowWarning(LangString(77) + QLatin1Char('\n') + error.Text());
        return;
    }
    if (!port.Connected()) {
        ShowWarning(LangString(77));
        return;
    }
    UpdateButton();
    emit PortStateChanged(true);
    accept();
}
