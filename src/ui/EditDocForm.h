#pragma once

#include <QDialog>
#include <QVariant>

#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QToolButton;
class TProjectDocumentsModel;
namespace ProjectDocuments {
struct Document;
}

// "Сведения о проектном документе": where the planned values of one works row come from.
// The licence itself (the row points to no document), a document already entered for the
// licence, or a document added or changed here. OK writes the choice to the works row before
// the dialog closes; a document that fails its checks or its store keeps the dialog open.
// A document of the list can be deleted; the works rows that pointed to it then point to none.
class TEditDocForm : public QDialog
{
    Q_OBJECT
public:
    enum Choice
    {
        chLicence,
        chDocument,
        chEdit
    };

    explicit TEditDocForm(QWidget* parent = nullptr);
    ~TEditDocForm() override;

    // Shows the dialog modally for the works row (a `GeolJob` row) of the open licence;
    // refreshWorks runs whenever links of works rows changed (re-read the works tables).
    // True when the dialog closed with OK.
    static bool Execute(QWidget* parent, const QVariant& worksRowId, const QVariant& licenceId,
                        const std::function<void()>& refreshWorks);

    // Reads the works row, the list and the row's own document; false when there is no such row.
    // A row with a document starts on the list with its document chosen, and the fields
    // hold that document for a change; a row without one starts on the first choice.
    bool Open(const QVariant& worksRowId, const QVariant& licenceId);
    std::function<void()> RefreshWorks;

    Choice CurrentChoice() const;
    void SetChoice(Choice choice);
    // Deletes the list's current document after one question, or two when other works rows
    // point to it.
    void DeleteDocument();

    QLabel* lIndicator = nullptr;
    QRadioButton* rbLicence = nullptr;
    QRadioButton* rbDocument = nullptr;
    QRadioButton* rbEdit = nullptr;
    QLabel* lList = nullptr;
    QTableView* gridDocuments = nullptr;
    TProjectDocumentsModel* Documents = nullptr;
    QPushButton* btnDelete = nullptr;
    QAction* aDelete = nullptr;
    QLabel* lName = nullptr;
    QLabel* lDate = nullptr;
    QLabel* lOrgan = nullptr;
    QLabel* lProtocol = nullptr;
    QLineEdit* eName = nullptr;
    QLineEdit* eDate = nullptr;
    QToolButton* btnCalendar = nullptr;
    QComboBox* cbOrgan = nullptr;
    QLineEdit* eProtocol = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void accept() override;

private:
    // Enables the list or the fields for the choice, and "Применить" unless a field is empty.
    void UpdateState();
    bool FieldsFilled() const;
    // The third choice's fields checked and trimmed into a document; shows the first problem.
    bool ReadFields(ProjectDocuments::Document* document);
    bool Apply();
    void ReloadList(const QVariant& current);
    QVariant CurrentDocumentId() const;

    QVariant m_worksRowId;
    QVariant m_licenceId;
    QVariant m_depositId;
    QVariant m_rowDocumentId; // what the works row points to now
    QVariant m_editedId;      // the document the fields change; null: they add one
};
