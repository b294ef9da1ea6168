/*
 * Wraps column titles onto several lines and sizes the header to fit them. TitleLines breaks a
 * title to the section's present width, and both the painted option and the measured size take
 * their text from it, so the height reserved matches the lines drawn. A resized section can change
 * its number of lines, which is why each resize has the header's geometry worked out again.
 */
#include "client/controls/TableEditHeader.h"

#include <algorithm>

#include <QStyle>
#include <QStyleOptionHeader>

#include "client/controls/TextWrap.h"

CTableEditHeader::CTableEditHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setTextElideMode(Qt::ElideNone);
    setHighlightSections(false);
    // A narrower section may need more lines: the view asks for the
    // header's height again.
    connect(this, &QHeaderView::sectionResized, this, [this] {
        updateGeometry();
        emit geometriesChanged();
    });
}

QString CTableEditHeader::Title(int logicalIndex) const
{
    return model() != nullptr ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                              : QString();
}

int CTableEditHeader::Margin() const
{
    QStyleOptionHeader option;
    initStyleOption(&option);
    return style()->pixelMetric(QStyle::PM_HeaderMargin, &option, this);
}

QStringList CTableEditHeader::TitleLines(int logicalIndex) const
{
    return WrapCellText(fontMetrics(), Title(logicalIndex), sectionSize(logicalIndex) - 2 * Margin());
}

// The extra 1 is a spare pixel: a widest word of 40 with a margin of 4 gives 49, and TitleLines
// then wraps at 49 - 8 = 41. A section without a title needs 0.
int CTableEditHeader::WordWidth(int logicalIndex) const
{
    const QString title = Title(logicalIndex);
    return title.isEmpty() ? 0 : WidestWordWidth(fontMetrics(), title) + 2 * Margin() + 1;
}

QSize CTableEditHeader::sectionSizeFromContents(int logicalIndex) const
{
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.section = logicalIndex;
    option.text = TitleLines(logicalIndex).join('\n');
    QSize size = style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
    // The present width is the floor, so sizing to contents can widen a section but not narrow it.
    size.setWidth(std::max(size.width(), sectionSize(logicalIndex)));
    return size;
}

QSize CTableEditHeader::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    int height = 0;
    for (int i = 0; i < count(); ++i) {
        if (!isSectionHidden(i)) {
            height = std::max(height, sectionSizeFromContents(i).height());
        }
    }
    // With no visible section the base class's height stands.
    if (height > 0) {
        size.setHeight(height);
    }
    return size;
}

void CTableEditHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    // Replaces the text the base call has just filled in, so it must come after that call.
    option->text = TitleLines(logicalIndex).join('\n');
    if (auto* v2 = qstyleoption_cast<QStyleOptionHeaderV2*>(option)) {
        v2->textElideMode = Qt::ElideNone;
    }
}
