/*
 * Shows a critical-error report in a modal window. The constructor lays out a grey, bold heading
 * band, a fixed request text, a read-only report box and an exit button, and ShowReport fills in
 * the caption, heading and report before opening it. However the dialog finishes, the stored exit
 * handler runs; by default it is QApplication::exit(1), so the program ends with code 1.
 */
#include "app/fatal_dialog.h"

#include "base/lang_table.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfFatal::TfFatal(QWidget* parent)
    : QDialog(parent)
    , m_heading(new QLabel(this))
    , m_request(new QLabel(this))
    , m_text(new QPlainTextEdit(this))
    , m_exitButton(new QPushButton(this))
    , m_exit([] { QApplication::exit(1); })
{
    setObjectName(QStringLiteral("fFatal"));
    setModal(true);
    m_heading->setObjectName(QStringLiteral("lHeader"));
    // Autofill is what lets the palette's grey paint behind the heading; without it the band stays
    // the dialog's colour.
    m_heading->setAutoFillBackground(true);
    QPalette band = m_heading->palette();
    band.setColor(QPalette::Window, QColor(192, 192, 192));
    m_heading->setPalette(band);
    QFont bold = m_heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    m_heading->setFont(bold);
    m_heading->setMargin(10);
    m_request->setObjectName(QStringLiteral("lRequest"));
    m_request->setWordWrap(true);
    m_request->setText(QStringLiteral("Обратитесь в службу технической поддержки и будьте готовы передать следующие данные:"));
    m_text->setObjectName(QStringLiteral("mReport"));
    m_text->setReadOnly(true);
    // Read-only: Tab passes it by; a click still lets the text be copied.
    m_text->setFocusPolicy(Qt::ClickFocus);
    m_exitButton->setObjectName(QStringLiteral("bExit"));
    m_exitButton->setText(QStringLiteral("Выйти из программы"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addWidget(m_request);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_exitButton, 0, Qt::AlignHCenter);
    resize(480, 360);

    connect(m_exitButton, &QPushButton::clicked, this, &QDialog::accept);
    // However the window closes (button, Esc, close box), the program ends.
    connect(this, &QDialog::finished, this, [this] {
        if (m_exit)
            m_exit();
    });
}

void TfFatal::ShowReport(const QString& caption, const QString& report)
{
    setWindowTitle(caption);
    m_heading->setText(LangString(198));
    m_text->setPlainText(report);
    // open() shows the window modally and returns at once, so the caller carries on before the
    // engineer responds.
    open();
}
