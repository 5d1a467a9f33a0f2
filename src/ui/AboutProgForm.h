#pragma once

#include "InfoWindow.h"

class QPushButton;

// "О программе...": the product line, a logo and the two rights holders with their
// addresses and links.
class TAboutProgForm : public TInfoWindow
{
    Q_OBJECT
public:
    explicit TAboutProgForm(QWidget* parent = nullptr);
    QPushButton* B_Close = nullptr;
};

extern TAboutProgForm* AboutProgForm;
