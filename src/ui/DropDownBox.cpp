/*
 * Emits PopupRequested before the base class opens the list, so connected handlers can refill the
 * entries first.
 */
#include "DropDownBox.h"

void TDropDownBox::showPopup()
{
    emit PopupRequested();
    QComboBox::showPopup();
}
