/*
 * Implements the program's file-open, file-save and one-line input requests with Qt's standard
 * dialogs, each parented to the active window. Both file methods set the dialog's mode and pass it
 * to one shared helper. The helper converts the request's filter with QtFilter and applies the
 * suggested suffix, folder and file name. It reports a file only when the dialog was accepted.
 */
#include "WidgetUserDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QRegularExpression>
#include <QStringList>

namespace {

bool RunDialog(QFileDialog& dialog, const FileDialogRequest& request, QString* chosen)
{
    // Qt takes each filter as a separate list entry, so the joined form is split again at its
    // double semicolons.
    dialog.setNameFilters(WidgetUserDialogs::QtFilter(request.filter).split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(request.defaultExtension);
    if (!request.initialFolder.isEmpty())
        dialog.setDirectory(request.initialFolder);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    // A cancelled dialog leaves *chosen untouched, and only the first selected file is reported.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    *chosen = dialog.selectedFiles().constFirst();
    return true;
}

} // namespace

QString WidgetUserDialogs::QtFilter(const QString& filter)
{
    // Removes a parenthesised pattern list at the end of a description, with the spaces around it,
    // so the patterns are not shown twice.
    static const QRegularExpression listedPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Parts come in description and pattern pairs, and a trailing description without patterns is
    // skipped. For example, "Data (*.a)|*.a;*.b" becomes "Data (*.a *.b)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts.at(i);
        description.remove(listedPatterns);
        filters.append(description + QStringLiteral(" (") +
                       parts.at(i + 1).split(QLatin1Char(';')).join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

bool WidgetUserDialogs::OpenFileName(const FileDialogRequest& request, QString* chosen)
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return RunDialog(dialog, request, chosen);
}

bool WidgetUserDialogs::SaveFileName(const FileDialogRequest& request, QString* chosen)
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    return RunDialog(dialog, request, chosen);
}

bool WidgetUserDialogs::InputQuery(const QString& caption, const QString& prompt, QString* value)
{
    bool ok = false;
    const QString answer =
        QInputDialog::getText(QApplication::activeWindow(), caption, prompt, QLineEdit::Normal, *value, &ok);
    // On cancel the caller's value stays as it was, since it also served as the prefilled text.
    if (ok)
        *value = answer;
    return ok;
}
