/*
 * Builds the port settings dialog: combo boxes for the line and flow control, five time-out
 * fields, the echo box, and Defaults and Apply buttons. Fill loads a PortSettings into the
 * widgets, using the enum values directly as combo indices and data bits minus 5 for the byte
 * size, and Result reads them back the same way onto a copy of a base. Apply runs Check first and
 * accepts only when every field passes. Defaults refills from a default-built PortSettings,
 * keeping the shown port name and the echo setting. For a raw TCP address the line combos are
 * disabled but still filled and still read by Result.
 */
#include "ui/link/com_settings_dialog.h"

#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "link/network_address.h"
#include "ui/common/message_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {
// SelectBaudRate treats the first std::size(BaudRates) items as this fixed list and removes any
// item after them, so these must stay the combo's first items.
const int BaudRates[] = {300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200};

struct TimeoutField
{
    const char* Name;
    const char* Label;
};
// The order must match TimeoutSlot's fields and m_timeouts: entry i names field i and labels row
// i.
const TimeoutField TimeoutFields[5] = {
    {"eRIT", "ReadIntervalTimeout"},
    {"eRTTM", "ReadTotalTimeoutMultiplier"},
    {"eRTTC", "ReadTotalTimeoutConstant"},
    {"eWTTM", "WriteTotalTimeoutMultiplier"},
    {"eWTTC", "WriteTotalTimeoutConstant"},
};

QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->addItems(items);
    return box;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// Maps index 0 to 4 onto the fields of t in the order of TimeoutFields; the index is not checked.
// The pointer points into t, which must outlive its use.
int* TimeoutSlot(PortTimeouts& t, int i)
{
    int* fields[5] = {&t.ReadInterval, &t.ReadTotalMultiplier, &t.ReadTotalConstant,
                     &t.WriteTotalMultiplier, &t.WriteTotalConstant};
    return fields[i];
}
} // namespace

TfComSettings::TfComSettings(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fComSettings"));
    setWindowTitle(QStringLiteral("Настройки COM-порта"));
    setModal(true);

    // Holds the port name; SetDefaults reads it back as the port of the default settings.
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("pCOMName"));
    m_name->setFrameShape(QFrame::Panel);
    m_name->setFrameShadow(QFrame::Sunken);
    m_name->setAlignment(Qt::AlignCenter);
    // Behind a raw device server the line settings are the server's: the
    // time-outs and echo suppression still apply.
    m_lineNote = new QLabel(this);
    m_lineNote->setObjectName(QStringLiteral("lLineNote"));
    m_lineNote->setWordWrap(true);
    m_lineNote->setMaximumWidth(260);
    m_lineNote->hide();

    auto* general = new QGroupBox(QStringLiteral(" Общие параметры "), this);
    general->setObjectName(QStringLiteral("GroupBox1"));
    QStringList rates;
    for (int rate : BaudRates)
        rates << QString::number(rate);
    m_baud = MakeList(general, "cbBaudRate", rates);
    m_byteSize = MakeList(general, "cbByteSize", {});
    // Items are 5 to 8 bits, so index = bits - 5: 8 bits is index 3.
    for (int bits = 5; bits <= 8; ++bits)
        m_byteSize->addItem(QString::number(bits) + QStringLiteral(" бит"));
    // Index 0, 1, 2 is cast straight to StopBits in Check and Result.
    m_stopBits = MakeList(general, "cbStopBits", {QStringLiteral("1 "), QStringLiteral("1.5"), QStringLiteral("2")});
    m_parity = MakeList(general, "cbParity", {});
    // Five items whose index is cast straight to Parity.
    for (int n = 170; n <= 174; ++n)
        m_parity->addItem(LangString(n));
    auto* generalLayout = new QFormLayout(general);
    generalLayout->addRow(MakeLabel(general, "Label1", QStringLiteral("Скорость передачи данных")), m_baud);
    generalLayout->addRow(MakeLabel(general, "Label2", QStringLiteral("Данные")), m_byteSize);
    generalLayout->addRow(MakeLabel(general, "Label3", QStringLiteral("Стоп биты")), m_stopBits);
    generalLayout->addRow(MakeLabel(general, "Label4", QStringLiteral("Контроль четности")), m_parity);

    auto* flow = new QGroupBox(QStringLiteral(" Управление обменом данных "), this);
    flow->setObjectName(QStringLiteral("GroupBox2"));
    m_rts = MakeList(flow, "cbRTS", {});
    m_rts->addItems({LangString(175) + QStringLiteral(" RTS"), LangString(176) + QStringLiteral(" RTS"),
                     LangString(177), LangString(178) + QStringLiteral(" RTS")});
    m_dtr = MakeList(flow, "cbDTR", {});
    m_dtr->addItems({LangString(175) + QStringLiteral(" DTR"), LangString(176) + QStringLiteral(" DTR"),
                     LangString(177)});
    // The serial drivers have RTS/CTS flow control but none by DTR/DSR.
    m_dtr->setToolTip(QStringLiteral("Режим \"Handshake\" для DTR системой не поддерживается: "
                                     "DTR поднят, пока порт открыт"));
    auto* flowLayout = new QVBoxLayout(flow);
    flowLayout->addWidget(m_rts);
    flowLayout->addWidget(m_dtr);

    auto* timeouts = new QGroupBox(QStringLiteral(" Таймауты "), this);
    timeouts->setObjectName(QStringLiteral("GroupBox3"));
    auto* timeoutLayout = new QFormLayout(timeouts);
    // Only digits and the point can be typed; a point is refused on OK.
    static const QRegularExpression typed(QStringLiteral("[0-9.]*"));
    for (int i = 0; i < 5; ++i) {
        m_timeouts[i] = new QLineEdit(timeouts);
        m_timeouts[i]->setObjectName(QLatin1String(TimeoutFields[i].Name));
        m_timeouts[i]->setMaxLength(5);
        m_timeouts[i]->setValidator(new QRegularExpressionValidator(typed, m_timeouts[i]));
        // Rows get the object names Label5 to Label9.
        timeoutLayout->addRow(MakeLabel(timeouts, QByteArray("Label").append(QByteArray::number(5 + i)).constData(),
                                        QLatin1String(TimeoutFields[i].Label)),
                              m_timeouts[i]);
    }

    m_echo = new QCheckBox(QStringLiteral("Эхоподавление"), this);
    m_echo->setObjectName(QStringLiteral("chEcho"));
    m_default = new QPushButton(QStringLiteral("По умолчанию"), this);
    m_default->setObjectName(QStringLiteral("bbDefault"));
    m_default->setAutoDefault(false);
    m_ok = new QPushButton(QStringLiteral("Применить"), this);
    m_ok->setObjectName(QStringLiteral("bbOK"));
    m_ok->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_default);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);

    auto* left = new QVBoxLayout;
    left->addWidget(m_name);
    left->addWidget(m_lineNote);
    left->addWidget(general);
    left->addWidget(flow);
    auto* right = new QVBoxLayout;
    right->addWidget(timeouts);
    right->addWidget(m_echo);
    right->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons);

    connect(m_default, &QPushButton::clicked, this, &TfComSettings::SetDefaults);
    // Apply does not close the dialog by itself: a failed Check leaves it open with the warning
    // shown.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (Check())
            accept();
    });
}

// Items past the fixed list are removed first, so repeated Fill calls never pile up custom rates.
// Example: 250000 is added as item 11; a later Fill with 9600 removes it and selects index 5. A
// rate of 0 or less that is not found leaves the current selection as it is.
void TfComSettings::SelectBaudRate(int rate)
{
    // A rate the list does not offer (stored by hand or by another program)
    // is shown as an item of its own, so applying other changes keeps it.
    for (int i = m_baud->count() - 1; i >= int(std::size(BaudRates)); --i)
        m_baud->removeItem(i);
    const int index = m_baud->findText(QString::number(rate));
    if (index >= 0) {
        m_baud->setCurrentIndex(index);
    } else if (rate > 0) {
        m_baud->addItem(QString::number(rate));
        m_baud->setCurrentIndex(m_baud->count() - 1);
    }
}

void TfComSettings::Fill(const PortSettings& settings, bool echo)
{
    m_echo->setChecked(echo);
    m_name->setText(settings.Port);
    const std::optional<NetworkAddress> address = ParseNetworkAddress(settings.Port);
    // Only raw TCP counts; an RFC 2217 address keeps the line settings editable.
    const bool serverLine = address && address->Mode == NetworkMode::RawTcp;
    m_lineNote->setText(serverLine ? FormatMessage(OwnMessage(871), settings.Port) : QString());
    m_lineNote->setVisible(serverLine);
    // A raw server's line is set at the server: its rate, framing and
    // control lines are shown as kept but cannot be changed here. The
    // time-outs and the echo suppression still apply.
    for (QWidget* box : std::initializer_list<QWidget*> {m_baud, m_byteSize, m_stopBits, m_parity, m_rts, m_dtr})
        box->setEnabled(!serverLine);
    SelectBaudRate(settings.BaudRate);
    // A data bit count outside 5 to 8 leaves the previous selection.
    if (settings.DataBits >= 5 && settings.DataBits <= 8)
        m_byteSize->setCurrentIndex(settings.DataBits - 5);
    // The enum values are used as indices, so each enum's order must follow its combo's item
    // order.
    m_stopBits->setCurrentIndex(int(settings.StopBits));
    m_parity->setCurrentIndex(int(settings.Parity));
    m_rts->setCurrentIndex(int(settings.Rts));
    m_dtr->setCurrentIndex(int(settings.Dtr));
    // A copy, because TimeoutSlot needs a non-const PortTimeouts.
    PortTimeouts timeouts = settings.Timeouts;
    for (int i = 0; i < 5; ++i)
        m_timeouts[i]->setText(QString::number(*TimeoutSlot(timeouts, i)));
}

void TfComSettings::SetDefaults()
{
    const bool echo = m_echo->isChecked();
    PortSettings defaults;
    defaults.Port = m_name->text();
    // Fill also recomputes the raw server note from the kept port name, so the combos stay
    // disabled for such a port.
    Fill(defaults, echo);
}

bool TfComSettings::Check()
{
    const int dataBits = m_byteSize->currentIndex() + 5;
    const auto stopBits = StopBits(m_stopBits->currentIndex());
    // Five data bits allow 1 or 1.5 stop bits, six to eight allow 1 or 2: 8 bits with 1.5 is
    // refused.
    if ((dataBits == 5 && stopBits == StopBits::Two) || (dataBits > 5 && stopBits == StopBits::OneAndHalf)) {
        ShowWarning(LangString(81));
        return false;
    }
    // The fields are checked in row order; focus goes to the first that is not a whole number.
    for (QLineEdit* box : m_timeouts) {
        bool ok = false;
        box->text().toInt(&ok);
        if (!ok) {
            ShowWarning(LangString(82));
            box->setFocus();
            return false;
        }
    }
    // Only the read multiplier and read constant are set; the other fields keep PortTimeouts'
    // defaults for the ReadCanWaitForever test.
    PortTimeouts timeouts;
    timeouts.ReadTotalMultiplier = m_timeouts[1]->text().toInt();
    timeouts.ReadTotalConstant = m_timeouts[2]->text().toInt();
    if (ReadCanWaitForever(timeouts)) {
        ShowWarning(OwnMessage(228));
        m_timeouts[2]->setFocus();
        return false;
    }
    return true;
}

// The base is copied, so the port name and anything the dialog does not edit pass through
// unchanged.
PortSettings TfComSettings::Result(const PortSettings& base) const
{
    PortSettings settings = base;
    // Read from the text rather than the index, so a custom rate added by SelectBaudRate comes
    // back as the number shown.
    settings.BaudRate = m_baud->currentText().toInt();
    settings.DataBits = m_byteSize->currentIndex() + 5;
    settings.StopBits = StopBits(m_stopBits->currentIndex());
    settings.Parity = Parity(m_parity->currentIndex());
    settings.Rts = RtsControl(m_rts->currentIndex());
    settings.Dtr = DtrControl(m_dtr->currentIndex());
    for (int i = 0; i < 5; ++i)
        *TimeoutSlot(settings.Timeouts, i) = m_timeouts[i]->text().toInt();
    return settings;
}

bool TfComSettings::Echo() const
{
    return m_echo->isChecked();
}
