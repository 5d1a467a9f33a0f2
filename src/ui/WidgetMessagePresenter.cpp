#include "WidgetMessagePresenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

QMessageBox::Icon IconOf(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Exclamation:
        return QMessageBox::Warning;
    case MsgIcon::Stop:
        return QMessageBox::Critical;
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton ButtonOf(MsgResult result)
{
    switch (result) {
    case mrOK:
        return QMessageBox::Ok;
    case mrCancel:
        return QMessageBox::Cancel;
    case mrAbort:
        return QMessageBox::Abort;
    case mrRetry:
        return QMessageBox::Retry;
    case mrIgnore:
        return QMessageBox::Ignore;
    case mrYes:
        return QMessageBox::Yes;
    case mrNo:
        return QMessageBox::No;
    case mrNone:
        break;
    }
    return QMessageBox::NoButton;
}

} // namespace

int WidgetMessagePresenter::Present(const MessageBoxRequest& request)
{
    QWidget* owner = nullptr;
    if (request.withOwner) {
        owner = QApplication::activeModalWidget();
        if (!owner)
            owner = QApplication::activeWindow();
    }
    // The program's texts break lines with a lone carriage return, as the Windows box did;
    // a Qt label breaks only at line feeds.
    QString text = request.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(IconOf(request.icon),
                    request.caption.isEmpty() ? QApplication::applicationName() : request.caption, text,
                    QMessageBox::NoButton, owner);
    // Texts may quote what the user typed ("<b>", "<Tag>"): never read them as markup.
    box.setTextFormat(Qt::PlainText);
    const QList<MsgResult> results = ButtonsOf(request.buttons);
    QList<QAbstractButton*> buttons;
    for (MsgResult result : results)
        buttons.append(box.addButton(ButtonOf(result)));
    if (auto* def = qobject_cast<QPushButton*>(buttons.value(request.defaultButton, buttons.first())))
        box.setDefaultButton(def);
    // Closing the box by its title bar answers Cancel where the set has it, else the last button.
    box.setEscapeButton(buttons.contains(box.button(QMessageBox::Cancel)) ? box.button(QMessageBox::Cancel)
                                                                          : buttons.last());
    box.exec();
    const int index = static_cast<int>(buttons.indexOf(box.clickedButton()));
    return index >= 0 ? results.at(index) : mrCancel;
}
