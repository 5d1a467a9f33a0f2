/*
 * Draws a horizontal table header as stacked bands, each spanning a range of columns and one or
 * more levels, with its text word-wrapped to the band's width. LevelHeights works out each level's
 * height from a minimum line count and the height each band's text needs. sizeHint adds these
 * heights, and BandRect turns a band into a rectangle from the same heights and the section
 * positions. paintEvent fills, outlines and labels each band's rectangle. Sections keep a fixed
 * size, and a resize calls updateGeometry so the header height is worked out again for the new
 * widths.
 */
#include "BandHeaderView.h"

#include <QPainter>
#include <QPaintEvent>

namespace {
// Padding on every side inside a band: TextHeight takes it twice off the width and adds it twice
// to the height, and paintEvent insets the text by it.
const int kMargin = 3;
}

// Levels and minLines are raised to at least 1, so LevelHeights always has one or more entries.
TBandHeaderView::TBandHeaderView(const QList<TBand>& bands, int levels, int minLines, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_bands(bands), m_levels(qMax(1, levels)),
      m_minLines(qMax(1, minLines))
{
    setSectionsClickable(false);
    setSectionsMovable(false);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setSectionResizeMode(QHeaderView::Fixed);
    setDefaultAlignment(Qt::AlignCenter);
    // A wider or narrower section changes how band text wraps, so the layout must ask for sizeHint
    // again.
    connect(this, &QHeaderView::sectionResized, this, [this] { updateGeometry(); });
}

QColor TBandHeaderView::BandBackground()
{
    return QColor(166, 202, 240);
}

int TBandHeaderView::TextHeight(const QString& text, int width) const
{
    // The 100000-pixel-tall box leaves the wrap free to grow downwards. The width is kept at 1 or
    // more for columns narrower than the margins. For example, a width of 80 lays the text out in
    // 74 px and adds 6 to its height.
    const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, qMax(1, width - 2 * kMargin), 100000),
                                                    Qt::AlignCenter | Qt::TextWordWrap, text);
    return bounds.height() + 2 * kMargin;
}

QList<int> TBandHeaderView::LevelHeights() const
{
    const int lineHeight = fontMetrics().lineSpacing();
    // Each level starts at its minimum. For example, minLines 2 with a line spacing of 16 gives
    // 2*16+6 = 38.
    QList<int> heights(m_levels, m_minLines * lineHeight + 2 * kMargin);
    // Single-level bands first, then bands over several levels stretch the last of them.
    for (int pass = 0; pass < 2; ++pass) {
        for (const TBand& band : m_bands) {
            // Pass 0 handles single-level bands and pass 1 the rest, so a multi-level band sees
            // heights already grown and adds only its shortfall. Bands whose level is outside
            // 0..m_levels-1 are skipped.
            if ((pass == 0) != (band.levelSpan == 1) || band.level < 0 || band.level >= m_levels)
                continue;
            int width = 0;
            for (int c = band.firstColumn; c <= band.lastColumn && c < count(); ++c)
                width += sectionSize(c);
            const int needed = TextHeight(band.text, width);
            // A span that reaches past the bottom is cut at the last level.
            const int last = qMin(m_levels - 1, band.level + band.levelSpan - 1);
            int have = 0;
            for (int l = band.level; l <= last; ++l)
                have += heights.at(l);
            // Only the band's lowest level grows. For example, two levels of 38 under a band
            // needing 100 have 76, so the lower level becomes 62.
            if (needed > have)
                heights[last] += needed - have;
        }
    }
    return heights;
}

QSize TBandHeaderView::sizeHint() const
{
    int height = 0;
    for (const int level : LevelHeights())
        height += level;
    // The width is the total length of all sections.
    return QSize(length(), height);
}

QSize TBandHeaderView::minimumSizeHint() const
{
    // The header is never squeezed below the height its band text needs.
    return sizeHint();
}

// Works out LevelHeights again on each call. Top is the sum of the levels above the band, and
// height is the sum of the levels it spans. Columns are clamped into the section range, and x
// comes from sectionViewportPosition so the rectangle follows horizontal scrolling.
QRect TBandHeaderView::BandRect(const TBand& band) const
{
    const QList<int> heights = LevelHeights();
    int top = 0;
    for (int l = 0; l < band.level && l < heights.size(); ++l)
        top += heights.at(l);
    int height = 0;
    for (int l = band.level; l < band.level + band.levelSpan && l < heights.size(); ++l)
        height += heights.at(l);
    const int first = qBound(0, band.firstColumn, count() - 1);
    const int last = qBound(0, band.lastColumn, count() - 1);
    const int left = sectionViewportPosition(first);
    const int right = sectionViewportPosition(last) + sectionSize(last);
    return QRect(left, top, right - left, height);
}

void TBandHeaderView::paintEvent(QPaintEvent*)
{
    // Returns early with no sections, before BandRect clamps columns to count()-1.
    if (count() == 0)
        return;
    QPainter painter(viewport());
    // Filling the whole viewport first gives areas that no band covers the band colour too.
    painter.fillRect(viewport()->rect(), BandBackground());
    const QColor line = palette().color(QPalette::Dark);
    for (const TBand& band : std::as_const(m_bands)) {
        const QRect rect = BandRect(band);
        painter.fillRect(rect, BandBackground());
        painter.setPen(line);
        // Only the right and bottom edges are drawn; the neighbouring bands' edges complete the
        // grid.
        painter.drawLine(rect.topRight(), rect.bottomRight());
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        painter.setPen(palette().color(QPalette::ButtonText));
        // The text is inset by the same margin that TextHeight allowed for, so wrapping matches
        // the computed height.
        painter.drawText(rect.adjusted(kMargin, kMargin, -kMargin, -kMargin),
                         Qt::AlignCenter | Qt::TextWordWrap, band.text);
    }
}
