#pragma once

#include <QWidget>

class QLabel;

// The window shown while the program starts, with the current start-up step.
class TSplashForm : public QWidget
{
    Q_OBJECT
public:
    explicit TSplashForm(QWidget* parent = nullptr);

    QLabel* Label17 = nullptr; // "Загрузка:"
    QLabel* Label18 = nullptr; // the current step

    // Shows the window with the step's text and paints it at once.
    void ShowStatus(const QString& text);
    // Hides the step labels and the window.
    void HideStatus();
};

extern TSplashForm* SplashForm;
