#pragma once

#include "InfoWindow.h"

class QLabel;

// The window shown while the program starts: the product's artwork, the product line,
// the rights holder and, during the start-up steps, the current step.
class TSplashForm : public TInfoWindow
{
    Q_OBJECT
public:
    explicit TSplashForm(QWidget* parent = nullptr);

    QLabel* Label17 = nullptr; // "Загрузка:"
    QLabel* Label18 = nullptr; // the current step

    // Shows the window with the step's text and paints it at once.
    void ShowStatus(const QString& text);
    // Keeps the current step on screen for a while (the window keeps painting).
    void Hold(int milliseconds);
    // Hides the step labels and the window.
    void HideStatus();

    // Whether Hold waits at all; programs started by tests do not.
    static void SetPauses(bool on);
};

extern TSplashForm* SplashForm;
