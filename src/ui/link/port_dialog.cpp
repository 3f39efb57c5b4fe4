#include "ui/link/port_dialog.h"

#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "link/port_error.h"
#include "link/serial_port.h"
#include "session/session.h"
#include "ui/common/message_dialogs.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Where a list item keeps the port's name (its data is the setting kept).
constexpr int PortNameRole = Qt::UserRole + 1;
} // namespace

TfPort::TfPort(Session& session, QWidget* parent)
    : QDialog(parent, Qt::Tool)
    , m_session(session)
    , m_list(new QComboBox(this))
    , m_button(new QPushButton(this))
    , m_lister(&SerialPort::PortList)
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
            m_session.SetPortName(m_list->itemData(index).toString());
    });
    connect(m_button, &QPushButton::clicked, this, &TfPort::OnButton);
}

void TfPort::SetPortLister(std::function<QStringList()> names)
{
    m_lister = [names = std::move(names)] {
        QList<PortListing> ports;
        for (const QString& name : names())
            ports.append({name, {}, {}, {}, {}});
        return ports;
    };
}

QString TfPort::ListText(const PortListing& port)
{
    QStringList details;
    for (const QString& detail : {port.Description, port.Maker})
        if (!detail.trimmed().isEmpty() && !details.contains(detail.trimmed()))
            details << detail.trimmed();
    if (!port.SerialNumber.trimmed().isEmpty())
        details << FormatMessage(OwnMessage(759), port.SerialNumber.trimmed());
    return details.isEmpty() ? port.Name : port.Name + QStringLiteral(" \u2014 ") + details.join(QStringLiteral(", "));
}

void TfPort::Refresh()
{
    const QString current = m_session.CurrentPort().Settings().Port;
    QList<PortListing> ports = m_lister ? m_lister() : QList<PortListing>();
    for (const QString& name : m_extraPorts)
        ports.append({name, {}, {}, {}, {}});
    m_list->clear();
    QStringList values;
    for (const PortListing& port : ports) {
        const QString value = port.Value();
        if (values.contains(value))
            continue;
        values << value;
        m_list->addItem(ListText(port), value);
        m_list->setItemData(m_list->count() - 1, port.Name, PortNameRole);
        // A USB adapter is kept by its stable path: the tip says so.
        m_list->setItemData(m_list->count() - 1,
                            port.StablePath.isEmpty() ? value : FormatMessage(OwnMessage(760), port.StablePath),
                            Qt::ToolTipRole);
    }
    // The port kept, by its setting; one kept by name before its stable
    // path was known is found by the name.
    int index = m_list->findData(current);
    if (index < 0)
        index = m_list->findData(current, PortNameRole);
    if (index >= 0)
        m_list->setCurrentIndex(index);
    else
        m_list->setEditText(current);
    // The details make long lines: the list opens as wide as they are.
    m_list->view()->setMinimumWidth(m_list->view()->sizeHintForColumn(0) + 24);
    UpdateButton();
}

QString TfPort::ChosenPort() const
{
    const QString shown = m_list->currentText().trimmed();
    // A listed port's line, or its name typed.
    int index = m_list->findText(shown);
    if (index < 0)
        index = m_list->findData(shown, PortNameRole);
    return index >= 0 ? m_list->itemData(index).toString() : shown;
}

void TfPort::UpdateButton()
{
    const bool open = m_session.CurrentPort().Connected();
    m_button->setText(LangString(open ? 78 : 76));
    m_list->setEnabled(!open);
}

void TfPort::OnButton()
{
    const QString shown = ChosenPort();
    if (!shown.isEmpty() && !m_session.CurrentPort().Connected()
        && shown != m_session.CurrentPort().Settings().Port)
        m_session.SetPortName(shown);

    Port& port = m_session.CurrentPort();
    if (port.Connected()) {
        if (const QString refused = port.TryClose(); !refused.isEmpty()) {
            ShowWarning(LangString(75) + QLatin1Char('\n') + refused);
            return;
        }
        UpdateButton();
        emit PortStateChanged(false);
        return;
    }
    // The system's reason (busy, missing, a line setting it cannot do) goes
    // with the message.
    if (const QString refused = port.TryOpen(); !refused.isEmpty()) {
        ShowWarning(LangString(77) + QLatin1Char('\n') + refused);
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
