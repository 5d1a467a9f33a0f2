#pragma once

#include "AddressLookup.h"
#include "EditorFlasher.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QPalette>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class TDropDownBox;

// The editor of the subsoil user's details: one row of Companys on a vertically scrolling
// page of five groups. It loads the row explicitly, keeps the edits in its own copy of the
// row and writes them only in CommitCompany (and in the year check); the first edit sets the
// data module's Modified flag. Entry patterns, refused keys, correction proposals, the year
// check and the address look-ups act as the user types and leaves editors.
class TEditCompanyFrame : public QWidget, private ICompanyRecord
{
    Q_OBJECT
public:
    // Chooses the address mode once (classifier when "kladr.mdb" lies beside the program)
    // and gives its controls the context help popup.
    explicit TEditCompanyFrame(QWidget* parent = nullptr);
    ~TEditCompanyFrame() override;

    // Writes pending edits of the open row, then shows the row with this ID; a missing row
    // (or 0) leaves every editor empty and read-only. False when the pending edits could not
    // be written (CommitCompany): the open row and its edits are kept.
    bool OpenCompany(int id);
    // Writes the pending edits of the open row. A focused editor hands its entry over first;
    // false when that entry breaks its pattern (its message is shown), so the edits could not
    // be written.
    bool CommitCompany();
    // True when every required field is filled. Otherwise, when the page is shown, moves the
    // focus to the first empty one, says so and flashes it.
    bool ValidateCompany();
    // Legal form, name and year as shown, fit for a file name.
    QString SuggestedFileName() const;

    int CompanyId() const { return m_companyId; }
    bool IsEditing() const override { return m_editing; }
    bool HasAddressClassifier() const { return m_address->HasClassifier(); }

    // The editors, named as the program names them.
    QScrollArea* sbMain = nullptr;
    QLineEdit* dbteYearInfo = nullptr;
    QLineEdit* dbteName = nullptr;
    TDropDownBox* dbcbLegalForm = nullptr;
    QLineEdit* dbteHoldingTitle = nullptr;
    QLineEdit* dbmeDirectorSurname = nullptr;
    QLineEdit* dbmeDirectorName = nullptr;
    QLineEdit* dbmeDirectorMiddle = nullptr;
    TDropDownBox* dbcbDirectorJob = nullptr;
    QLineEdit* dbmeContactPersSurname = nullptr;
    QLineEdit* dbmeContactPersName = nullptr;
    QLineEdit* dbmeContactPersMiddle = nullptr;
    TDropDownBox* dbcbContactPersJob = nullptr;
    QLineEdit* dbmeContactPersCityCode = nullptr;
    QLineEdit* dbmeContactPersPhone = nullptr;
    QLineEdit* dbmeContactPersFax = nullptr;
    TDropDownBox* dbcbPostalArea = nullptr;
    TDropDownBox* dbcbPostalDistrict = nullptr;
    TDropDownBox* dbcbPostalCity = nullptr;
    QLineEdit* dbmePostalIndex = nullptr;
    QLineEdit* dbtePostalStreet = nullptr;
    QLineEdit* dbtePostalHouse = nullptr;
    QLineEdit* dbtePostalOffice = nullptr;
    QLineEdit* dbmeContactPersEmail = nullptr;
    QLineEdit* dbmekodOKPO = nullptr;
    TDropDownBox* dbcbkodOKBAD = nullptr;
    QLineEdit* dbmekodOKONH = nullptr;
    QLineEdit* dbmekodOKATO = nullptr;
    QLineEdit* dbmekodOKOGU = nullptr;
    QLineEdit* dbtekodOKOPF = nullptr;
    QLineEdit* dbtekodOKFS = nullptr;
    QComboBox* dblcbkodOKFS = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class TKind
    {
        Text,
        Masked,
        DropDown,
        LookUp
    };
    struct TBoundEditor
    {
        QString field;
        TKind kind = TKind::Text;
        QWidget* widget = nullptr; // what takes the focus
        QLineEdit* edit = nullptr; // what holds the text; null for the look-up list
        QRegularExpression pattern;
        QString patternMessage;
        int correction = 0;
    };

    // Building the page.
    void CreatePage();
    QGroupBox* AddGroup(QVBoxLayout* page, const QString& title, int help, QGridLayout** grid);
    QLabel* AddCaption(QGridLayout* grid, int row, const QString& caption, bool optional);
    void Place(QGridLayout* grid, int row, QWidget* editor, int width);
    QLineEdit* MakeLine(const QString& name, const QString& field, TKind kind, const QString& hint, int help,
                        int maxLength);
    TDropDownBox* MakeDropDown(const QString& name, const QString& field, const QString& hint, int help,
                               int maxLength, const QStringList& entries, bool sorted);
    void Describe(QWidget* editor, const QString& name, const QString& hint, int help);
    void SetPattern(QLineEdit* editor, const QString& pattern, bool beep, const QString& message);
    void SetKeys(QWidget* editor, QLineEdit* edit, const QString& allowed, const QString& refused);
    void ConnectEditors();

    TBoundEditor* Bound(const QObject* widget);
    const TBoundEditor* Bound(const QObject* widget) const;
    TBoundEditor* BoundOfField(const QString& field);
    QString ShownText(const TBoundEditor& editor) const;

    // The row as held by the editor.
    QString FieldText(const QString& field) const override;
    void SetFieldText(const QString& field, const QString& text) override;
    void SetValue(const QString& field, const QVariant& value);
    void ShowField(const QString& field);
    void ShowAll();
    void FieldChanged(const QString& field);
    void ListChanged(const QString& field);
    void BeginEdit();
    void Post();
    void LoadOwnershipForms();

    // What editors do as the user types, chooses and leaves.
    void TextEdited(TBoundEditor& editor, const QString& text);
    void EntryChosen(TBoundEditor& editor, int index);
    bool Leave(TBoundEditor& editor);
    bool CheckPattern(TBoundEditor& editor);
    void FinishEntry(TBoundEditor& editor);
    void ProposeCorrection(TBoundEditor& editor);
    void CheckYear();
    void FocusChanged(QWidget* old, QWidget* now);
    // The editors' keys, leaving and the wheel; true when the event is consumed.
    bool FilterEvent(QObject* watched, QEvent* event);

    QList<TBoundEditor> m_editors;
    QHash<QString, QVariant> m_values;
    std::unique_ptr<TAddressLookup> m_address;
    QMetaObject::Connection m_focusConnection;
    int m_companyId = 0;
    bool m_open = false;    // a row is shown
    bool m_editing = false; // the shown row has edits not yet written
    int m_quiet = 0;        // editors are being set by the program, not by the user
    bool m_leaving = false; // a leave handler runs (its messages move the focus too)
    bool m_closing = false;
    TEditorFlasher m_flasher;
};
