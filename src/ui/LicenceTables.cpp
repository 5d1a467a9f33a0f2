/*
 * Builds the licence sheet: headings and seven grids laid out top to bottom, each grid showing one
 * of the licence table models, plus the buttons for adding and deleting deposits. Grids are
 * numbered 1 to 7 in layout order (stages twice, deposits, three works tables, reserves), and
 * Grid, Model and the works helpers use those numbers. Tab moves from the edge of one grid into
 * the next, and past the ends the widget raises TabOutForward or TabOutBackward. The sheet-wide
 * operations open, close, post, reread and validate the models, always committing or discarding a
 * grid's open cell editor before its model is touched. Wheel turns over any grid scroll the
 * enclosing scroll area instead of the grid.
 */
#include "LicenceTables.h"

#include "BandHeaderView.h"
#include "ContextHelp.h"
#include "data/RunFormats.h"
#include "DepositsTableModel.h"
#include "EditDocForm.h"
#include "foundation/Guarded.h"
#include "foundation/Messages.h"
#include "LicenceGrid.h"
#include "ReservesTableModel.h"
#include "StageTableModel.h"
#include "WorksTableModel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

using TBand = TBandHeaderView::TBand;

// Bold, word-wrapped label; section headings are also 1.2 times larger than the default font.
QLabel* Heading(const QString& text, bool section)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setBold(true);
    if (section)
        font.setPointSizeF(font.pointSizeF() * 1.2);
    label->setFont(font);
    return label;
}

// Stage tables: the title band covers column 0, and the period band covers the planned date in
// column 1 and the actual date in column 2.
TBandHeaderView* StageHeader(const QString& titleBand)
{
    return new TBandHeaderView(
        {{titleBand, 0, 0, 0, 2},
         {QStringLiteral("Срок выполнения на конец отчетного года за весь период действия лицензии с даты "
                         "регистрации первоначальной лицензии"),
          1, 2, 0, 1},
         {QStringLiteral("Дата, установленная в лицензии, проектном документе"), 1, 1, 1, 1},
         {QStringLiteral("Дата фактического выполнения"), 2, 2, 1, 1}},
        2, 2);
}

// Works tables: column 0 holds the title, columns 1 and 2 the reporting year's planned and actual
// values, and columns 3 and 4 the same pair for the total.
TBandHeaderView* WorksHeader(const QString& titleBand, const QString& yearBand, const QString& totalBand,
                             const QString& planned)
{
    const QString actual = QStringLiteral("Фактически выполнены");
    return new TBandHeaderView({{titleBand, 0, 0, 0, 2},
                                {yearBand, 1, 2, 0, 1},
                                {planned, 1, 1, 1, 1},
                                {actual, 2, 2, 1, 1},
                                {totalBand, 3, 4, 0, 1},
                                {planned, 3, 3, 1, 1},
                                {actual, 4, 4, 1, 1}},
                               2, 3);
}

// Plain column headings: one band per column.
TBandHeaderView* PlainHeader(const TLicenceTableModel* model)
{
    QList<TBand> bands;
    for (int c = 0; c < model->columnCount(); ++c)
        bands.append({model->Columns().at(c).heading, c, c, 0, 1});
    return new TBandHeaderView(bands, 1, 1);
}

} // namespace

// The models are created first because CreateSheet hands each one to its grid; parented to this
// widget, they live as long as the sheet.
TLicenceTables::TLicenceTables(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pSubTables"));
    m_geolStudy = new TStageTableModel(9, this);
    m_exploration = new TStageTableModel(10, this);
    m_deposits = new TDepositsTableModel(this);
    m_geolWorks = new TWorksTableModel(11, this);
    m_explWorks = new TWorksTableModel(13, this);
    m_production = new TWorksTableModel(15, this);
    m_reserves = new TReservesTableModel(this);
    CreateSheet();
    ContextHelp::AssignContextHelp(this);
}

TLicenceTables::~TLicenceTables() = default;

// Every grid is appended to m_grids in layout order, and that order gives the grid numbers used
// everywhere else in this class.
void TLicenceTables::CreateSheet()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const QString planned = QStringLiteral("Установленные лицензией, проектным документом");
    const QString wholePeriod = QStringLiteral("На конец отчетного года за весь период действия лицензии с "
                                               "даты регистрации первоначальной лицензии");

    layout->addWidget(
        Heading(QStringLiteral("Раздел 2.  Сведения о сроках выполнения условий пользования недрами "
                               "при геологическом изучении участка недр и разведке месторождения "
                               "углеводородного сырья, установленных в лицензии, проектном документе"),
                true));
    layout->addWidget(Heading(QStringLiteral("Геологическое изучение недр"), false));
    // The first table's band is spelt with a Latin "c" in "учаcтке", as the sheet has always shown it.
    auto* grid = new TLicenceGrid(
        m_geolStudy, StageHeader(QStringLiteral("Перечень основных видов работ на учаcтке недр")));
    layout->addWidget(grid);
    m_grids.append(grid);

    layout->addWidget(Heading(QStringLiteral("Разведка месторождений углеводородного сырья"), false));
    grid = new TLicenceGrid(m_exploration,
                            StageHeader(QStringLiteral("Перечень основных видов работ на участке недр")));
    layout->addWidget(grid);
    m_grids.append(grid);

    auto* depositsLine = new QHBoxLayout;
    depositsLine->addWidget(Heading(QStringLiteral("Сроки ввода месторождений в разработку"), false), 1);
    m_addDeposit = new QPushButton(QStringLiteral("Добавить месторождение"));
    m_addDeposit->setObjectName(QStringLiteral("btnAddDeposit"));
    m_deleteDeposit = new QPushButton(QStringLiteral("Удалить выбранное месторождение"));
    m_deleteDeposit->setObjectName(QStringLiteral("btnDeleteDeposit"));
    // The buttons run their slots through Guarded.
    for (QPushButton* button : {m_addDeposit, m_deleteDeposit}) {
        // The buttons leave the focus where it is, so that an open cell entry is not handed
        // over (and refused) only because a button was clicked.
        button->setFocusPolicy(Qt::NoFocus);
        depositsLine->addWidget(button);
    }
    ContextHelp::SetHelpContext(m_addDeposit, 692);
    ContextHelp::SetHelpContext(m_deleteDeposit, 693);
    connect(m_addDeposit, &QPushButton::clicked, this, Guarded(this, &TLicenceTables::AddDeposit));
    connect(m_deleteDeposit, &QPushButton::clicked, this, Guarded(this, &TLicenceTables::DeleteDeposit));
    layout->addLayout(depositsLine);
    grid = new TLicenceGrid(m_deposits, PlainHeader(m_deposits));
    layout->addWidget(grid);
    m_grids.append(grid);

    layout->addWidget(
        Heading(QStringLiteral("Раздел 3. Сведения о выполнении условий пользования недрами при "
                               "геологическом изучении участка недр"),
                true));
    grid = new TLicenceGrid(m_geolWorks,
                            WorksHeader(QStringLiteral("Перечень основных видов работ на участке недр"),
                                        QStringLiteral("Выполнение за отчетный год"), wholePeriod, planned));
    layout->addWidget(grid);
    m_grids.append(grid);

    layout->addWidget(
        Heading(QStringLiteral("Раздел 4. Сведения о выполнении условий пользования недрами при "
                               "разведке месторождения углеводородного сырья"),
                true));
    grid = new TLicenceGrid(m_explWorks,
                            WorksHeader(QStringLiteral("Перечень основных видов работ на участке недр"),
                                        QStringLiteral("Выполнение за отчетный год"), wholePeriod, planned));
    layout->addWidget(grid);
    m_grids.append(grid);

    layout->addWidget(Heading(
        QStringLiteral(
            "Раздел 5. Сведения о выполнении условий пользования недрами при добыче углеводородного сырья"),
        true));
    grid = new TLicenceGrid(
        m_production,
        WorksHeader(QStringLiteral("Перечень основных требований проектной документации"),
                    QStringLiteral("Показатели работ за отчетный год"),
                    QStringLiteral(
                        "Показатели работ всего на конец отчетного года с начала разработки месторождения"),
                    QStringLiteral("Установленные проектом")));
    layout->addWidget(grid);
    m_grids.append(grid);

    layout->addWidget(Heading(
        QStringLiteral("Раздел 6. Сведения о движении запасов и ресурсов углеводородного сырья"), true));
    grid = new TLicenceGrid(m_reserves, PlainHeader(m_reserves));
    layout->addWidget(grid);
    m_grids.append(grid);

    // Names, hints and help topics are matched to the grids by position, so this table must keep
    // the same order and count as m_grids.
    const struct
    {
        const char* name;
        const char* hint;
        int help;
    } described[] = {
        {"grdGeolStudy", "Геологическое изучение недр", 699},
        {"grdExploration", "Разведка месторождений углеводородного сырья", 699},
        {"grdDeposits", "Сроки ввода месторождений в разработку", 699},
        {"grdGeolWorks",
         "Объёмы и виды работ по геологическому изучению и разведке, установленные в лицензии, "
         "проектном документе, за отчетный период",
         709},
        {"grdExplWorks",
         "Сведения о выполнении условий пользования недрами при разведке месторождения "
         "углеводородного сырья",
         719},
        {"grdProduction",
         "Сведения о выполнении технологических показателей, установленных в лицензии, "
         "проектном документе",
         729},
        {"grdReserves", "Сведения о движении запасов и ресурсов углеводородного сырья", 729},
    };
    for (int i = 0; i < m_grids.size(); ++i) {
        TLicenceGrid* table = m_grids.at(i);
        table->setObjectName(QString::fromLatin1(described[i].name));
        table->setToolTip(QString::fromUtf8(described[i].hint));
        table->setStatusTip(QString::fromUtf8(described[i].hint));
        ContextHelp::SetHelpContext(table, described[i].help);
        // The wheel filter goes on the grid, its viewport, its header and the header's viewport,
        // so a wheel turn over any part of the grid scrolls the page.
        for (QWidget* part :
             {static_cast<QWidget*>(table), table->viewport(),
              static_cast<QWidget*>(table->horizontalHeader()), table->horizontalHeader()->viewport()})
            part->installEventFilter(this);
        // Leaving the last grid forward, or the first backward, hands the focus on to whatever
        // follows the sheet.
        connect(table, &TLicenceGrid::LeaveForward, this, Guarded([this, i] {
                    if (i + 1 < m_grids.size())
                        m_grids.at(i + 1)->EnterFirst();
                    else
                        emit TabOutForward();
                }));
        connect(table, &TLicenceGrid::LeaveBackward, this, Guarded([this, i] {
                    if (i > 0)
                        m_grids.at(i - 1)->EnterLast();
                    else
                        emit TabOutBackward();
                }));
    }
    // A works row takes its planned values from the licence or from a project document; the
    // row's pop-up menu (ahead of the help item) and Ctrl+D say which.
    for (int number = 4; number <= 6; ++number) {
        TLicenceGrid* table = Grid(number);
        auto* action = new QAction(QStringLiteral("Проектный документ..."), table);
        action->setObjectName(QStringLiteral("aProjectDocument"));
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        action->setStatusTip(
            QStringLiteral("Сведения о проектном документе, в котором установлен показатель"));
        table->addAction(action);
        m_documentActions.append(action);
        connect(action, &QAction::triggered, this, Guarded([this, number] { EditProjectDocument(number); }));
        // Connected before the help pop-up is given to the table, so the row is current first.
        connect(table, &QWidget::customContextMenuRequested, this,
                Guarded([this, table](const QPoint& position) { PointAtRow(table, position); }));
    }
    layout->addStretch(1);
}

// Gives null for numbers outside 1 to the grid count.
TLicenceGrid* TLicenceTables::Grid(int number) const
{
    return number >= 1 && number <= m_grids.size() ? m_grids.at(number - 1) : nullptr;
}

TLicenceTableModel* TLicenceTables::Model(int number) const
{
    TLicenceGrid* grid = Grid(number);
    return grid ? grid->Model() : nullptr;
}

// Order in which the sheet-wide operations open, close and post the models; it differs from the
// grid order in that the deposits come after the works tables.
QList<TLicenceTableModel*> TLicenceTables::Tables() const
{
    return {m_geolStudy, m_exploration, m_geolWorks, m_explWorks, m_production, m_deposits, m_reserves};
}

// Closing first writes, or drops, whatever the previous licence left pending; its result is not
// looked at here.
void TLicenceTables::OpenTables(const QVariant& licenceId)
{
    CloseTables();
    for (TLicenceTableModel* model : Tables())
        model->Open(licenceId);
    // Each table stands on its first row, as a table just opened does.
    for (TLicenceGrid* grid : std::as_const(m_grids))
        grid->setCurrentIndex(grid->FirstCell());
}

// Refused cell entries are thrown away rather than blocking. Every model is closed even after one
// fails, and the result is false if any post failed.
bool TLicenceTables::CloseTables()
{
    for (TLicenceGrid* grid : std::as_const(m_grids))
        if (!grid->CommitCellEditor())
            grid->DiscardCellEditor();
    bool ok = true;
    for (TLicenceTableModel* model : Tables())
        if (!model->CloseTable())
            ok = false;
    return ok;
}

// Stops at the first cell entry that is refused or the first post that fails, leaving the later
// tables unwritten.
bool TLicenceTables::PostAll()
{
    for (TLicenceGrid* grid : std::as_const(m_grids))
        if (!grid->CommitCellEditor())
            return false;
    for (TLicenceTableModel* model : Tables())
        if (model->IsEditing() && !model->Post(true))
            return false;
    return true;
}

namespace {
// Writes pending edits (a failed write is shown and its edits dropped), then reads again.
void Reread(TLicenceGrid* grid)
{
    TLicenceTableModel* model = grid->Model();
    if (!model->IsOpen())
        return;
    if (!grid->CommitCellEditor())
        grid->DiscardCellEditor();
    if (model->IsEditing() && !model->Post(true))
        model->CancelEdits();
    model->Reload();
    if (!grid->currentIndex().isValid())
        grid->setCurrentIndex(grid->FirstCell());
}
} // namespace

void TLicenceTables::ReloadStages()
{
    Reread(Grid(1));
    Reread(Grid(2));
}

// Grids 4 to 7: the three works tables and the reserves table.
void TLicenceTables::RefreshWorks()
{
    for (int number = 4; number <= 7; ++number)
        Reread(Grid(number));
}

// Commits the open cell entry and posts the table first; a refused entry or a failed post stops
// the check. With no valid end date the dates are not compared. Each row's planned date is checked
// before its actual date: with an end of 31.12.2025 and a planned date of 01.03.2026, the
// planned-date cell becomes current and planMessage is shown. When not visible, the first late
// date gives false without any message or focus change.
bool TLicenceTables::CheckStages(TStageTableModel* model, TLicenceGrid* grid, const QDate& dateEnd,
                                 bool visible, const QString& planMessage)
{
    if (!model->IsOpen())
        return true;
    if (!grid->CommitCellEditor())
        return false;
    if (model->IsEditing() && !model->Post(visible))
        return false;
    model->Reload();
    if (!dateEnd.isValid())
        return true;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QDate plan = RunFormats::VariantToDate(model->Value(row, QStringLiteral("DatePlan")));
        const QDate fakt = RunFormats::VariantToDate(model->Value(row, QStringLiteral("DateFakt")));
        const bool planLate = plan.isValid() && plan > dateEnd;
        const bool faktLate = fakt.isValid() && fakt > dateEnd;
        if (!planLate && !faktLate)
            continue;
        if (!visible)
            return false;
        grid->setFocus(Qt::OtherFocusReason);
        grid->setCurrentIndex(
            model->index(row, planLate ? TStageTableModel::ColDatePlan : TStageTableModel::ColDateFakt));
        ShowMsg(planLate ? planMessage
                         : QStringLiteral("Дата утверждения не может превышать дату окончания лицензии!"),
                QStringLiteral("Одно из полей лицензии заполнено неверно!"), mkWarning, mbOK);
        grid->Flash();
        return false;
    }
    return true;
}

// Stops at the first table that fails. Only when both tables pass are their current cells moved
// back to the first cell.
bool TLicenceTables::ValidateStageDates(const QDate& dateEnd, bool visible)
{
    if (!CheckStages(
            m_geolStudy, Grid(1), dateEnd, visible,
            QStringLiteral("Дата, установленная в лицензии, проектном документе, не может превышать дату "
                           "окончания лицензии!")))
        return false;
    if (!CheckStages(
            m_exploration, Grid(2), dateEnd, visible,
            QStringLiteral("Дата, установленная в лицензии, не может превышать дату окончания лицензии!")))
        return false;
    Grid(1)->setCurrentIndex(Grid(1)->FirstCell());
    Grid(2)->setCurrentIndex(Grid(2)->FirstCell());
    return true;
}

void TLicenceTables::SetHeaderEnabled(bool on)
{
    m_addDeposit->setEnabled(on);
    m_deleteDeposit->setEnabled(on);
}

QWidget* TLicenceTables::FirstFocusWidget() const
{
    return m_grids.first();
}

QWidget* TLicenceTables::LastFocusWidget() const
{
    return m_grids.last();
}

// Does nothing unless the deposits table is open, the open cell entry is accepted and the model
// adds a deposit. The last row is then taken as the new one and its name cell opened for typing.
void TLicenceTables::AddDeposit()
{
    TLicenceGrid* grid = Grid(3);
    if (!m_deposits->IsOpen() || !grid->CommitCellEditor() || !m_deposits->AddDeposit())
        return;
    const QModelIndex name = m_deposits->index(m_deposits->rowCount() - 1, TDepositsTableModel::ColName);
    grid->setFocus(Qt::OtherFocusReason);
    grid->setCurrentIndex(name);
    grid->edit(name);
}

void TLicenceTables::DeleteDeposit()
{
    TLicenceGrid* grid = Grid(3);
    if (!m_deposits->IsOpen())
        return;
    // The entry of the row going away, or of the row being added, is of no use any more.
    grid->DiscardCellEditor();
    // With no current cell the model is asked to delete row -1.
    const int row = grid->currentIndex().isValid() ? grid->currentIndex().row() : -1;
    if (!m_deposits->DeleteDeposit(row))
        return;
    const int rows = m_deposits->rowCount();
    // The current cell stays at the same position, clamped to the rows left: deleting row 4 when 4
    // rows remain makes row 3 current.
    if (rows > 0)
        grid->setCurrentIndex(m_deposits->index(qBound(0, row, rows - 1), TDepositsTableModel::ColName));
}

QAction* TLicenceTables::DocumentAction(int number) const
{
    return number >= 4 && number <= 6 ? m_documentActions.at(number - 4) : nullptr;
}

// A right click on another row makes that row current before the pop-up menu opens, so the menu's
// actions act on the clicked row; a click on the current row, or outside the rows, changes
// nothing.
void TLicenceTables::PointAtRow(TLicenceGrid* grid, const QPoint& position)
{
    const QModelIndex at = grid->indexAt(position);
    if (!at.isValid())
        return;
    const QModelIndex current = grid->currentIndex();
    if (current.isValid() && current.row() == at.row())
        return;
    // The title takes no focus: the row's first cell that does becomes current.
    QModelIndex cell = at;
    // Starting from the clicked cell, columns 0, 1 and so on are tried until one is enabled: a
    // click on the title in column 0 lands on column 1 when that is enabled. When no column is
    // enabled, nothing changes.
    for (int column = 0; !(grid->Model()->flags(cell) & Qt::ItemIsEnabled); ++column) {
        if (column >= grid->Model()->columnCount())
            return;
        cell = grid->Model()->index(at.row(), column);
    }
    grid->setCurrentIndex(cell);
}

// Closed tables are skipped; the first refused entry or failed post stops the remaining tables.
bool TLicenceTables::PostWorks()
{
    for (int number = 4; number <= 7; ++number) {
        TLicenceGrid* grid = Grid(number);
        TLicenceTableModel* model = grid->Model();
        if (!model->IsOpen())
            continue;
        if (!grid->CommitCellEditor())
            return false;
        if (model->IsEditing() && !model->Post(true))
            return false;
    }
    return true;
}

void TLicenceTables::EditProjectDocument(int number)
{
    TLicenceGrid* grid = Grid(number);
    if (!grid || number < 4 || number > 6 || !grid->Model()->IsOpen())
        return;
    const QModelIndex current = grid->currentIndex();
    if (!current.isValid())
        return;
    // The row is taken before posting; Post keeps the row positions, but the row count is checked
    // again before use.
    const int row = current.row();
    if (!PostWorks())
        return;
    TLicenceTableModel* model = grid->Model();
    if (row >= model->rowCount())
        return;
    const QVariant id = model->Value(row, QStringLiteral("ID"));
    // A row with no key in the database has nothing to attach a document to.
    if (id.isNull())
        return;
    // The form gets the row's key and the licence, and calls RefreshWorks when it needs the works
    // tables read again.
    TEditDocForm::Execute(this, id, model->LicenceId(), [this] { RefreshWorks(); });
    grid->setFocus(Qt::OtherFocusReason);
}

// The nearest ancestor that is a scroll area is the page that wheel turns scroll.
QScrollArea* TLicenceTables::Page() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* page = qobject_cast<QScrollArea*>(w))
            return page;
    return nullptr;
}

// Scrolls the page only when the pointer is over its visible area. A standard notch of 120 moves
// the bar by 30 in the opposite direction of the delta. Returns true when the event was used, so
// the grid does not scroll as well.
bool TLicenceTables::ScrollPage(QWheelEvent* event)
{
    QScrollArea* page = Page();
    const int delta = event->angleDelta().y();
    if (!page || delta == 0)
        return false;
    QWidget* visible = page->viewport();
    if (!visible->rect().contains(visible->mapFromGlobal(event->globalPosition().toPoint())))
        return false;
    QScrollBar* bar = page->verticalScrollBar();
    bar->setValue(bar->value() - delta / 4);
    event->accept();
    return true;
}

// The filter runs inside RunGuarded with false as the fallback result; events it does not use go
// to the base class.
bool TLicenceTables::eventFilter(QObject* watched, QEvent* event)
{
    if (RunGuarded([&] { return FilterEvent(event); }, false))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool TLicenceTables::FilterEvent(QEvent* event)
{
    return event->type() == QEvent::Wheel && ScrollPage(static_cast<QWheelEvent*>(event));
}

// Turns over the sheet itself, outside the grids, scroll the page the same way, and the base class
// gets the event only when the page did not scroll.
void TLicenceTables::wheelEvent(QWheelEvent* event)
{
    if (!RunGuarded([&] { return ScrollPage(event); }, false))
        QWidget::wheelEvent(event);
}
