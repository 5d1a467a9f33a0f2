#include "SplashForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TSplashForm* SplashForm = nullptr;

TSplashForm::TSplashForm(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Статистика 3-ЖК"), this);
    QFont font = title->font();
    font.setPointSize(18);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title, 0, Qt::AlignCenter);
    auto* status = new QHBoxLayout;
    Label17 = new QLabel(QStringLiteral("Загрузка:"), this);
    Label18 = new QLabel(this);
    status->addWidget(Label17);
    status->addWidget(Label18, 1);
    layout->addLayout(status);
    Label17->hide();
    Label18->hide();
    setFixedSize(420, 160);
}

void TSplashForm::ShowStatus(const QString& text)
{
    Label17->show();
    Label18->show();
    Label18->setText(text);
    show();
    repaint();
}

void TSplashForm::HideStatus()
{
    hide();
    Label17->hide();
    Label18->hide();
}
