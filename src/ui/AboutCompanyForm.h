#pragma once

#include "InfoWindow.h"

class QPushButton;

// "О компании...": the maker's logo, field of work, address and links.
class TAboutCompanyForm : public TInfoWindow
{
    Q_OBJECT
public:
    explicit TAboutCompanyForm(QWidget* parent = nullptr);
    QPushButton* B_Close = nullptr;
};

extern TAboutCompanyForm* AboutCompanyForm;
