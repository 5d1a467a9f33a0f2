/*
 * A modal dialog that decides where one works row's planned values come from: the licence, a
 * document in the list, or a document typed into the fields. Execute builds the form, has Open
 * read the row and its document, then runs it; Open must run before the dialog is shown, because
 * the remembered works row, licence, deposit, row link and edited document all come from there.
 * UpdateState enables only the part the checked radio button needs. Pressing "Применить" or Enter
 * goes through accept, which lets the dialog close only when Apply succeeds. Apply and
 * DeleteDocument keep m_rowDocumentId and m_editedId matched to what is stored, and call
 * RefreshWorks after each change.
 */
#include "EditDocForm.h"

#include "ContextHelp.h"
#include "data/RunFormats.h"
#include "data/SqlLiterals.h"
#include "foundation/Errors.h"
#include "foundation/Guarded.h"
#include "foundation/Messages.h"
#include "ProjectDocuments.h"
#include "ProjectDocumentsModel.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

namespace {

// This is only the default limit; Open raises it when a stored text is longer.
constexpr int kTextWidth = 50; // Name, Organ and ProtocolNumber of a document

// The buddy makes the label's mnemonic move the focus to its editor. UpdateState enables and
// disables the labels along with their editors.
QLabel* FieldLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

TEditDocForm::TEditDocForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EditDocForm"));
    setWindowTitle(QStringLiteral("Сведения о проектном документе"));
    ContextHelp::SetHelpContext(this, 789);
    auto* layout = new QVBoxLayout(this);

    auto* indicatorRow = new QHBoxLayout;
    indicatorRow->addWidget(new QLabel(QStringLiteral("Наименование показателя:"), this));
    lIndicator = new QLabel(this);
    lIndicator->setObjectName(QStringLiteral("lIndicator"));
    lIndicator->setTextFormat(Qt::PlainText);
    lIndicator->setWordWrap(true);
    QFont bold = lIndicator->font();
    bold.setBold(true);
    lIndicator->setFont(bold);
    indicatorRow->addWidget(lIndicator, 1);
    layout->addLayout(indicatorRow);

    rbLicence = new QRadioButton(QStringLiteral("Сведения о показателе указаны в лицензии"), this);
    rbDocument = new QRadioButton(
        QStringLiteral("Сведения о показателе указаны в уже введённом проектном документе"), this);
    rbEdit = new QRadioButton(QStringLiteral("Добавить/изменить проектный документ"), this);
    // The button ids are the Choice values, so idToggled reports a Choice. Checking rbLicence
    // gives CurrentChoice a defined start before Open chooses.
    auto* choices = new QButtonGroup(this);
    choices->addButton(rbLicence, chLicence);
    choices->addButton(rbDocument, chDocument);
    choices->addButton(rbEdit, chEdit);
    rbLicence->setChecked(true);

    layout->addWidget(rbLicence);
    layout->addWidget(rbDocument);
    auto* listBox = new QVBoxLayout;
    listBox->setContentsMargins(24, 0, 0, 0);
    Documents = new TProjectDocumentsModel(false, this);
    gridDocuments = new QTableView(this);
    gridDocuments->setObjectName(QStringLiteral("gridDocuments"));
    gridDocuments->setModel(Documents);
    gridDocuments->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridDocuments->setSelectionMode(QAbstractItemView::SingleSelection);
    gridDocuments->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridDocuments->verticalHeader()->hide();
    // The name takes the width the date, the body and the protocol leave.
    gridDocuments->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    gridDocuments->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    gridDocuments->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ContextHelp::SetHelpContext(gridDocuments, 709);
    lList = FieldLabel(QStringLiteral("Выберите проектный документ из списка:"), gridDocuments, this);
    // With WidgetShortcut, Delete acts only while the grid has the focus. ActionsContextMenu shows
    // this action as the grid's right-click menu.
    aDelete = new QAction(QStringLiteral("Удалить проектный документ"), gridDocuments);
    aDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    aDelete->setShortcutContext(Qt::WidgetShortcut);
    gridDocuments->addAction(aDelete);
    gridDocuments->setContextMenuPolicy(Qt::ActionsContextMenu);
    btnDelete = new QPushButton(QStringLiteral("Удалить проектный документ"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    // With auto-default off, Enter goes to the default button, btnApply, and so to accept, rather
    // than deleting a document.
    btnDelete->setAutoDefault(false);
    btnDelete->setToolTip(QStringLiteral("Удалить сведения о выбранном проектном документе (Del)"));
    auto* deleteRow = new QHBoxLayout;
    deleteRow->addStretch(1);
    deleteRow->addWidget(btnDelete);
    listBox->addWidget(lList);
    listBox->addWidget(gridDocuments, 1);
    listBox->addLayout(deleteRow);
    layout->addLayout(listBox, 1);

    layout->addWidget(rbEdit);
    auto* fields = new QFormLayout;
    fields->setContentsMargins(24, 0, 0, 0);
    eName = new QLineEdit(this);
    eName->setObjectName(QStringLiteral("eName"));
    eName->setMaxLength(kTextWidth);
    eDate = new QLineEdit(this);
    eDate->setObjectName(QStringLiteral("eDate"));
    eDate->setPlaceholderText(QStringLiteral("дд.мм.гггг"));
    btnCalendar = new QToolButton(this);
    btnCalendar->setObjectName(QStringLiteral("btnCalendar"));
    btnCalendar->setText(QStringLiteral("..."));
    // InstantPopup opens the menu, which holds only the calendar, as soon as the button is
    // clicked.
    btnCalendar->setPopupMode(QToolButton::InstantPopup);
    auto* calendarMenu = new QMenu(btnCalendar);
    auto* calendar = new QCalendarWidget(calendarMenu);
    calendar->setGridVisible(true);
    auto* calendarAction = new QWidgetAction(calendarMenu);
    calendarAction->setDefaultWidget(calendar);
    calendarMenu->addAction(calendarAction);
    btnCalendar->setMenu(calendarMenu);
    cbOrgan = new QComboBox(this);
    cbOrgan->setObjectName(QStringLiteral("cbOrgan"));
    cbOrgan->setEditable(true);
    // A typed body stays in the line and is not added to the list. Index -1 starts the combo
    // empty.
    cbOrgan->setInsertPolicy(QComboBox::NoInsert);
    cbOrgan->addItems({QStringLiteral("ТО ЦКР(ТКР)"), QStringLiteral("ЦКР")});
    cbOrgan->setCurrentIndex(-1);
    cbOrgan->lineEdit()->setMaxLength(kTextWidth);
    eProtocol = new QLineEdit(this);
    eProtocol->setObjectName(QStringLiteral("eProtocol"));
    eProtocol->setMaxLength(kTextWidth);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(eDate);
    dateRow->addWidget(btnCalendar);
    dateRow->addStretch(1);
    lName = FieldLabel(QStringLiteral("Наименование документа"), eName, this);
    lDate = FieldLabel(QStringLiteral("Дата утверждения"), eDate, this);
    lOrgan = FieldLabel(QStringLiteral("Орган, утвердивший документ"), cbOrgan, this);
    lProtocol = FieldLabel(QStringLiteral("№ протокола"), eProtocol, this);
    fields->addRow(lName, eName);
    fields->addRow(lDate, dateRow);
    fields->addRow(lOrgan, cbOrgan);
    fields->addRow(lProtocol, eProtocol);
    layout->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnApply = new QPushButton(QStringLiteral("Применить"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnApply->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    resize(720, 560);

    // idToggled fires for the button being unchecked as well as for the one being checked. Acting
    // only on the checked one runs UpdateState once per switch.
    connect(choices, &QButtonGroup::idToggled, this, Guarded([this](int, bool checked) {
                if (checked)
                    UpdateState();
            }));
    // Each keystroke re-evaluates whether "Применить" may be enabled under the edit choice.
    for (QLineEdit* edit : {eName, eDate, eProtocol})
        connect(edit, &QLineEdit::textChanged, this, Guarded(this, &TEditDocForm::UpdateState));
    connect(cbOrgan, &QComboBox::editTextChanged, this, Guarded(this, &TEditDocForm::UpdateState));
    // Before the calendar opens, it selects the date already typed. Empty or unparsable text
    // leaves its previous selection.
    connect(calendarMenu, &QMenu::aboutToShow, this, Guarded([this, calendar] {
                const QDate date = RunFormats::ParseDate(TrimBlanks(eDate->text()));
                calendar->setSelectedDate(date.isValid() ? date : calendar->selectedDate());
            }));
    // The chosen day is written in the RunFormats format and the menu closes. The resulting
    // textChanged then reruns UpdateState.
    connect(calendar, &QCalendarWidget::clicked, this, Guarded([this, calendarMenu](QDate date) {
                eDate->setText(RunFormats::FormatDate(date));
                calendarMenu->hide();
            }));
    connect(aDelete, &QAction::triggered, this, Guarded(this, &TEditDocForm::DeleteDocument));
    connect(btnDelete, &QPushButton::clicked, this, Guarded(this, &TEditDocForm::DeleteDocument));
    connect(btnApply, &QPushButton::clicked, this, Guarded([this] { accept(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ContextHelp::AssignContextHelp(this);
    // Sets the initial state for the licence choice: the list and the fields start disabled.
    UpdateState();
}

TEditDocForm::~TEditDocForm() = default;

bool TEditDocForm::Execute(QWidget* parent, const QVariant& worksRowId, const QVariant& licenceId,
                           const std::function<void()>& refreshWorks)
{
    // Parenting to the top-level window places the dialog over the whole window. The form lives on
    // the stack, so it is destroyed when Execute returns.
    TEditDocForm form(parent ? parent->window() : nullptr);
    form.RefreshWorks = refreshWorks;
    // When Open fails, exec never runs and the caller gets false, as for Cancel.
    if (!form.Open(worksRowId, licenceId))
        return false;
    return form.exec() == QDialog::Accepted;
}

bool TEditDocForm::Open(const QVariant& worksRowId, const QVariant& licenceId)
{
    ProjectDocuments::WorksRow row;
    // A null id is rejected before any read.
    if (worksRowId.isNull() || !ProjectDocuments::ReadWorksRow(worksRowId, &row))
        return false;
    m_worksRowId = row.id;
    m_licenceId = licenceId;
    m_depositId = row.depositId;
    m_rowDocumentId = row.documentId;
    lIndicator->setText(row.title);

    ProjectDocuments::Document own;
    const bool hasOwn = ProjectDocuments::ReadDocument(row.documentId, &own);
    // m_editedId names the document the fields will change. A null value makes the fields describe
    // a new document.
    m_editedId = hasOwn ? own.id : QVariant();
    // A longer text from an older or foreign file is shown whole, so that OK keeps it.
    eName->setMaxLength(std::max<int>(kTextWidth, static_cast<int>(own.name.size())));
    cbOrgan->lineEdit()->setMaxLength(std::max<int>(kTextWidth, static_cast<int>(own.organ.size())));
    eProtocol->setMaxLength(std::max<int>(kTextWidth, static_cast<int>(own.protocolNumber.size())));
    eName->setText(hasOwn ? own.name : QString());
    eDate->setText(hasOwn ? ProjectDocuments::ShownDate(own.date) : QString());
    cbOrgan->setEditText(hasOwn ? own.organ : QString());
    eProtocol->setText(hasOwn ? own.protocolNumber : QString());
    // The row's own document becomes the current row in the list. Without one, the first document
    // does.
    ReloadList(hasOwn ? own.id : QVariant());
    // A row linked to a document opens on the list choice; an unlinked row opens on the licence
    // choice.
    SetChoice(hasOwn ? chDocument : chLicence);
    return true;
}

void TEditDocForm::ReloadList(const QVariant& current)
{
    Documents->SetDocuments(ProjectDocuments::DocumentsForRow(m_worksRowId, m_licenceId));
    // std::max turns a negative row into 0, so the first document becomes current. With an empty
    // list, no index is set.
    const int row = std::max(0, Documents->RowOf(current));
    if (Documents->rowCount() > 0)
        gridDocuments->setCurrentIndex(Documents->index(row, 0));
}

// The licence choice is also the answer when neither of the other buttons is checked.
TEditDocForm::Choice TEditDocForm::CurrentChoice() const
{
    if (rbDocument->isChecked())
        return chDocument;
    if (rbEdit->isChecked())
        return chEdit;
    return chLicence;
}

void TEditDocForm::SetChoice(Choice choice)
{
    (choice == chDocument ? rbDocument : choice == chEdit ? rbEdit : rbLicence)->setChecked(true);
    UpdateState();
}

bool TEditDocForm::FieldsFilled() const
{
    // The texts are tested untrimmed. A field of blanks passes here and is caught by ReadFields
    // after trimming.
    return !eName->text().isEmpty() && !eDate->text().isEmpty() && !cbOrgan->currentText().isEmpty() &&
           !eProtocol->text().isEmpty();
}

void TEditDocForm::UpdateState()
{
    const Choice choice = CurrentChoice();
    for (QWidget* widget : std::initializer_list<QWidget*>{lList, gridDocuments, btnDelete})
        widget->setEnabled(choice == chDocument);
    aDelete->setEnabled(choice == chDocument);
    for (QWidget* widget : std::initializer_list<QWidget*>{lName, eName, lDate, eDate, btnCalendar, lOrgan,
                                                           cbOrgan, lProtocol, eProtocol})
        widget->setEnabled(choice == chEdit);
    // The licence and list choices can always be applied; the edit choice only when all four
    // fields are non-empty.
    btnApply->setEnabled(choice != chEdit || FieldsFilled());
}

QVariant TEditDocForm::CurrentDocumentId() const
{
    const QModelIndex current = gridDocuments->currentIndex();
    // No current index, as with an empty list, yields a null id.
    return current.isValid() ? Documents->At(current.row()).id : QVariant();
}

bool TEditDocForm::ReadFields(ProjectDocuments::Document* document)
{
    // Carries the edited document's id; it is null when the fields add a new document.
    document->id = m_editedId;
    document->name = TrimBlanks(eName->text());
    const QString date = TrimBlanks(eDate->text());
    document->organ = TrimBlanks(cbOrgan->currentText());
    document->protocolNumber = TrimBlanks(eProtocol->text());
    QWidget* empty = nullptr;
    // The first empty field, in the order name, date, organ, protocol, gets the focus and the
    // message.
    if (document->name.isEmpty())
        empty = eName;
    else if (date.isEmpty())
        empty = eDate;
    else if (document->organ.isEmpty())
        empty = cbOrgan;
    else if (document->protocolNumber.isEmpty())
        empty = eProtocol;
    if (empty) {
        ShowMsg(QStringLiteral("Не все поля заполнены!"), QString(), mkWarning, mbOK);
        empty->setFocus();
        return false;
    }
    // The date must parse and its year must lie between 1950 and 2999 inclusive. A parsed year of
    // 1949 gets the range message; 1950 passes.
    const QDate parsed = RunFormats::ParseDate(date);
    QString problem;
    if (!parsed.isValid())
        problem = QStringLiteral("Введена неверная дата! Пожалуйста, исправьте!");
    else if (parsed.year() < 1950 || parsed.year() > 2999)
        problem = QStringLiteral("Дата не должна выходить за пределы 1950-2999 годов!");
    if (!problem.isEmpty()) {
        ShowMsg(problem, QString(), mkWarning, mbOK);
        eDate->setFocus();
        eDate->selectAll();
        return false;
    }
    document->date = parsed;
    return true;
}

// A true result lets the dialog close; false keeps it open after a message has been shown.
bool TEditDocForm::Apply()
{
    QVariant target;
    switch (CurrentChoice()) {
    // The target stays null, so a row that points to a document is unlinked below.
    case chLicence:
        break;
    case chDocument:
        // With nothing chosen in the list the row keeps what it points to.
        target = CurrentDocumentId();
        if (target.isNull())
            return true;
        break;
    case chEdit: {
        ProjectDocuments::Document document;
        if (!ReadFields(&document))
            return false;
        try {
            // The edit choice stores the document and links it in one call. A failure keeps the
            // dialog open.
            ProjectDocuments::StoreAndLink(document, m_worksRowId, m_depositId);
        } catch (const Exception& e) {
            ShowError(QStringLiteral("Не удалось сохранить сведения о проектном документе!"), e.message());
            return false;
        }
        if (RefreshWorks)
            RefreshWorks();
        return true;
    }
    }
    // An unchanged link writes nothing and skips RefreshWorks. Example: the licence choice on a
    // row with no document compares null with null and returns true at once. The explicit null
    // test does not depend on how QVariant compares two null values.
    if (target == m_rowDocumentId || (target.isNull() && m_rowDocumentId.isNull()))
        return true;
    try {
        ProjectDocuments::Link(m_worksRowId, target);
    } catch (const Exception& e) {
        ShowError(QStringLiteral("Не удалось сохранить сведения о проектном документе!"), e.message());
        return false;
    }
    // Remembering the new link keeps later comparisons correct.
    m_rowDocumentId = target;
    if (RefreshWorks)
        RefreshWorks();
    return true;
}

void TEditDocForm::accept()
{
    if (CurrentChoice() == chEdit && !FieldsFilled())
        return; // "Применить" is disabled; Enter in a field does not pass it by
    // Enter reaches here from Qt's own key handling: a failure is shown and the dialog stays.
    if (RunGuarded([this] { return Apply(); }, false))
        QDialog::accept();
}

void TEditDocForm::DeleteDocument()
{
    // Also guards the shortcut and the button, since the action can fire only when the list choice
    // is enabled.
    if (CurrentChoice() != chDocument || Documents->rowCount() == 0)
        return;
    const QVariant id = CurrentDocumentId();
    if (id.isNull())
        return;
    if (ShowMsg(QStringLiteral("Вы действительно хотите удалить сведения о выбранном проектном документе?"),
                QStringLiteral("Удаление сведений о проектном документе"), mkConfirmation, mbYesNo,
                1) != mrYes)
        return;
    try {
        // When OtherReferences reports any other works row using the document, a second question
        // must also be answered yes.
        if (ProjectDocuments::OtherReferences(id, m_worksRowId) > 0 &&
            ShowMsg(QStringLiteral("Существуют ссылки на данный проектный документ! Продолжение приведёт к "
                                   "удалению этих ссылок. Вы действительно хотите продолжить удаление?"),
                    QStringLiteral("Существуют ссылки на данный проектный документ"), mkWarning, mbYesNo,
                    2) != mrYes)
            return;
        ProjectDocuments::Delete(id);
    } catch (const Exception& e) {
        // The message is shown and the list stays as it was.
        ShowError(QStringLiteral("Не удалось удалить сведения о проектном документе!"), e.message());
        return;
    }
    // The works row's own link went with the document; the fields then add a new one.
    if (m_rowDocumentId == id)
        m_rowDocumentId = QVariant();
    // Once its document is gone, the fields no longer refer to it, and applying them adds a new
    // document.
    if (m_editedId == id)
        m_editedId = QVariant();
    // After a deletion the first remaining document becomes current.
    ReloadList(QVariant());
    if (RefreshWorks)
        RefreshWorks();
}
