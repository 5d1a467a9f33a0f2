/*
 * Builds a scrolling page of grouped, captioned editors for one row of the Companys table and
 * keeps that row's values in m_values, keyed by column name. Each editor is registered in
 * m_editors together with its field, its kind, an optional pattern and a correction kind.
 * ShowField pushes stored values out to every editor of a field while m_quiet is raised. User
 * input comes back through TextEdited, EntryChosen and the focus-out path into Leave, and each of
 * these ends in SetValue. BeginEdit opens an edit session and Post writes the whole row with one
 * UPDATE. OpenCompany first commits the open row and only then loads the next one, while the
 * address drop-downs hand their changes and their popups to TAddressLookup.
 */
#include "EditCompanyFrame.h"

#include "CompanyEntryLists.h"
#include "ContextHelp.h"
#include "data/CompanyCorrection.h"
#include "data/DM.h"
#include "data/FileNames.h"
#include "data/SqlLiterals.h"
#include "DropDownBox.h"
#include "EditorStyles.h"
#include "EntryFilter.h"
#include "foundation/Clock.h"
#include "foundation/Errors.h"
#include "foundation/Guarded.h"
#include "foundation/Messages.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Name of the year column, which gets special handling: TextEdited stores it as an integer, Leave
// runs CheckYear for it, and CheckYear writes it.
const QString kYearInfo = QStringLiteral("YearInfo");
// Two editors share this column, a digits-only line and a lookup list. ShowField therefore updates
// both of them whenever the value changes.
const QString kOwnershipCode = QStringLiteral("kodOKFS");

// Ё and ё lie outside А-я; a double surname joins two parts with a hyphen.
const QString kNamePattern = QStringLiteral("[А-ЯЁа-яё]{2,}(-[А-ЯЁа-яё]{2,})?");
// Warning shown by CheckPattern when a masked editor is left holding text that does not match its
// pattern.
const QString kWrongValue = QStringLiteral("Введено неверное значение!");
const QString kWrongEmail = QStringLiteral("Вы ввели неверный e-mail! Пожалуйста, проверьте!");
// Set of allowed keys for the year, OKOPF and OKFS editors; the OKVED drop-down adds a dot to it.
const QString kDigits = QStringLiteral("0123456789");

// Widths of the short editors, in pixels.
constexpr int kYearWidth = 56;
constexpr int kCodeWidth = 110;
constexpr int kPhoneWidth = 160;
// Place treats a width of 0 as "no fixed width": the editor fills the stretching second column.
constexpr int kTextWidth = 0; // as wide as the column

// Order in which ValidateCompany looks for an empty required field.
const QStringList& RequiredFields()
{
    // Every name here must belong to a non-lookup editor built in CreatePage, because
    // ValidateCompany dereferences the result of BoundOfField without a check. The first name
    // whose editor shows no text is the one that receives focus.
    static const QStringList fields = {
        QStringLiteral("Name"),
        QStringLiteral("LegalForm"),
        QStringLiteral("HoldingTitle"),
        kYearInfo,
        QStringLiteral("ContactPersCityCode"),
        QStringLiteral("ContactPersPhone"),
        QStringLiteral("ContactPersJob"),
        QStringLiteral("ContactPersSurname"),
        QStringLiteral("ContactPersName"),
        QStringLiteral("ContactPersMiddle"),
        QStringLiteral("PostalIndex"),
        QStringLiteral("PostalStreet"),
        QStringLiteral("PostalHouse"),
        QStringLiteral("PostalCity"),
        QStringLiteral("kodOKPO"),
        QStringLiteral("DirectorSurname"),
        QStringLiteral("DirectorName"),
        QStringLiteral("DirectorMiddle"),
    };
    return fields;
}

// Sorts case-insensitively by code point after case folding, not by locale, so "бета" comes after
// "Альфа". The sort is stable, so entries that differ only in case keep their given order.
QStringList SortedAsText(QStringList entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return entries;
}

QString ValueText(const QVariant& value)
{
    // A database NULL and a column absent from m_values both read back as empty text.
    return value.isNull() ? QString() : value.toString();
}

} // namespace

TEditCompanyFrame::TEditCompanyFrame(QWidget* parent) : QWidget(parent)
{
    // The page must exist before the address lookup is created, because the lookup is handed the
    // three address drop-downs.
    CreatePage();
    m_address = std::make_unique<TAddressLookup>(static_cast<ICompanyRecord&>(*this), dbcbPostalArea,
                                                 dbcbPostalDistrict, dbcbPostalCity);
    // Runs after m_address exists, because the popup handlers connected here call into it.
    ConnectEditors();
    // The connection is kept so that the destructor can cut it before the widgets are torn down.
    m_focusConnection =
        connect(qApp, &QApplication::focusChanged, this, Guarded(this, &TEditCompanyFrame::FocusChanged));
    // While m_open is still false, this leaves every editor disabled until OpenCompany finds a
    // row.
    ShowAll();
    ContextHelp::AssignContextHelp(this);
}

TEditCompanyFrame::~TEditCompanyFrame()
{
    m_closing = true; // the editors losing their focus now are not being left by the user
    // Cut before Post so that focus moving away during teardown cannot start another commit.
    disconnect(m_focusConnection);
    // Writes only when a row is open and an edit session is pending; DM may already be gone when
    // the application shuts down.
    if (DM && m_open && m_editing) {
        // Nothing may escape a destructor: a failed last write is reported here.
        try {
            Post();
        } catch (const std::exception& e) {
            ShowError(ExceptionMessage(e));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Building the page

void TEditCompanyFrame::CreatePage()
{
    ContextHelp::SetHelpContext(this, 299);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    sbMain = new QScrollArea(this);
    sbMain->setObjectName(QStringLiteral("sbMain"));
    // The page follows the viewport's width, and with the horizontal bar switched off, only
    // vertical scrolling remains.
    sbMain->setWidgetResizable(true);
    sbMain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbMain->setFrameShape(QFrame::NoFrame);
    outer->addWidget(sbMain);
    auto* pageWidget = new QWidget(sbMain);
    ContextHelp::SetHelpContext(pageWidget, 299);
    auto* page = new QVBoxLayout(pageWidget);
    page->setSpacing(8);

    // AddGroup points this at each new group's grid in turn, so every following editor lands in
    // the group created last.
    QGridLayout* grid = nullptr;
    // Общие сведения
    AddGroup(page, QStringLiteral("Общие сведения"), 309, &grid);
    dbteYearInfo = MakeLine(QStringLiteral("dbteYearInfo"), kYearInfo, TKind::Text,
                            QStringLiteral("Год предоставления сведений"), 319, 4);
    // When editor and edit are the same widget, SetKeys installs a single filter: digits only,
    // with at most 4 characters from MakeLine.
    SetKeys(dbteYearInfo, dbteYearInfo, kDigits, QString());
    {
        auto* sentence = new QHBoxLayout;
        sentence->setSpacing(6);
        sentence->addWidget(
            new QLabel(QStringLiteral("Сведения о выполнении условий пользования недрами за")));
        dbteYearInfo->setFixedWidth(kYearWidth);
        sentence->addWidget(dbteYearInfo);
        sentence->addWidget(new QLabel(QStringLiteral("год.")));
        sentence->addStretch(1);
        // The year sentence spans both columns and uses labels not named "caption", so it plays no
        // part in the caption-column width.
        grid->addLayout(sentence, 0, 0, 1, 2);
    }
    dbteName =
        MakeLine(QStringLiteral("dbteName"), QStringLiteral("Name"), TKind::Text,
                 QStringLiteral("Наименование отчитывающейся организации (только название, без кавычек и "
                                "правовой формы)"),
                 329, 100);
    SetKeys(dbteName, dbteName, QString(), QStringLiteral("\"'"));
    // Bound finds the entry that MakeLine has just appended, so a correction can only be set after
    // its editor has been made.
    Bound(dbteName)->correction = ckName;
    AddCaption(grid, 1, QStringLiteral("Наименование организации"), false);
    Place(grid, 1, dbteName, kTextWidth);
    dbcbLegalForm = MakeDropDown(QStringLiteral("dbcbLegalForm"), QStringLiteral("LegalForm"),
                                 QStringLiteral("Правовая форма организации (список)"), 349, 50,
                                 CompanyEntryLists::LegalForms(), false);
    AddCaption(grid, 2, QStringLiteral("Правовая форма"), false);
    Place(grid, 2, dbcbLegalForm, 2 * kPhoneWidth);
    dbteHoldingTitle = MakeLine(
        QStringLiteral("dbteHoldingTitle"), QStringLiteral("HoldingTitle"), TKind::Text,
        QStringLiteral("Наименование вертикально-интегрированной нефтяной компании (холдинга)"), 329, 100);
    SetKeys(dbteHoldingTitle, dbteHoldingTitle, QString(), QStringLiteral("\"'"));
    AddCaption(grid, 3, QStringLiteral("ВИНК"), false);
    Place(grid, 3, dbteHoldingTitle, kTextWidth);

    // Руководитель
    AddGroup(page, QStringLiteral("Руководитель"), 310, &grid);
    // One row of the table that addPeople turns into a captioned, masked name editor.
    struct Person
    {
        QLineEdit** editor;
        const char* name;
        const char* field;
        const char* caption;
        const char* hint;
        int help;
    };
    // Starts at row 0 of the current grid and returns the next free row. Each person gets a
    // 255-character Masked editor checked against kNamePattern, with a beep.
    const auto addPeople = [&](const QList<Person>& people) {
        int row = 0;
        for (const Person& p : people) {
            *p.editor = MakeLine(QString::fromUtf8(p.name), QString::fromUtf8(p.field), TKind::Masked,
                                 QString::fromUtf8(p.hint), p.help, 255);
            SetPattern(*p.editor, kNamePattern, true, kWrongValue);
            AddCaption(grid, row, QString::fromUtf8(p.caption), false);
            Place(grid, row, *p.editor, 2 * kPhoneWidth);
            ++row;
        }
        return row;
    };
    // After the three director rows, row is 3, so the job drop-down goes into row 3.
    int row = addPeople({
        {&dbmeDirectorSurname, "dbmeDirectorSurname", "DirectorSurname", "Фамилия", "Фамилия руководителя",
         339},
        {&dbmeDirectorName, "dbmeDirectorName", "DirectorName", "Имя", "Имя руководителя", 340},
        {&dbmeDirectorMiddle, "dbmeDirectorMiddle", "DirectorMiddle", "Отчество", "Отчество руководителя",
         341},
    });
    dbcbDirectorJob = MakeDropDown(QStringLiteral("dbcbDirectorJob"), QStringLiteral("DirectorJob"),
                                   QStringLiteral("Должность руководителя организации"), 359, 255,
                                   CompanyEntryLists::DirectorJobs(), true);
    EditorStyles::MarkOptionalCaption(AddCaption(grid, row, QStringLiteral("Должность"), true));
    EditorStyles::MarkOptionalEditor(dbcbDirectorJob);
    Place(grid, row, dbcbDirectorJob, kTextWidth);

    // Ответственное лицо
    AddGroup(page, QStringLiteral("Ответственное лицо"), 419, &grid);
    row = addPeople({
        {&dbmeContactPersSurname, "dbmeContactPersSurname", "ContactPersSurname", "Фамилия",
         "Фамилия лица, ответственного за составление формы", 369},
        {&dbmeContactPersName, "dbmeContactPersName", "ContactPersName", "Имя",
         "Имя лица, ответственного за составление формы", 370},
        {&dbmeContactPersMiddle, "dbmeContactPersMiddle", "ContactPersMiddle", "Отчество",
         "Отчество лица, ответственного за составление формы", 371},
    });
    dbcbContactPersJob = MakeDropDown(QStringLiteral("dbcbContactPersJob"), QStringLiteral("ContactPersJob"),
                                      QStringLiteral("Должность лица, ответственного за составление формы"),
                                      379, 255, CompanyEntryLists::ContactJobs(), true);
    // Unlike the director's job, this job is in RequiredFields, so its caption is not marked
    // optional.
    Bound(dbcbContactPersJob)->correction = ckContactJob;
    AddCaption(grid, row, QStringLiteral("Должность"), false);
    // Post-increment places the editor in the current row, then moves on to the next one.
    Place(grid, row++, dbcbContactPersJob, kTextWidth);
    dbmeContactPersCityCode =
        MakeLine(QStringLiteral("dbmeContactPersCityCode"), QStringLiteral("ContactPersCityCode"),
                 TKind::Masked, QStringLiteral("Телефонный код города"), 389, 7);
    // The pattern allows 0 to 7 digits, so an empty code passes CheckPattern. Whether the field is
    // filled is checked only by ValidateCompany.
    SetPattern(dbmeContactPersCityCode, QStringLiteral("(\\d){0,7}"), true, kWrongValue);
    AddCaption(grid, row, QStringLiteral("Код"), false);
    Place(grid, row++, dbmeContactPersCityCode, kCodeWidth);
    dbmeContactPersPhone =
        MakeLine(QStringLiteral("dbmeContactPersPhone"), QStringLiteral("ContactPersPhone"), TKind::Masked,
                 QStringLiteral("Телефон организации"), 399, 15);
    SetPattern(dbmeContactPersPhone, QStringLiteral("(\\d){0,15}"), true, kWrongValue);
    AddCaption(grid, row, QStringLiteral("Телефон"), false);
    Place(grid, row++, dbmeContactPersPhone, kPhoneWidth);
    dbmeContactPersFax = MakeLine(QStringLiteral("dbmeContactPersFax"), QStringLiteral("ContactPersFax"),
                                  TKind::Masked, QStringLiteral("Факс организации"), 409, 15);
    SetPattern(dbmeContactPersFax, QStringLiteral("(\\d){0,15}"), true, kWrongValue);
    EditorStyles::MarkOptionalCaption(AddCaption(grid, row, QStringLiteral("Факс"), true));
    EditorStyles::MarkOptionalEditor(dbmeContactPersFax);
    Place(grid, row++, dbmeContactPersFax, kPhoneWidth);

    // Почтовый адрес
    AddGroup(page, QStringLiteral("Почтовый адрес"), 429, &grid);
    row = 0;
    // The three address drop-downs start with no entries; their lists are filled on PopupRequested
    // by TAddressLookup.
    dbcbPostalArea =
        MakeDropDown(QStringLiteral("dbcbPostalArea"), QStringLiteral("PostalArea"),
                     QStringLiteral("Название области места расположения организации"), 439, 255, {}, true);
    Bound(dbcbPostalArea)->correction = ckArea;
    EditorStyles::MarkOptionalCaption(AddCaption(grid, row, QStringLiteral("Область"), true));
    EditorStyles::MarkOptionalEditor(dbcbPostalArea);
    Place(grid, row++, dbcbPostalArea, kTextWidth);
    dbcbPostalDistrict =
        MakeDropDown(QStringLiteral("dbcbPostalDistrict"), QStringLiteral("PostalDistrict"),
                     QStringLiteral("Название района места расположения организации"), 449, 255, {}, true);
    Bound(dbcbPostalDistrict)->correction = ckDistrict;
    EditorStyles::MarkOptionalCaption(AddCaption(grid, row, QStringLiteral("Район"), true));
    EditorStyles::MarkOptionalEditor(dbcbPostalDistrict);
    Place(grid, row++, dbcbPostalDistrict, kTextWidth);
    dbcbPostalCity =
        MakeDropDown(QStringLiteral("dbcbPostalCity"), QStringLiteral("PostalCity"),
                     QStringLiteral("Название города (населенного пункта) места расположения организации"),
                     469, 255, {}, true);
    Bound(dbcbPostalCity)->correction = ckCity;
    AddCaption(grid, row, QStringLiteral("Населенный пункт"), false);
    Place(grid, row++, dbcbPostalCity, kTextWidth);
    dbmePostalIndex =
        MakeLine(QStringLiteral("dbmePostalIndex"), QStringLiteral("PostalIndex"), TKind::Masked,
                 QStringLiteral("Индекс почтового адреса отчитывающейся организации"), 459, 6);
    SetPattern(dbmePostalIndex, QStringLiteral("(\\d){0,6}"), true, kWrongValue);
    AddCaption(grid, row, QStringLiteral("Индекс"), false);
    Place(grid, row++, dbmePostalIndex, kCodeWidth);
    dbtePostalStreet =
        MakeLine(QStringLiteral("dbtePostalStreet"), QStringLiteral("PostalStreet"), TKind::Text,
                 QStringLiteral("Название улицы места расположения организации"), 479, 50);
    Bound(dbtePostalStreet)->correction = ckStreet;
    AddCaption(grid, row, QStringLiteral("Улица"), false);
    Place(grid, row++, dbtePostalStreet, kTextWidth);
    dbtePostalHouse =
        MakeLine(QStringLiteral("dbtePostalHouse"), QStringLiteral("PostalHouse"), TKind::Text,
                 QStringLiteral("Номер дома (строения) места расположения организации"), 489, 50);
    AddCaption(grid, row, QStringLiteral("Номер дома (строения)"), false);
    Place(grid, row++, dbtePostalHouse, kPhoneWidth);
    dbtePostalOffice = MakeLine(QStringLiteral("dbtePostalOffice"), QStringLiteral("PostalOffice"),
                                TKind::Text, QStringLiteral("Офис компании"), 499, 50);
    EditorStyles::MarkOptionalCaption(AddCaption(grid, row, QStringLiteral("Офис"), true));
    EditorStyles::MarkOptionalEditor(dbtePostalOffice);
    Place(grid, row++, dbtePostalOffice, kPhoneWidth);
    dbmeContactPersEmail =
        MakeLine(QStringLiteral("dbmeContactPersEmail"), QStringLiteral("ContactPersEmail"), TKind::Masked,
                 QStringLiteral("Адрес электронной почты отчитывающейся организации"), 509, 50);
    SetPattern(dbmeContactPersEmail, QStringLiteral("[\\w\\-_\\.]+@([\\w\\-\\_]{1,}\\.){1,}\\w{2,}"), true,
               kWrongEmail);
    EditorStyles::MarkOptionalCaption(
        AddCaption(grid, row, QStringLiteral("Электронный адрес e-mail"), true));
    EditorStyles::MarkOptionalEditor(dbmeContactPersEmail);
    Place(grid, row++, dbmeContactPersEmail, 2 * kPhoneWidth);

    // Коды ОКТЭН
    AddGroup(page, QStringLiteral("Коды ОКТЭН"), 519, &grid);
    row = 0;
    dbmekodOKPO = MakeLine(QStringLiteral("dbmekodOKPO"), QStringLiteral("kodOKPO"), TKind::Masked,
                           QStringLiteral("Код отчитывающейся организации по ОКПО"), 529, 8);
    SetPattern(dbmekodOKPO, QStringLiteral("[\\d\\.]{0,8}"), true, kWrongValue);
    AddCaption(grid, row, QStringLiteral("Код отчитывающейся организации"), false);
    Place(grid, row++, dbmekodOKPO, kCodeWidth);
    dbcbkodOKBAD = MakeDropDown(QStringLiteral("dbcbkodOKBAD"), QStringLiteral("kodOKBAD"),
                                QStringLiteral("Код вида деятельности по ОКВЭД"), 539, 8,
                                CompanyEntryLists::ActivityCodes(), true);
    // Filters both the box and its line edit, letting digits and dots through.
    SetKeys(dbcbkodOKBAD, dbcbkodOKBAD->lineEdit(), kDigits + QLatin1Char('.'), QString());
    AddCaption(grid, row, QStringLiteral("Код вида деятельности"), false);
    Place(grid, row++, dbcbkodOKBAD, kCodeWidth);
    dbmekodOKONH = MakeLine(QStringLiteral("dbmekodOKONH"), QStringLiteral("kodOKONH"), TKind::Masked,
                            QStringLiteral("Код отрасли по ОКОНХ"), 549, 7);
    SetPattern(dbmekodOKONH, QStringLiteral("[\\d\\.]{0,7}"), true, kWrongValue);
    EditorStyles::MarkOptionalCaption(AddCaption(grid, row, QStringLiteral("Код отрасли"), true));
    EditorStyles::MarkOptionalEditor(dbmekodOKONH);
    Place(grid, row++, dbmekodOKONH, kCodeWidth);
    dbmekodOKATO = MakeLine(QStringLiteral("dbmekodOKATO"), QStringLiteral("kodOKATO"), TKind::Masked,
                            QStringLiteral("Код территории по ОКАТО"), 579, 12);
    // This is the only masked editor that refuses a non-matching key without a beep.
    SetPattern(dbmekodOKATO, QStringLiteral("(\\d){0,12}"), false, kWrongValue);
    AddCaption(grid, row, QStringLiteral("Код территории"), false);
    Place(grid, row++, dbmekodOKATO, kPhoneWidth);
    dbmekodOKOGU = MakeLine(QStringLiteral("dbmekodOKOGU"), QStringLiteral("kodOKOGU"), TKind::Masked,
                            QStringLiteral("Код министерства, органа управления по ОКОГУ"), 559, 7);
    SetPattern(dbmekodOKOGU, QStringLiteral("[\\d\\.]{0,7}"), true, kWrongValue);
    EditorStyles::MarkOptionalEditor(dbmekodOKOGU);
    AddCaption(grid, row, QStringLiteral("Код министерства, органа управления"), false);
    Place(grid, row++, dbmekodOKOGU, kCodeWidth);
    dbtekodOKOPF = MakeLine(QStringLiteral("dbtekodOKOPF"), QStringLiteral("kodOKOPF"), TKind::Text,
                            QStringLiteral("Код организационно-правовой формы по ОКОПФ"), 589, 5);
    SetKeys(dbtekodOKOPF, dbtekodOKOPF, kDigits, QString());
    AddCaption(grid, row, QStringLiteral("Код организационно-правовой формы"), false);
    Place(grid, row++, dbtekodOKOPF, kCodeWidth);
    // Typing here stores the text at once through TextEdited. SetValue then also moves the lookup
    // list below to the entry whose ID matches.
    dbtekodOKFS = MakeLine(QStringLiteral("dbtekodOKFS"), kOwnershipCode, TKind::Text,
                           QStringLiteral("Код формы собственности по ОКФС"), 569, 2);
    SetKeys(dbtekodOKFS, dbtekodOKFS, kDigits, QString());
    AddCaption(grid, row, QStringLiteral("Код формы собственности"), false);
    Place(grid, row++, dbtekodOKFS, kCodeWidth);
    // A plain, non-editable combo box. Its entries come from LoadOwnershipForms, with each form's
    // ID as item data.
    dblcbkodOKFS = new QComboBox;
    dblcbkodOKFS->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    dblcbkodOKFS->setMinimumContentsLength(4);
    Describe(dblcbkodOKFS, QStringLiteral("dblcbkodOKFS"), QStringLiteral("Форма собственности (список)"),
             599);
    // Needed so that FilterEvent sees the Delete key, which clears the ownership code.
    dblcbkodOKFS->installEventFilter(this);
    {
        // No line edit is set. ShownText therefore reads currentText, ConnectEditors connects only
        // activated, and CommitCompany skips this entry unless it has focus.
        TBoundEditor bound;
        bound.field = kOwnershipCode;
        bound.kind = TKind::LookUp;
        bound.widget = dblcbkodOKFS;
        // As a LookUp, this entry is skipped by BoundOfField, so field lookups reach the digits
        // editor. Post still writes the shared column only once.
        m_editors.append(bound);
    }
    AddCaption(grid, row, QStringLiteral("Форма собственности"), false);
    Place(grid, row++, dblcbkodOKFS, kTextWidth);

    page->addStretch(1);
    sbMain->setWidget(pageWidget);

    // The wheel scrolls the page wherever the pointer is over it, also over drop-downs,
    // which would otherwise step through their entries.
    sbMain->viewport()->installEventFilter(this);
    // Runs after every widget exists. Widgets created later would not get the wheel and focus
    // filter.
    for (QWidget* child : pageWidget->findChildren<QWidget*>())
        child->installEventFilter(this);
    pageWidget->installEventFilter(this);

    // One caption column for all groups, so that the editors line up from group to group.
    int captionWidth = 0;
    // Finds the widest caption on the whole page; only labels named "caption" by AddCaption count.
    for (const QLabel* label : pageWidget->findChildren<QLabel*>(QStringLiteral("caption")))
        captionWidth = std::max(captionWidth, label->sizeHint().width());
    // Giving every group the same caption-column width keeps column 1 starting at the same x in
    // each group.
    for (QGridLayout* layout : pageWidget->findChildren<QGridLayout*>())
        layout->setColumnMinimumWidth(0, captionWidth);
}

QGroupBox* TEditCompanyFrame::AddGroup(QVBoxLayout* page, const QString& title, int help, QGridLayout** grid)
{
    // The help context is set on the group box, so the help for any group is found from there.
    auto* group = new QGroupBox(title);
    ContextHelp::SetHelpContext(group, help);
    *grid = new QGridLayout(group);
    (*grid)->setColumnStretch(1, 1);
    (*grid)->setHorizontalSpacing(12);
    page->addWidget(group);
    return group;
}

QLabel* TEditCompanyFrame::AddCaption(QGridLayout* grid, int row, const QString& caption, bool optional)
{
    auto* label = new QLabel(caption);
    // The name is what CreatePage searches for to size the caption column.
    label->setObjectName(QStringLiteral("caption"));
    // Read by EditorStyles when it marks a caption as optional.
    label->setProperty("optional", optional);
    grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

void TEditCompanyFrame::Place(QGridLayout* grid, int row, QWidget* editor, int width)
{
    // A fixed-width editor is left-aligned in its cell; otherwise it takes the full cell and
    // stretches with column 1.
    if (width > 0) {
        editor->setFixedWidth(width);
        grid->addWidget(editor, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
    } else {
        grid->addWidget(editor, row, 1);
    }
}

void TEditCompanyFrame::Describe(QWidget* editor, const QString& name, const QString& hint, int help)
{
    editor->setObjectName(name);
    editor->setToolTip(hint);
    editor->setStatusTip(hint);
    ContextHelp::SetHelpContext(editor, help);
}

QLineEdit* TEditCompanyFrame::MakeLine(const QString& name, const QString& field, TKind kind,
                                       const QString& hint, int help, int maxLength)
{
    auto* edit = new QLineEdit;
    Describe(edit, name, hint, help);
    edit->setMaxLength(maxLength);
    // The frame filters each line edit's events for wheel scrolling and for the focus-out handling
    // in FilterEvent.
    edit->installEventFilter(this);
    TBoundEditor bound;
    bound.field = field;
    bound.kind = kind;
    bound.widget = edit;
    bound.edit = edit;
    // Registration order decides Post's column order and which editor BoundOfField finds first.
    m_editors.append(bound);
    return edit;
}

TDropDownBox* TEditCompanyFrame::MakeDropDown(const QString& name, const QString& field, const QString& hint,
                                              int help, int maxLength, const QStringList& entries,
                                              bool sorted)
{
    auto* box = new TDropDownBox;
    // The box is editable, so free text is allowed, and NoInsert keeps typed text out of the entry
    // list.
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    // Free text fields: a typed text stays as typed, never completed from the list.
    box->setCompleter(nullptr);
    box->setMaxVisibleItems(20);
    // Long entries must not widen the page past the window.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(4);
    box->addItems(sorted ? SortedAsText(entries) : entries);
    // Nothing is selected until ShowField sets the text from the row.
    box->setCurrentIndex(-1);
    // The length limit sits on the line edit, because that is where the text is typed.
    box->lineEdit()->setMaxLength(maxLength);
    Describe(box, name, hint, help);
    box->installEventFilter(this);
    TBoundEditor bound;
    bound.field = field;
    bound.kind = TKind::DropDown;
    bound.widget = box;
    // Both widget and edit are set: FocusOut is matched against the box itself, while typed text
    // comes from its line edit.
    bound.edit = box->lineEdit();
    m_editors.append(bound);
    return box;
}

void TEditCompanyFrame::SetPattern(QLineEdit* editor, const QString& pattern, bool beep,
                                   const QString& message)
{
    // The editor must already be registered, because Bound returns null for an unknown widget.
    TBoundEditor* bound = Bound(editor);
    // The regex is kept for CheckPattern, which tests the whole text when the editor is left.
    bound->pattern = QRegularExpression(pattern);
    bound->patternMessage = message;
    // The filter is parented to the editor, so it is deleted together with it.
    auto* filter = new TEntryFilter(editor, editor);
    filter->SetPattern(bound->pattern, beep);
}

void TEditCompanyFrame::SetKeys(QWidget* editor, QLineEdit* edit, const QString& allowed,
                                const QString& refused)
{
    // A drop-down hands its keys to its line edit itself; keys may reach either.
    for (QObject* watched : {static_cast<QObject*>(editor), static_cast<QObject*>(edit)}) {
        // Every filter writes into edit, whichever of the two objects received the key.
        auto* filter = new TEntryFilter(watched, edit);
        filter->SetAllowedChars(allowed);
        filter->SetRefusedChars(refused);
        // With a plain line edit, the list holds the same object twice, so the loop stops after
        // one filter.
        if (editor == edit)
            break;
    }
}

void TEditCompanyFrame::ConnectEditors()
{
    for (int i = 0; i < m_editors.size(); ++i) {
        const TBoundEditor& bound = m_editors.at(i);
        if (bound.edit) {
            // Captures the index instead of a reference and looks the entry up at call time.
            // textEdited fires only on user typing, never on the setText calls in ShowField.
            connect(bound.edit, &QLineEdit::textEdited, this,
                    Guarded([this, i](const QString& text) { TextEdited(m_editors[i], text); }));
        }
        // activated fires only when the user picks an entry. For a LookUp entry it is the only
        // route by which input reaches the row.
        if (auto* box = qobject_cast<QComboBox*>(bound.widget)) {
            connect(box, qOverload<int>(&QComboBox::activated), this,
                    Guarded([this, i](int index) { EntryChosen(m_editors[i], index); }));
        }
    }
    // Address lists are filled just before they open, so they reflect the area, district or city
    // already chosen.
    connect(dbcbPostalArea, &TDropDownBox::PopupRequested, this,
            Guarded([this] { m_address->FillAreaList(); }));
    connect(dbcbPostalDistrict, &TDropDownBox::PopupRequested, this,
            Guarded([this] { m_address->FillDistrictList(); }));
    connect(dbcbPostalCity, &TDropDownBox::PopupRequested, this,
            Guarded([this] { m_address->FillCityList(); }));
}

// ---------------------------------------------------------------------------------------------
// The row

TEditCompanyFrame::TBoundEditor* TEditCompanyFrame::Bound(const QObject* widget)
{
    // A linear search by widget pointer. Any unregistered widget, such as a drop-down's inner line
    // edit, yields null.
    for (TBoundEditor& bound : m_editors)
        if (bound.widget == widget)
            return &bound;
    return nullptr;
}

const TEditCompanyFrame::TBoundEditor* TEditCompanyFrame::Bound(const QObject* widget) const
{
    for (const TBoundEditor& bound : m_editors)
        if (bound.widget == widget)
            return &bound;
    return nullptr;
}

// Returns the first non-lookup editor of the field, in registration order; for the ownership code,
// that is the digits line.
TEditCompanyFrame::TBoundEditor* TEditCompanyFrame::BoundOfField(const QString& field)
{
    for (TBoundEditor& bound : m_editors)
        if (bound.field == field && bound.kind != TKind::LookUp)
            return &bound;
    return nullptr;
}

QString TEditCompanyFrame::ShownText(const TBoundEditor& editor) const
{
    // Editable drop-downs and line edits report their typed text.
    if (editor.edit)
        return editor.edit->text();
    // Only a LookUp entry has no edit; its shown text is the selected form's title.
    return static_cast<const QComboBox*>(editor.widget)->currentText();
}

QString TEditCompanyFrame::FieldText(const QString& field) const
{
    return ValueText(m_values.value(field));
}

// Empty text is stored as NULL. The list and field notifications then let the address lookup react
// as it would to user input.
void TEditCompanyFrame::SetFieldText(const QString& field, const QString& text)
{
    BeginEdit();
    SetValue(field, text.isEmpty() ? QVariant() : QVariant(text));
    ListChanged(field);
    FieldChanged(field);
}

void TEditCompanyFrame::SetValue(const QString& field, const QVariant& value)
{
    // Replaces any earlier value and then redisplays every editor bound to the field.
    m_values.insert(field, value);
    ShowField(field);
}

void TEditCompanyFrame::ShowField(const QString& field)
{
    const QString text = FieldText(field);
    // A counter rather than a flag, so nested quiet sections end only at the outermost decrement.
    ++m_quiet;
    for (TBoundEditor& bound : m_editors) {
        if (bound.field != field)
            continue;
        if (bound.kind == TKind::LookUp) {
            auto* list = static_cast<QComboBox*>(bound.widget);
            bool isNumber = false;
            // The stored value "12" selects the entry with ID 12. A missing ID, or text that is
            // not a number such as an empty value, clears the selection.
            const int id = text.toInt(&isNumber);
            list->setCurrentIndex(isNumber ? list->findData(id) : -1);
        } else if (auto* box = qobject_cast<QComboBox*>(bound.widget)) {
            // The edit text is only replaced when it differs, so an unchanged box keeps its cursor
            // and any selection.
            if (box->currentText() != text)
                box->setEditText(text);
        } else if (bound.edit->text() != text) {
            bound.edit->setText(text);
            // Puts the cursor at the start, so the beginning of a long text stays visible.
            bound.edit->setCursorPosition(0);
        }
    }
    --m_quiet;
}

// A shared field is shown once for each of its editors; the result is the same each time.
void TEditCompanyFrame::ShowAll()
{
    for (const TBoundEditor& bound : m_editors) {
        ShowField(bound.field);
        // Editors are usable only while a row is open.
        bound.widget->setEnabled(m_open);
    }
}

// Of the single-line fields, only the postal index and the city code feed the address lookup.
void TEditCompanyFrame::FieldChanged(const QString& field)
{
    if (field == QLatin1String("PostalIndex"))
        m_address->IndexChanged();
    else if (field == QLatin1String("ContactPersCityCode"))
        m_address->CodeChanged();
}

// Called both while typing in an address drop-down and on choosing an entry, so the lookup sees
// every change to area, district or city.
void TEditCompanyFrame::ListChanged(const QString& field)
{
    if (field == QLatin1String("PostalArea"))
        m_address->AreaChanged();
    else if (field == QLatin1String("PostalDistrict"))
        m_address->DistrictChanged();
    else if (field == QLatin1String("PostalCity"))
        m_address->CityChanged();
}

void TEditCompanyFrame::BeginEdit()
{
    // The edit session starts once per row and ends only in Post, so DM->Modified is raised on the
    // first change only.
    if (!m_open || m_editing)
        return;
    m_editing = true;
    DM->Modified = true;
}

void TEditCompanyFrame::Post()
{
    if (!m_open || !m_editing)
        return;
    // The values are bound, not written as literals: literals are trimmed, and a field takes
    // its text as entered (the list entry "Генеральный Менеджер " keeps its blank).
    QStringList assignments;
    // Each column is assigned once, in the order of m_editors; the ownership code, which has two
    // editors, appears once.
    QStringList written;
    for (const TBoundEditor& bound : m_editors) {
        if (written.contains(bound.field))
            continue;
        written.append(bound.field);
        assignments.append(QLatin1Char('[') + bound.field + QStringLiteral("] = ?"));
    }
    QSqlQuery query(DM->DB.Database());
    // For example: UPDATE Companys SET [YearInfo] = ?, [Name] = ?, ... WHERE [ID] = ?. Columns
    // without an editor are left untouched.
    if (!query.prepare(QStringLiteral("UPDATE Companys SET ") + assignments.join(QStringLiteral(", ")) +
                       QStringLiteral(" WHERE [ID] = ?")))
        throw EDatabaseError(TConnection::ErrorText(query));
    // Values are bound in the same order as the assignments. A column missing from m_values binds
    // a null variant, which is written as NULL.
    for (const QString& field : written)
        query.addBindValue(m_values.value(field));
    query.addBindValue(m_companyId);
    // When this throws, m_editing stays true, so the next commit writes the row again.
    if (!query.exec())
        throw EDatabaseError(TConnection::ErrorText(query));
    DM->Modified = true; // also after a save that went on while an entry stopped this write
    m_editing = false;
}

void TEditCompanyFrame::LoadOwnershipForms()
{
    // Raised so that refilling the list cannot count as user input.
    ++m_quiet;
    dblcbkodOKFS->clear();
    QSqlQuery forms =
        DM->cnSystem.Select(QStringLiteral("SELECT * FROM sOwnershipForms ORDER BY [Position]"));
    // Each entry shows a title and carries its integer ID, which ShowField and EntryChosen use to
    // convert between entry and stored value.
    while (forms.next())
        dblcbkodOKFS->addItem(forms.value(QStringLiteral("Title")).toString(),
                              forms.value(QStringLiteral("ID")).toInt());
    // No form is selected until ShowField picks one from the row.
    dblcbkodOKFS->setCurrentIndex(-1);
    --m_quiet;
}

// Returns false only when the open row's edits cannot be handed over, for example on a pattern
// mismatch. The caller then stays on the current row.
bool TEditCompanyFrame::OpenCompany(int id)
{
    // Edits that cannot be written stay where they are, with the row they belong to.
    if (m_open && !CommitCompany())
        return false;
    // A new row is always shown from the top of the page.
    sbMain->horizontalScrollBar()->setValue(0);
    sbMain->verticalScrollBar()->setValue(0);
    // Everything is reset before loading, so a failed query leaves no row open and the old values
    // are gone.
    m_open = false;
    m_editing = false;
    m_values.clear();
    dblcbkodOKFS->clear();
    m_companyId = id;

    // The forms must be loaded before ShowAll, since ShowField finds the selected form by its item
    // data.
    LoadOwnershipForms();
    QSqlQuery query(DM->DB.Database());
    query.prepare(QStringLiteral("SELECT * FROM Companys WHERE ID = :ID"));
    query.bindValue(QStringLiteral(":ID"), id);
    if (!query.exec())
        throw EDatabaseError(TConnection::ErrorText(query));
    // Each column is copied under its own name, so an editor's field must match a column name
    // exactly.
    if (query.next()) {
        const QSqlRecord record = query.record();
        for (int i = 0; i < record.count(); ++i)
            m_values.insert(record.fieldName(i), query.value(i));
        // When no row has the ID, m_open stays false and the editors end up disabled, yet the call
        // still returns true.
        m_open = true;
    }
    ShowAll();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Typing, choosing, leaving

void TEditCompanyFrame::TextEdited(TBoundEditor& editor, const QString& text)
{
    // Ignores edits made while values are being shown or while no row is open.
    if (m_quiet || !m_open)
        return;
    // Any keystroke opens the edit session, even for kinds whose value is only stored later.
    BeginEdit();
    switch (editor.kind) {
    case TKind::Text:
        // Plain text editors hand every change to the field at once.
        if (editor.field == kYearInfo) {
            // For example, "2023" is stored as the integer 2023, while empty text becomes NULL and
            // skips the check.
            bool isNumber = true;
            const int year = text.toInt(&isNumber);
            if (!text.isEmpty() && (!isNumber || year < -32768 || year > 32767)) {
                ShowError(QStringLiteral("Введено неверное значение! Пожалуйста, исправьте!"));
                // Puts the stored year back into the editor after the bad text has been refused.
                ShowField(editor.field);
                return;
            }
            SetValue(editor.field, text.isEmpty() ? QVariant() : QVariant(year));
        } else {
            SetValue(editor.field, text.isEmpty() ? QVariant() : QVariant(text));
        }
        break;
    // A typed drop-down text is stored only when the box is left. Here, only the address lookup is
    // told about it.
    case TKind::DropDown:
        ListChanged(editor.field);
        break;
    // Masked text waits for Leave, where it is first checked against its pattern; a lookup changes
    // only through activated.
    case TKind::Masked:
    case TKind::LookUp:
        break;
    }
}

void TEditCompanyFrame::EntryChosen(TBoundEditor& editor, int index)
{
    if (m_quiet || !m_open)
        return;
    BeginEdit();
    auto* list = static_cast<QComboBox*>(editor.widget);
    if (editor.kind == TKind::LookUp) {
        // Choosing the form with ID 12 stores the text "12". ShowField then selects that entry
        // again and shows "12" in the digits line.
        const QVariant id = list->itemData(index);
        SetValue(editor.field, id.isNull() ? QVariant() : QVariant(QString::number(id.toInt())));
        return;
    }
    // A chosen entry is written to the field at once.
    SetValue(editor.field, index < 0 ? QVariant() : QVariant(list->itemText(index)));
    // A chosen entry is stored at once and both notifications follow, just as with SetFieldText.
    ListChanged(editor.field);
    FieldChanged(editor.field);
}

bool TEditCompanyFrame::CheckPattern(TBoundEditor& editor)
{
    // Only masked editors are checked, against the whole text; every other kind passes.
    if (editor.kind != TKind::Masked || TEntryFilter::MatchesWhole(editor.pattern, editor.edit->text()))
        return true;
    ShowMsg(editor.patternMessage, QString(), mkWarning, mbOK);
    // Focus goes back to the editor, so the user corrects the text before moving on.
    editor.widget->setFocus(Qt::OtherFocusReason);
    return false;
}

void TEditCompanyFrame::FinishEntry(TBoundEditor& editor)
{
    // Text editors have already stored each keystroke and lookups store on choice, so only these
    // two kinds have anything to hand over.
    if (editor.kind != TKind::Masked && editor.kind != TKind::DropDown)
        return;
    const QString text = ShownText(editor);
    // An unchanged text starts no edit session and sends no notification.
    if (text == FieldText(editor.field))
        return;
    BeginEdit();
    SetValue(editor.field, text.isEmpty() ? QVariant() : QVariant(text));
    FieldChanged(editor.field);
}

void TEditCompanyFrame::ProposeCorrection(TBoundEditor& editor)
{
    if (editor.correction == ckNone)
        return;
    // An empty proposal means there is nothing to correct.
    const QString proposal = SuggestCorrection(editor.correction, ShownText(editor));
    if (proposal.isEmpty())
        return;
    const QString question = QStringLiteral("Для полного соответствия требованиям по заполнению данных, "
                                            "рекомендуется введённую строку исправить на \"") +
                             proposal + QStringLiteral("\". Выполнить исправление автоматически?");
    if (ShowMsg(question, QStringLiteral("Подсказка"), mkConfirmation, mbYesNo) != mrYes)
        return;
    // The proposal is stored only after the user confirms it.
    BeginEdit();
    // The same place spelt properly: the address levels below it stay as they are.
    SetValue(editor.field, proposal);
}

void TEditCompanyFrame::CheckYear()
{
    // A result of 0 means no reporting year applies today, and nothing is checked.
    const int year = CheckingYear(Clock::Today());
    if (year == 0)
        return;
    const QVariant current = m_values.value(kYearInfo);
    // An empty year is only announced, then filled in without asking. A different year is replaced
    // only after a Yes, and a matching year leaves everything as it is.
    if (current.isNull()) {
        ShowMsg(QStringLiteral("Год предоставления сведений не указан. Будет проставлен ") +
                    QString::number(year) + QStringLiteral(" год"),
                QString(), mkWarning, mbOK);
    } else if (current.toInt() != year) {
        const QString question =
            QStringLiteral(
                "Возможно, год предоставления сведений заполнен неверно. Текущий отчётный период - ") +
            QString::number(year) + QStringLiteral(" год. Исправить?");
        if (ShowMsg(question, QString(), mkWarning, mbYesNo) != mrYes)
            return;
    } else {
        return;
    }
    BeginEdit();
    // The year is stored as an integer, like typed years, and Post writes the row at once.
    SetValue(kYearInfo, year);
    Post();
}

bool TEditCompanyFrame::Leave(TBoundEditor& editor)
{
    // A mismatch stops the whole sequence, so nothing is stored or proposed until the text is
    // corrected.
    if (!CheckPattern(editor))
        return false;
    FinishEntry(editor);
    // Runs after FinishEntry, so the proposal is based on the text just stored.
    ProposeCorrection(editor);
    if (editor.field == kYearInfo)
        CheckYear();
    return true;
}

bool TEditCompanyFrame::CommitCompany()
{
    // With no row open, there is nothing to hand over, and moving on is allowed.
    if (!m_open)
        return true;
    // Focus is read once, before any message box below can move it.
    QWidget* focused = QApplication::focusWidget();
    for (TBoundEditor& bound : m_editors) {
        // Every editor hands over what it shows: text typed while the window was inactive
        // got no focus events.
        const bool hasFocus = focused && (bound.widget == focused || bound.widget->isAncestorOf(focused));
        // An editor without focus is skipped when it has no line edit or when its text already
        // matches the stored value. The focused editor is always handed over.
        if (!hasFocus && (!bound.edit || ShownText(bound) == FieldText(bound.field)))
            continue;
        // The first mismatch aborts the commit without writing, and focus goes to that editor.
        if (!CheckPattern(bound))
            return false;
        FinishEntry(bound);
    }
    // Required fields are not checked here; that is left to ValidateCompany.
    Post();
    return true;
}

// Fires for clicks on another control in the same window, such as a list beside the page, but not
// when focus moves within the page, goes to another window or is lost.
void TEditCompanyFrame::FocusChanged(QWidget* old, QWidget* now)
{
    // Leaving the page for another control of the window writes the row.
    if (m_closing || m_leaving || !old || !now || !sbMain->isAncestorOf(old) || sbMain->isAncestorOf(now) ||
        now->window() != window())
        return;
    // A failed commit has already warned and put focus back, so the result is not needed here.
    CommitCompany();
}

// ---------------------------------------------------------------------------------------------
// Required fields

bool TEditCompanyFrame::ValidateCompany()
{
    // Uses the shown text rather than m_values, so text still being typed in a masked editor or
    // drop-down counts as filled.
    QWidget* empty = nullptr;
    for (const QString& field : RequiredFields()) {
        const TBoundEditor* bound = BoundOfField(field);
        if (TextToVariant(ShownText(*bound)).isNull()) {
            empty = bound->widget;
            break;
        }
    }
    if (!empty)
        return true;
    // When the page is hidden, nothing is focused or shown.
    if (!isVisible())
        return false; // the caller brings the page to the front and asks again
    empty->setFocus(Qt::OtherFocusReason);
    ShowMsg(QStringLiteral("Не все обязательные поля заполнены!"), QStringLiteral("Сохранение невозможно"),
            mkWarning, mbOK);
    // Flashes the empty editor after the message, so the user can see which field is meant.
    m_flasher.Flash(empty);
    return false;
}

QString TEditCompanyFrame::SuggestedFileName() const
{
    QStringList parts;
    // Joins the legal form, the name and the year in that order. For example, "ООО", "Ромашка" and
    // "2023" become "ООО Ромашка 2023" before SanitizeFileName.
    for (const QObject* editor :
         {static_cast<const QObject*>(dbcbLegalForm), static_cast<const QObject*>(dbteName),
          static_cast<const QObject*>(dbteYearInfo)}) {
        // Empty parts are dropped, so no double spaces appear when a field is blank.
        const QString text = TrimBlanks(ShownText(*Bound(editor)));
        if (!text.isEmpty())
            parts.append(text);
    }
    return SanitizeFileName(parts.join(QLatin1Char(' ')));
}

// ---------------------------------------------------------------------------------------------
// Events

bool TEditCompanyFrame::eventFilter(QObject* watched, QEvent* event)
{
    bool handled = false;
    // Runs the handler through RunGuarded so that no exception leaves the event dispatch. If it
    // throws, handled stays false and the base filter runs.
    RunGuarded([&] { handled = FilterEvent(watched, event); });
    // Falling through to the base class lets events that are not handled here reach the watched
    // widget as usual.
    return handled || QWidget::eventFilter(watched, event);
}

bool TEditCompanyFrame::FilterEvent(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        QWidget* viewport = sbMain->viewport();
        // The viewport test uses the pointer's global position, because the watched object can be
        // any child widget of the page.
        const QPoint inside = viewport->mapFromGlobal(wheel->globalPosition().toPoint());
        auto* widget = qobject_cast<QWidget*>(watched);
        // Applies only to widgets in this window with the pointer over the visible page.
        if (widget && widget->window() == window() && viewport->rect().contains(inside)) {
            QScrollBar* bar = sbMain->verticalScrollBar();
            // One notch forward (y = 120) lowers the bar value by 30 pixels, which scrolls the
            // page up.
            bar->setValue(bar->value() - wheel->angleDelta().y() / 4);
            // Consuming the wheel keeps drop-downs and line edits from reacting to it.
            return true;
        }
        break;
    }
    case QEvent::KeyPress:
        // Only the lookup list takes Delete, and only while a row is open.
        if (watched == dblcbkodOKFS && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && m_open) {
            BeginEdit();
            // Clearing stores NULL, and ShowField empties both ownership editors.
            SetValue(kOwnershipCode, QVariant());
            return true;
        }
        break;
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // An opening popup and a deactivated window are not a real leave; CommitCompany later
        // hands over text whose editor got no focus-out.
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason || m_leaving || m_quiet ||
            m_closing || !m_open)
            break;
        // Unregistered widgets, such as a drop-down's inner line edit, are ignored; only the
        // registered box itself counts.
        TBoundEditor* bound = Bound(watched);
        if (!bound)
            break;
        QWidget* now = QApplication::focusWidget();
        // Focus moving between a drop-down and its own line edit stays inside the same editor.
        if (now && (now == bound->widget || bound->widget->isAncestorOf(now)))
            break;
        // Guards against re-entry while message boxes from Leave take focus, both here and in
        // FocusChanged.
        m_leaving = true;
        // The scope guard resets the flag even when Leave throws.
        const auto left = qScopeGuard([this] { m_leaving = false; });
        Leave(*bound);
        break;
    }
    default:
        break;
    }
    // Focus and key events that are not consumed still reach the widget.
    return false;
}
