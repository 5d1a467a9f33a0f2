#pragma once

#include <QDate>
#include <QVariant>
#include <QWidget>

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

signals:
    // Tab left the last table (forward) or Shift+Tab the first (backward).
    void TabOutForward();
    void TabOutBackward();
};
