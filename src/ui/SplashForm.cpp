/*
 * Builds and drives the start-up window. The constructor lays out the artwork, product line and
 * rights line, with the two step labels hidden. ShowStatus reveals the labels, centres and shows
 * the window on first use, and paints it at once. Hold waits while pumping events, and HideStatus
 * hides everything again. g_pauses is shared by every instance and switched by SetPauses.
 */
#include "SplashForm.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

TSplashForm* SplashForm = nullptr;

namespace {
bool g_pauses = true;
}

void TSplashForm::SetPauses(bool on)
{
    g_pauses = on;
}

TSplashForm::TSplashForm(QWidget* parent) : TInfoWindow(parent)
{
    setObjectName(QStringLiteral("SplashForm"));
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    m_frameWidth = 2;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 10);
    auto* artwork = new QLabel(this);
    artwork->setPixmap(QPixmap(QStringLiteral(":/images/splash.png")));
    layout->addWidget(artwork, 0, Qt::AlignHCenter);
    auto* product = new QLabel(ProgramCredits::ProductLine(), this);
    QFont large = product->font();
    large.setPointSize(large.pointSize() + 6);
    large.setBold(true);
    product->setFont(large);
    layout->addWidget(product, 0, Qt::AlignHCenter);
    auto* rights = new QLabel(ProgramCredits::RightsLine(), this);
    rights->setWordWrap(true);
    rights->setAlignment(Qt::AlignHCenter);
    layout->addWidget(rights);
    layout->addStretch(1);
    auto* status = new QHBoxLayout;
    // The step labels stay hidden until the first ShowStatus, so no empty "Загрузка:" line appears
    // before a step is known.
    Label17 = new QLabel(QStringLiteral("Загрузка:"), this);
    Label18 = new QLabel(this);
    status->addWidget(Label17);
    status->addWidget(Label18, 1);
    layout->addLayout(status);
    Label17->hide();
    Label18->hide();
    setFixedSize(480, 330);
}

void TSplashForm::ShowStatus(const QString& text)
{
    Label17->show();
    Label18->show();
    Label18->setText(text);
    if (!isVisible()) {
        if (const QScreen* screen = QApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        show();
    }
    repaint();
    // User input is excluded so that clicks and keys made during start-up are not acted on, while
    // the window still paints.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TSplashForm::Hold(int milliseconds)
{
    if (!g_pauses)
        return;
    // A wait of 0 ends at once; otherwise events are pumped every 10 ms until the deadline has
    // passed.
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(10);
    }
}

void TSplashForm::HideStatus()
{
    hide();
    Label17->hide();
    Label18->hide();
}
