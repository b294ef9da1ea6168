#pragma once

#include <QStringList>

class QFontMetrics;

// Texts shown in a given width are broken only at blanks (and line breaks),
// never inside a word: what a page cell or a grid header shows is its own
// words, whole and in order.

// The text's words: the runs between blanks.
QStringList TextWords(const QString& text);
// The width of the text's widest word; 0 for a text without one.
int WidestWordWidth(const QFontMetrics& metrics, const QString& text);
// The lines a cell of that width shows: broken only between words; a word
// wider than the cell stays whole on a line of its own.
QStringList WrapCellText(const QFontMetrics& metrics, const QString& text, int width);
