#include "client/controls/IpEdit.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>

namespace {

// 0 to 255 without leading zeros, or nothing yet.
const QRegularExpression& OctetPattern()
{
    static const QRegularExpression octet(QStringLiteral("^(25[0-5]|2[0-4][0-9]|1[0-9]{2}|[1-9]?[0-9])?$"));
    return octet;
}

} // namespace

CIpEdit::CIpEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new QRegularExpressionValidator(OctetPattern(), this));
    setMaxLength(3);
}

bool CIpEdit::IsOctetText(const QString& text)
{
    return OctetPattern().match(text).hasMatch();
}

void CIpEdit::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    if (m_bDotToNextField && typed == QStringLiteral(".")) {
        if (!text().isEmpty() && !hasSelectedText()) {
            focusNextChild();
        }
        event->accept();
        return;
    }
    if (m_bNoLetters && typed.size() == 1 && typed.at(0).isLetter()) {
        event->accept();
        return;
    }
    const QString before = text();
    QLineEdit::keyPressEvent(event);
    // Only a character that went in moves on (not a refused one, nor a
    // cursor key in a full box).
    if (m_bAutoTab && text() != before && text().size() >= 3) {
        focusNextChild();
    }
}
