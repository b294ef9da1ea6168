#pragma once

#include <QHeaderView>

// The editable grid's column header: a title too wide for its column is
// broken at its blanks onto more lines, never inside a word and never
// shortened with dots, and the header is as tall as its tallest title.
class CTableEditHeader : public QHeaderView {
public:
    explicit CTableEditHeader(QWidget* parent);

    // The title's lines in the section's present width.
    QStringList TitleLines(int logicalIndex) const;
    // The narrowest section that keeps every word of the title whole.
    int WordWidth(int logicalIndex) const;

    QSize sizeHint() const override;

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;

private:
    QString Title(int logicalIndex) const;
    int Margin() const;
};
