// The licence page's controls: section 1 laid out like the printed form, and the tables
// panel below it.
#include "ContextHelp.h"
#include "DateEdit.h"
#include "DropDownBox.h"
#include "EditLicenseFrame.h"
#include "foundation/Guarded.h"
#include "LicenceTables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Up to six digits (licences of recent years carry six), or one to three dashes for none.
const QString kNumberMask = QStringLiteral("(\\-{1,3})|(\\d{0,6})");
// The items of both type lists, dbcbType and dbcbTypeOrig, so the licence and its initial licence
// offer the same three choices.
const QStringList kTypes = {QStringLiteral("НП"), QStringLiteral("НР"), QStringLiteral("НЭ")};

// Pixel widths of the key editors and of every date editor; the licence's key row and the initial
// licence's key row use the same values, so their editors are the same size.
constexpr int kSeriesWidth = 88;
constexpr int kNumberWidth = 80;
constexpr int kTypeWidth = 64;
constexpr int kDateWidth = 112;

// A caption above its editor.
QVBoxLayout* Above(QLabel* caption, QWidget* editor)
{
    // The returned layout has no parent until the caller passes it to addLayout, which takes
    // ownership; the 2-pixel spacing keeps each caption close to its editor.
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(caption);
    column->addWidget(editor);
    return column;
}

} // namespace

// Every caption gets the same object name, so a caption that must be told apart, such as
// lDateAnnulation, is renamed after this call.
QLabel* TEditLicenseFrame::Caption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("caption"));
    return label;
}

// The hint serves as both the tool tip and the status-bar tip, and the help number goes to
// ContextHelp unchanged; the object name matches the member pointer the editor is stored in.
void TEditLicenseFrame::Describe(QWidget* editor, const QString& name, const QString& hint, int help)
{
    editor->setObjectName(name);
    editor->setToolTip(hint);
    editor->setStatusTip(hint);
    ContextHelp::SetHelpContext(editor, help);
}

// Installing the frame as event filter sends the editor's events to eventFilter, and the record
// appended to m_editors ties the widget to its field and kind; the returned reference points at
// the list's element, and every caller in this file ignores it.
TEditLicenseFrame::TBoundEditor& TEditLicenseFrame::Bind(QWidget* editor, QLineEdit* edit,
                                                         const QString& field, TKind kind)
{
    editor->installEventFilter(this);
    TBoundEditor bound;
    bound.field = field;
    bound.kind = kind;
    bound.widget = editor;
    bound.edit = edit;
    m_editors.append(bound);
    return m_editors.last();
}

// The maximum length counts characters, so a Masked editor made with 6 takes "123456" but not a
// seventh digit. Its validator matches kNumberMask against the whole text, so "--" and "" pass
// while "1-" is refused. The validator is a child of the edit and is deleted with it.
QLineEdit* TEditLicenseFrame::MakeLine(const QString& name, const QString& field, TKind kind,
                                       const QString& hint, int help, int maxLength)
{
    auto* edit = new QLineEdit;
    Describe(edit, name, hint, help);
    edit->setMaxLength(maxLength);
    if (kind == TKind::Masked)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(kNumberMask), edit));
    Bind(edit, edit, field, kind);
    return edit;
}

// NoInsert keeps typed text out of the item list, and removing the completer stops the list from
// completing what is typed; the line edit takes at most three characters. The line edit is bound
// as the record's text holder, while the box itself is the widget that takes the focus.
TDropDownBox* TEditLicenseFrame::MakeSeries(const QString& name, const QString& field, const QString& hint)
{
    auto* box = new TDropDownBox;
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    box->setMaxVisibleItems(20);
    box->lineEdit()->setMaxLength(3);
    Describe(box, name, hint, 0);
    Bind(box, box->lineEdit(), field, TKind::Series);
    return box;
}

// Only TKind::Free gets an editable TDropDownBox. Fixed and LookUp get a plain QComboBox, which is
// not editable, so they are bound with a null edit. A minimum contents length of 2 under this size
// policy bases the box's size hint on two characters rather than on its longest item, so its width
// comes from a fixed width or from the layout.
QComboBox* TEditLicenseFrame::MakeList(const QString& name, const QString& field, TKind kind,
                                       const QString& hint, int help)
{
    QComboBox* box = nullptr;
    if (kind == TKind::Free) {
        auto* free = new TDropDownBox;
        free->setEditable(true);
        free->setInsertPolicy(QComboBox::NoInsert);
        free->setCompleter(nullptr);
        box = free;
    } else {
        box = new QComboBox;
    }
    box->setMaxVisibleItems(20);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(2);
    Describe(box, name, hint, help);
    Bind(box, box->isEditable() ? box->lineEdit() : nullptr, field, kind);
    return box;
}

// Passing the TDateEdit as Bind's QLineEdit means it is a line edit, so its text is held in the
// record the same way a text field's is.
TDateEdit* TEditLicenseFrame::MakeDate(const QString& name, const QString& field, const QString& hint,
                                       int help)
{
    auto* edit = new TDateEdit;
    Describe(edit, name, hint, help);
    edit->setFixedWidth(kDateWidth);
    Bind(edit, edit, field, TKind::Date);
    return edit;
}

// Builds the page once. A scroll area filling the frame holds one page widget, which stacks the
// section 1 heading, pLicInfo with the header editors, and pSubTables.
void TEditLicenseFrame::CreatePage()
{
    setObjectName(QStringLiteral("EditLicenseFrame"));
    ContextHelp::SetHelpContext(this, 609);
    auto* outer = new QVBoxLayout(this);
    // Zero margins let the scroll area reach the frame's edges.
    outer->setContentsMargins(0, 0, 0, 0);
    sbMain = new QScrollArea(this);
    sbMain->setObjectName(QStringLiteral("sbMain"));
    // With widgetResizable the page widget follows the viewport's width, and only its height
    // scrolls.
    sbMain->setWidgetResizable(true);
    sbMain->setFrameShape(QFrame::NoFrame);
    outer->addWidget(sbMain);
    auto* pageWidget = new QWidget(sbMain);
    pageWidget->setObjectName(QStringLiteral("page"));
    auto* page = new QVBoxLayout(pageWidget);
    page->setSpacing(6);

    // The heading wraps so that its long text does not widen the page; its font is the label's
    // own, made bold.
    auto* heading = new QLabel(QStringLiteral("Раздел 1. Сведения о лицензии на право пользования недрами"));
    heading->setObjectName(QStringLiteral("lSection1"));
    heading->setWordWrap(true);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    page->addWidget(heading);

    // pLicInfo holds all of section 1 below the heading as one widget, apart from the tables
    // panel.
    pLicInfo = new QWidget(pageWidget);
    pLicInfo->setObjectName(QStringLiteral("pLicInfo"));
    auto* header = new QVBoxLayout(pLicInfo);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    page->addWidget(pLicInfo);

    // The licence's key and its subject.
    mreSeries = MakeSeries(QStringLiteral("mreSeries"), QStringLiteral("Series"),
                           QStringLiteral("Серия лицензии. Связана с субъектом РФ"));
    mreSeries->setFixedWidth(kSeriesWidth);
    // The number takes six characters, the same as the mask's six digits.
    dbmeNumber = MakeLine(QStringLiteral("dbmeNumber"), QStringLiteral("Number"), TKind::Masked,
                          QStringLiteral("Номер лицензии"), 639, 6);
    dbmeNumber->setFixedWidth(kNumberWidth);
    // The type list is fixed: its items are kTypes, and it cannot be typed in.
    dbcbType = MakeList(QStringLiteral("dbcbType"), QStringLiteral("Type"), TKind::Fixed,
                        QStringLiteral("Вид лицензии"), 649);
    dbcbType->addItems(kTypes);
    dbcbType->setFixedWidth(kTypeWidth);
    // The subject list is a look-up bound to ID_Subject, so the field holds a subject row's id; no
    // items are added here.
    dblcbSubject =
        MakeList(QStringLiteral("dblcbSubject"), QStringLiteral("ID_Subject"), TKind::LookUp,
                 QStringLiteral("Субъект Российской Федерации (список). Связан с серией лицензии"), 659);
    auto* keyRow = new QHBoxLayout;
    keyRow->setSpacing(6);
    auto* licence = new QVBoxLayout;
    licence->setSpacing(2);
    licence->addWidget(Caption(QStringLiteral("Лицензия")));
    // The button takes no focus, so clicking it leaves the keyboard focus in the editor being
    // typed in. Both this button and the initial licence's button call ManageSubjects.
    auto* seriesButton = new QToolButton;
    seriesButton->setObjectName(QStringLiteral("mreSeriesButton"));
    seriesButton->setText(QStringLiteral("..."));
    seriesButton->setToolTip(QStringLiteral("Субъекты РФ..."));
    seriesButton->setFocusPolicy(Qt::NoFocus);
    connect(seriesButton, &QToolButton::clicked, this, Guarded(this, &TEditLicenseFrame::ManageSubjects));
    auto* series = new QHBoxLayout;
    series->setSpacing(0);
    series->addWidget(mreSeries);
    series->addWidget(seriesButton);
    // The series column stacks its caption over the row of box and button by hand, because Above
    // takes only a single widget.
    auto* seriesColumn = new QVBoxLayout;
    seriesColumn->setSpacing(2);
    seriesColumn->addWidget(Caption(QStringLiteral("(серия)")));
    seriesColumn->addLayout(series);
    keyRow->addLayout(seriesColumn);
    keyRow->addLayout(Above(Caption(QStringLiteral("(номер)")), dbmeNumber));
    keyRow->addLayout(Above(Caption(QStringLiteral("(вид)")), dbcbType));
    keyRow->addSpacing(12);
    // Stretch factor 1 gives the subject list the row's spare width; the other key editors have
    // fixed widths.
    keyRow->addLayout(Above(Caption(QStringLiteral("Субъект Российской Федерации")), dblcbSubject), 1);
    licence->addLayout(keyRow);
    header->addLayout(licence);

    // Dates and the mineral.
    dbdeDateBegin = MakeDate(QStringLiteral("dbdeDateBegin"), QStringLiteral("DateBegin"),
                             QStringLiteral("Дата регистрации лицензии"), 679);
    dbdeDateEnd = MakeDate(QStringLiteral("dbdeDateEnd"), QStringLiteral("DateEnd"),
                           QStringLiteral("Дата окончания лицензии"), 689);
    // The check box is not passed to Bind, so it has no record in m_editors; it gets the event
    // filter directly instead.
    C_unlimited = new QCheckBox(QStringLiteral("Бессрочная"));
    Describe(C_unlimited, QStringLiteral("C_unlimited"),
             QStringLiteral("Лицензия с неограниченным сроком действия"), 690);
    C_unlimited->installEventFilter(this);
    // MakeList returns a QComboBox, but for TKind::Free it builds a TDropDownBox, so this
    // static_cast matches the object that was made.
    dbcbProductType =
        static_cast<TDropDownBox*>(MakeList(QStringLiteral("dbcbProductType"), QStringLiteral("ProductType"),
                                            TKind::Free, QStringLiteral("Полезное ископаемое"), 619));
    // The two entries are proposals only; typed text of up to 100 characters is accepted as well.
    dbcbProductType->addItems({QStringLiteral("газ"), QStringLiteral("углеводородное сырье")});
    dbcbProductType->lineEdit()->setMaxLength(100);
    auto* dates = new QHBoxLayout;
    dates->setSpacing(6);
    dates->addLayout(Above(Caption(QStringLiteral("Дата регистрации")), dbdeDateBegin));
    dates->addLayout(Above(Caption(QStringLiteral("Дата окончания")), dbdeDateEnd));
    // The stretch above the check box pushes it to the bottom of its column, level with the date
    // editors rather than with their captions.
    auto* unlimited = new QVBoxLayout;
    unlimited->addStretch(1);
    unlimited->addWidget(C_unlimited);
    dates->addLayout(unlimited);
    dates->addSpacing(12);
    dates->addLayout(Above(Caption(QStringLiteral("Полезное ископаемое")), dbcbProductType), 1);
    header->addLayout(dates);

    // The name takes up to 255 characters; the initial licence's name takes at most 100.
    dbteName = MakeLine(QStringLiteral("dbteName"), QStringLiteral("Name"), TKind::Text,
                        QStringLiteral("Объект недропользования, установленный в лицензии"), 691, 255);
    header->addLayout(Above(Caption(QStringLiteral("Наименование участка недр")), dbteName));

    // Like the subject list, the state list is a look-up bound to an id field, and no items are
    // added here.
    dblcbState = MakeList(QStringLiteral("dblcbState"), QStringLiteral("ID_State"), TKind::LookUp,
                          QStringLiteral("Текущее состояние лицензии"), 799);
    dbdeDateAnnulation = MakeDate(QStringLiteral("dbdeDateAnnulation"), QStringLiteral("DateAnnulation"),
                                  QStringLiteral("Дата аннулирования лицензии"), 809);
    // Caption names every label "caption", so the annulation date's caption is renamed and kept in
    // a member, where it can be reached on its own.
    lDateAnnulation = Caption(QStringLiteral("Дата аннулирования"));
    lDateAnnulation->setObjectName(QStringLiteral("lDateAnnulation"));
    auto* state = new QHBoxLayout;
    state->setSpacing(6);
    state->addLayout(Above(Caption(QStringLiteral("Состояние лицензии на конец отчетного года")), dblcbState),
                     1);
    state->addSpacing(12);
    state->addLayout(Above(lDateAnnulation, dbdeDateAnnulation));
    header->addLayout(state);

    // The initial licence.
    auto* first = new QGroupBox(QStringLiteral("Сведения о первоначальной лицензии"));
    first->setObjectName(QStringLiteral("gbFirstLicence"));
    auto* firstLayout = new QVBoxLayout(first);
    firstLayout->setSpacing(6);
    // The initial licence's key repeats the licence's key editors, bound to the FirstLic fields
    // with the same widths, type items and a subjects button of its own.
    mreSeriesOrig = MakeSeries(QStringLiteral("mreSeriesOrig"), QStringLiteral("FirstLicSeries"),
                               QStringLiteral("Серия первоначальной лицензии. Связана с субъектом РФ"));
    mreSeriesOrig->setFixedWidth(kSeriesWidth);
    dbmeNumberOrig = MakeLine(QStringLiteral("dbmeNumberOrig"), QStringLiteral("FirstLicNumber"),
                              TKind::Masked, QStringLiteral("Номер первоначальной лицензии"), 639, 6);
    dbmeNumberOrig->setFixedWidth(kNumberWidth);
    dbcbTypeOrig = MakeList(QStringLiteral("dbcbTypeOrig"), QStringLiteral("FirstLicType"), TKind::Fixed,
                            QStringLiteral("Вид первоначальной лицензии"), 649);
    dbcbTypeOrig->addItems(kTypes);
    dbcbTypeOrig->setFixedWidth(kTypeWidth);
    dbdeDateFirstLicRegDate =
        MakeDate(QStringLiteral("dbdeDateFirstLicRegDate"), QStringLiteral("FirstLicRegDate"),
                 QStringLiteral("Дата регистрации первоначальной лицензии"), 809);
    auto* origSeriesButton = new QToolButton;
    origSeriesButton->setObjectName(QStringLiteral("mreSeriesOrigButton"));
    origSeriesButton->setText(QStringLiteral("..."));
    origSeriesButton->setToolTip(QStringLiteral("Субъекты РФ..."));
    origSeriesButton->setFocusPolicy(Qt::NoFocus);
    connect(origSeriesButton, &QToolButton::clicked, this, Guarded(this, &TEditLicenseFrame::ManageSubjects));
    auto* origSeries = new QHBoxLayout;
    origSeries->setSpacing(0);
    origSeries->addWidget(mreSeriesOrig);
    origSeries->addWidget(origSeriesButton);
    auto* origSeriesColumn = new QVBoxLayout;
    origSeriesColumn->setSpacing(2);
    origSeriesColumn->addWidget(Caption(QStringLiteral("(серия)")));
    origSeriesColumn->addLayout(origSeries);
    auto* origKey = new QHBoxLayout;
    origKey->setSpacing(6);
    origKey->addLayout(origSeriesColumn);
    origKey->addLayout(Above(Caption(QStringLiteral("(номер)")), dbmeNumberOrig));
    origKey->addLayout(Above(Caption(QStringLiteral("(вид)")), dbcbTypeOrig));
    origKey->addSpacing(12);
    origKey->addLayout(Above(Caption(QStringLiteral("Дата регистрации")), dbdeDateFirstLicRegDate));
    // The trailing stretch keeps the fixed-width key and date editors together at the left.
    origKey->addStretch(1);
    firstLayout->addLayout(origKey);
    // This name allows at most 100 characters, against 255 for the licence's own name.
    dbteNameOrig = MakeLine(
        QStringLiteral("dbteNameOrig"), QStringLiteral("FirstLicName"), TKind::Text,
        QStringLiteral("Объект недропользования, установленный в первоначальной лицензии"), 691, 100);
    firstLayout->addLayout(Above(Caption(QStringLiteral("Наименование участка недр")), dbteNameOrig));
    header->addWidget(first);

    // The tables panel is created hidden, under section 1 on the same scrolled page.
    pSubTables = new TLicenceTables(pageWidget);
    pSubTables->setObjectName(QStringLiteral("pSubTables"));
    pSubTables->hide();
    page->addWidget(pSubTables);
    // The final stretch keeps the content at the top when the page is shorter than the viewport.
    page->addStretch(1);
    // setWidget comes last, so the scroll area receives a fully built page and takes ownership of
    // it.
    sbMain->setWidget(pageWidget);
    // Wheel turns that no control takes scroll the page.
    sbMain->viewport()->installEventFilter(this);
}
