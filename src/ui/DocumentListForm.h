#pragma once

#include <QDialog>
#include <QVariant>

class QLabel;
class QPushButton;
class QTableView;
class TProjectDocumentsModel;

// "Сведения о проектных документах": for one licence, every works row that takes its planned
// values from a project document, with that document. Read-only.
class TDocumentListForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDocumentListForm(QWidget* parent = nullptr);
    ~TDocumentListForm() override;

    // Shows the list of the licence modally, centred on parent's window; licenceName is the
    // licence as the licence list names it.
    static void Execute(QWidget* parent, const QVariant& licenceId, const QString& licenceName);

    void Open(const QVariant& licenceId, const QString& licenceName);

    QLabel* lHeading = nullptr;
    QLabel* lLicence = nullptr;
    QTableView* gridDocuments = nullptr;
    TProjectDocumentsModel* Documents = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    void hideEvent(QHideEvent* event) override;
};
