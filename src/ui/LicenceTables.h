#pragma once

#include <QDate>
#include <QList>
#include <QVariant>
#include <QWidget>

class QAction;
class QPushButton;
class QScrollArea;
class TDepositsTableModel;
class TLicenceGrid;
class TLicenceTableModel;
class TReservesTableModel;
class TStageTableModel;
class TWorksTableModel;

// Sections 2 to 6 of the licence page: the seven tables of the open licence (stages of
// geological study, exploration stages, the works of categories 11, 13 and 15, deposits,
// reserves), stacked under their headings. The licence header opens, posts and closes them;
// each table stores its own edits and marks the data as modified.
class TLicenceTables : public QWidget
{
    Q_OBJECT
public:
    explicit TLicenceTables(QWidget* parent = nullptr);
    ~TLicenceTables() override;

    // Closes and opens the seven tables for licenceId, in the order above. The licence's
    // fixed rows must exist.
    void OpenTables(const QVariant& licenceId);
    // Closes every table; a table being edited is posted first, and a failed post shows its
    // error before its edits are cancelled. False when a post failed.
    bool CloseTables();
    // Posts every table being edited, an open cell editor included. On the first failure the
    // error is shown and the result is false.
    bool PostAll();
    // Re-reads the two stage tables (after the licence's key changed).
    void ReloadStages();
    // Re-reads the three works tables and the reserves table.
    void RefreshWorks();
    // The stage-date pass of the licence check: a row fails when dateEnd is valid and its
    // planned or actual date is later. When visible, the failing cell gets the focus, the
    // message is shown and the table flashes. When all pass, both stage tables go to their
    // first row.
    bool ValidateStageDates(const QDate& dateEnd, bool visible);
    // The deposit buttons are enabled with the licence header.
    void SetHeaderEnabled(bool on);

    // The Tab chain: the first and last widgets of the panel that take the focus.
    QWidget* FirstFocusWidget() const;
    QWidget* LastFocusWidget() const;

    // The tables by their number on the sheet, 1 to 7 from the top (null for another number).
    TLicenceGrid* Grid(int number) const;
    TLicenceTableModel* Model(int number) const;
    QPushButton* AddDepositButton() const { return m_addDeposit; }
    QPushButton* DeleteDepositButton() const { return m_deleteDeposit; }

    // The buttons of the deposits table.
    void AddDeposit();
    void DeleteDeposit();

    // "Проектный документ..." of the works tables (4 to 6; null for another number): the pop-up
    // menu item and Ctrl+D of the table's current row.
    QAction* DocumentAction(int number) const;
    // Shows where the planned values of the table's current row come from (the project
    // document dialog). The works and reserves tables are written first, since the dialog's
    // changes make them be read again; when a write fails the dialog is not shown.
    void EditProjectDocument(int number);

signals:
    // Tab left the last table (forward) or Shift+Tab the first (backward).
    void TabOutForward();
    void TabOutBackward();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void CreateSheet();
    TLicenceGrid* AddGrid(TLicenceTableModel* model, const QString& hint, int help, int number);
    // Scrolls the page the panel lies on by the wheel's turn; false when the wheel is not
    // over the page's visible part.
    bool ScrollPage(QWheelEvent* event);
    QScrollArea* Page() const;
    // The tables in the order they are opened, written and closed.
    QList<TLicenceTableModel*> Tables() const;
    bool FilterEvent(QEvent* event);
    // Writes the edits of tables 4 to 7, an open cell entry included; false (shown) on failure.
    bool PostWorks();
    // A right click on a works row makes that row current, for its pop-up menu.
    void PointAtRow(TLicenceGrid* grid, const QPoint& position);
    bool CheckStages(TStageTableModel* model, TLicenceGrid* grid, const QDate& dateEnd, bool visible,
                     const QString& planMessage);

    TStageTableModel* m_geolStudy = nullptr;
    TStageTableModel* m_exploration = nullptr;
    TDepositsTableModel* m_deposits = nullptr;
    TWorksTableModel* m_geolWorks = nullptr;
    TWorksTableModel* m_explWorks = nullptr;
    TWorksTableModel* m_production = nullptr;
    TReservesTableModel* m_reserves = nullptr;
    QList<TLicenceGrid*> m_grids; // in the order of the sheet
    QPushButton* m_addDeposit = nullptr;
    QPushButton* m_deleteDeposit = nullptr;
    QList<QAction*> m_documentActions; // of tables 4 to 6
};
