#include "app/progress_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TfProgress::TfProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
    , m_label(new QLabel(this))
    , m_gauge(new QProgressBar(this))
{
    setObjectName(QStringLiteral("fProgress"));
    setModal(true);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_gauge->setObjectName(QStringLiteral("Gauge1"));
    m_gauge->setRange(0, 100);
    m_gauge->setValue(0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_gauge);
    setFixedSize(360, 90);
}

void TfProgress::Finish()
{
    m_finishing = true;
    done(QDialog::Accepted);
    m_finishing = false;
}

void TfProgress::closeEvent(QCloseEvent* event)
{
    if (m_finishing)
        event->accept();
    else
        event->ignore();
}
