#pragma once

#include <QHeaderView>
#include <QList>
#include <QString>

// The heading of a licence table as the printed form has it: bands over one or more
// columns, nested in levels, each band's text wrapped to its width. A table with plain
// column headings has one level with one band per column.
class TBandHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    struct TBand
    {
        QString text;
        int firstColumn = 0;
        int lastColumn = 0;
        int level = 0;     // 0 is the top
        int levelSpan = 1; // levels the band covers downwards
    };

    // minLines: each level is at least this many text lines high.
    TBandHeaderView(const QList<TBand>& bands, int levels, int minLines, QWidget* parent = nullptr);

    const QList<TBand>& Bands() const { return m_bands; }
    // Where a band is drawn, in the header's coordinates.
    QRect BandRect(const TBand& band) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static QColor BandBackground();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<int> LevelHeights() const;
    int TextHeight(const QString& text, int width) const;

    QList<TBand> m_bands;
    int m_levels;
    int m_minLines;
};
