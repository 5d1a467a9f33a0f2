#pragma once

#include <QComboBox>

// A drop-down that tells before its list opens, so that the list can be filled just in time.
class TDropDownBox : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    void showPopup() override;

signals:
    void PopupRequested();
};
