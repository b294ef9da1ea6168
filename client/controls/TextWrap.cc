/*
 * Splits text at blanks and packs the words greedily into lines of a given pixel width, measuring
 * with the caller's font metrics.
 */
#include "client/controls/TextWrap.h"

#include <algorithm>

#include <QFontMetrics>
#include <QRegularExpression>

QStringList TextWords(const QString& text)
{
    static const QRegularExpression blanks("\\s+");
    return text.split(blanks, Qt::SkipEmptyParts);
}

int WidestWordWidth(const QFontMetrics& metrics, const QString& text)
{
    int widest = 0;
    for (const QString& word : TextWords(text)) {
        widest = std::max(widest, metrics.horizontalAdvance(word));
    }
    return widest;
}

QStringList WrapCellText(const QFontMetrics& metrics, const QString& text, int width)
{
    QStringList lines;
    for (const QString& paragraph : text.split('\n')) {
        // A paragraph that fits keeps its blanks as they are; a wrapped one has each run reduced
        // to one space.
        if (metrics.horizontalAdvance(paragraph) <= width) {
            lines.append(paragraph);
            continue;
        }
        QString line;
        for (const QString& word : TextWords(paragraph)) {
            const QString longer = line.isEmpty() ? word : line + ' ' + word;
            // At 10 pixels a character and width 60, "net price" measures 90 and becomes "net" and
            // "price". The test for an empty line keeps an overwide first word from leaving a
            // blank line before it.
            if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
                lines.append(line);
                line = word;
            } else {
                line = longer;
            }
        }
        lines.append(line);
    }
    return lines;
}
