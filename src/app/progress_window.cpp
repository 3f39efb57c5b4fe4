#include "app/progress_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TfProgress::TfProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
    , m_label(new QLabel(this))
    , m_gauge(new QProgressBar(this))
    , m_cancel(new QPushButton(QStringLiteral("Прервать"), this))
{
    setObjectName(QStringLiteral("fProgress"));
    // Not modal: the main window is held while a job runs, and its close box
    // must still reach it (a modal window would block it).
    setModal(false);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_gauge->setObjectName(QStringLiteral("Gauge1"));
    m_gauge->setRange(0, 100);
    m_gauge->setValue(0);
    m_cancel->setObjectName(QStringLiteral("bCancel"));
    // Enter does not stop a job: only a deliberate click or Esc does.
    m_cancel->setAutoDefault(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    auto* row = new QHBoxLayout;
    row->addWidget(m_gauge, 1);
    row->addWidget(m_cancel);
    layout->addLayout(row);
    setFixedSize(382, 90);
    connect(m_cancel, &QPushButton::clicked, this, &TfProgress::CancelRequested);
}

void TfProgress::reject()
{
    emit CancelRequested();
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
