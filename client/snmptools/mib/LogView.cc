/*
 * Appends coloured result texts to a read-only log. AppendMarkup has SplitMarkup cut the text into
 * runs, and Colour turns each run's tag into the colour it is inserted with, so the document only
 * receives plain text and formats.
 */
#include "client/snmptools/mib/LogView.h"

#include <QFontDatabase>
#include <QTextCharFormat>
#include <QTextCursor>

#include "client/snmptools/mib/ResultMarkup.h"

CLogView::CLogView(QWidget* parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

QColor CLogView::Colour(int tag)
{
    switch (static_cast<EMarkupColour>(tag)) {
    case EMarkupColour::kRed: return QColor(255, 0, 0);
    case EMarkupColour::kBlue: return QColor(0, 0, 255);
    case EMarkupColour::kGreen: return QColor(0, 128, 0);
    case EMarkupColour::kDarkBlue: return QColor(0, 0, 128);
    // Also the answer for kNormal and for numbers outside the enum, so plain text follows the
    // palette.
    default: return QPalette().color(QPalette::WindowText);
    }
}

void CLogView::AppendMarkup(const std::string& text)
{
    if (text.empty()) return;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(Colour(static_cast<int>(EMarkupColour::kNormal)));
    cursor.insertText("\n", format);
    for (const CMarkupSegment& segment : SplitMarkup(text)) {
        format.setForeground(Colour(static_cast<int>(segment.colour)));
        // Line ends are "\r\n" in the markup; the document wants "\n".
        QString run = QString::fromStdString(segment.text);
        run.remove('\r');
        cursor.insertText(run, format);
    }
    // The insertions used a cursor of their own; the view scrolls to them only once its own cursor
    // is at the end.
    setTextCursor(cursor);
    ensureCursorVisible();
}
