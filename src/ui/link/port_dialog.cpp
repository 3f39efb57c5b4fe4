#include "ui/link/port_dialog.h"

#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "link/network_address.h"
#include "link/port_error.h"
#include "link/serial_port.h"
#include "session/session.h"
#include "ui/common/message_dialogs.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// Where a list item keeps the port's name (its data is the setting kept).
constexpr int PortNameRole = Qt::UserRole + 1;
// Where the network addresses opened are kept (not under the port's own
// settings, which are written anew as a whole).
const QString RecentAddressesKey = QStringLiteral("PortDialog/RecentAddresses");

// A network port name as the port keeps it (the scheme in small letters),
// or the name as it stands when it is none or cannot be read.
QString NormalName(const QString& name)
{
    const std::optional<NetworkAddress> address = ParseNetworkAddress(name);
    return address ? NetworkPortName(*address) : name;
}

// The line the list shows for a network address: the name and what kind of
// server it is.
QString NetworkListText(const QString& name)
{
    const std::optional<NetworkAddress> address = ParseNetworkAddress(name);
    if (!address)
        return name;
    return name + QStringLiteral(" \u2014 ") + OwnMessage(address->Mode == NetworkMode::Rfc2217 ? 877 : 878);
}
} // namespace

TfPort::TfPort(Session& session, QWidget* parent)
    : QDialog(parent, Qt::Tool)
    , m_session(session)
    , m_list(new QComboBox(this))
    , m_network(new QGroupBox(this))
    , m_host(new QLineEdit(m_network))
    , m_tcpPort(new QSpinBox(m_network))
    , m_mode(new QComboBox(m_network))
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
    // A typed name is never completed in the line itself: a prefix of a
    // remembered address ("…:4731" of "…:47311") would become that address,
    // and Enter would open the other server. The listed ports and addresses
    // that start with what is typed are offered in a list below it, each
    // whole; the line keeps what was typed until one is chosen.
    auto* completer = new QCompleter(m_list->model(), m_list);
    completer->setObjectName(QStringLiteral("PortCompleter"));
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchStartsWith);
    completer->popup()->setTextElideMode(Qt::ElideNone);
    m_list->setCompleter(completer);
    // A device server on the network: the fields make the port name the
    // list shows.
    m_network->setObjectName(QStringLiteral("gbNetwork"));
    m_host->setObjectName(QStringLiteral("edHost"));
    m_host->setMaxLength(255);
    m_tcpPort->setObjectName(QStringLiteral("seTcpPort"));
    m_tcpPort->setRange(0, 65535);
    // No port number yet: the field stays empty.
    m_tcpPort->setSpecialValueText(QStringLiteral(" "));
    m_mode->setObjectName(QStringLiteral("cbNetMode"));
    m_mode->addItem(QString(), int(NetworkMode::Rfc2217));
    m_mode->addItem(QString(), int(NetworkMode::RawTcp));
    auto* hostLabel = new QLabel(m_network);
    hostLabel->setObjectName(QStringLiteral("lHost"));
    hostLabel->setBuddy(m_host);
    auto* portLabel = new QLabel(m_network);
    portLabel->setObjectName(QStringLiteral("lTcpPort"));
    portLabel->setBuddy(m_tcpPort);
    auto* networkLayout = new QFormLayout(m_network);
    networkLayout->addRow(hostLabel, m_host);
    networkLayout->addRow(portLabel, m_tcpPort);
    networkLayout->addRow(m_mode);
    m_button->setObjectName(QStringLiteral("BitBtn1"));
    // Enter opens (or closes) the port.
    m_button->setAutoDefault(false);
    m_button->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_network);
    layout->addWidget(m_button);
    UpdateButton();
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(240);

    connect(m_list, &QComboBox::activated, this, [this](int index) {
        if (!m_session.CurrentPort().Connected())
            m_session.SetPortName(m_list->itemData(index).toString());
    });
    connect(m_button, &QPushButton::clicked, this, &TfPort::OnButton);
    connect(m_host, &QLineEdit::textEdited, this, &TfPort::NetworkFieldsEdited);
    connect(m_tcpPort, &QSpinBox::valueChanged, this, &TfPort::NetworkFieldsEdited);
    connect(m_mode, &QComboBox::activated, this, &TfPort::NetworkFieldsEdited);
    connect(m_list, &QComboBox::editTextChanged, this, &TfPort::ListTextChanged);
    connect(m_list, &QComboBox::currentIndexChanged, this, &TfPort::ListTextChanged);
}

void TfPort::RememberAddressesIn(const QString& organisation, const QString& application)
{
    m_organisation = organisation;
    m_application = application;
}

QStringList TfPort::RecentAddresses() const
{
    if (m_organisation.isEmpty())
        return {};
    QStringList names;
    for (const QString& name : QSettings(m_organisation, m_application).value(RecentAddressesKey).toStringList()) {
        // A hand-edited store may hold anything: only addresses that can be
        // opened are offered.
        const QString normal = NormalName(name);
        if (ParseNetworkAddress(normal) && !names.contains(normal))
            names << normal;
    }
    return names.mid(0, RecentAddressCount);
}

void TfPort::RememberAddress(const QString& name)
{
    if (m_organisation.isEmpty() || !ParseNetworkAddress(name))
        return;
    const QString normal = NormalName(name);
    QStringList names = RecentAddresses();
    names.removeAll(normal);
    names.prepend(normal);
    QSettings(m_organisation, m_application).setValue(RecentAddressesKey, names.mid(0, RecentAddressCount));
}

void TfPort::NetworkFieldsEdited()
{
    if (m_syncing)
        return;
    QString host = m_host->text().trimmed();
    // An IPv6 address may be typed as it is written in a name.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (host.isEmpty() || m_tcpPort->value() == 0)
        return;
    const NetworkAddress address {NetworkMode(m_mode->currentData().toInt()), host, quint16(m_tcpPort->value())};
    const QString name = NetworkPortName(address);
    const QScopedValueRollback guard(m_syncing, true);
    if (const int index = m_list->findData(name); index >= 0)
        m_list->setCurrentIndex(index);
    else
        m_list->setEditText(name);
}

void TfPort::ListTextChanged()
{
    if (m_syncing)
        return;
    const std::optional<NetworkAddress> address = ParseNetworkAddress(ChosenPort());
    if (!address)
        return;
    const QScopedValueRollback guard(m_syncing, true);
    if (m_host->text().trimmed() != address->Host)
        m_host->setText(address->Host);
    m_tcpPort->setValue(address->TcpPort);
    m_mode->setCurrentIndex(m_mode->findData(int(address->Mode)));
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
    const QStringList recent = RecentAddresses();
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
    // The network addresses opened, the latest first, and the port kept when
    // it is one of them.
    QStringList addresses = recent;
    if (IsNetworkPortName(current) && !addresses.contains(current))
        addresses << current;
    for (const QString& name : addresses) {
        if (values.contains(name))
            continue;
        values << name;
        m_list->addItem(NetworkListText(name), name);
        m_list->setItemData(m_list->count() - 1, name, PortNameRole);
        m_list->setItemData(m_list->count() - 1, OwnMessage(879), Qt::ToolTipRole);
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
    // The details make long lines: the list opens as wide as they are, and
    // so does the list of names that start with what is typed.
    m_list->view()->setMinimumWidth(m_list->view()->sizeHintForColumn(0) + 24);
    if (QCompleter* completer = m_list->completer())
        completer->popup()->setMinimumWidth(m_list->view()->minimumWidth());
    UpdateButton();
}

QString TfPort::ChosenPort() const
{
    const QString shown = m_list->currentText().trimmed();
    // A listed port's line, or its name typed.
    int index = m_list->findText(shown);
    if (index < 0)
        index = m_list->findData(shown, PortNameRole);
    return index >= 0 ? m_list->itemData(index).toString() : NormalName(shown);
}

void TfPort::UpdateButton()
{
    const bool open = m_session.CurrentPort().Connected();
    m_button->setText(LangString(open ? 78 : 76));
    m_list->setEnabled(!open);
    m_network->setEnabled(!open);
    // The texts of the window's language.
    m_network->setTitle(OwnMessage(872));
    m_network->setToolTip(OwnMessage(879));
    if (auto* label = m_network->findChild<QLabel*>(QStringLiteral("lHost")))
        label->setText(OwnMessage(873));
    if (auto* label = m_network->findChild<QLabel*>(QStringLiteral("lTcpPort")))
        label->setText(OwnMessage(874));
    m_mode->setItemText(0, OwnMessage(875));
    m_mode->setItemText(1, OwnMessage(876));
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
    RememberAddress(port.Settings().Port);
    UpdateButton();
    emit PortStateChanged(true);
    accept();
}
