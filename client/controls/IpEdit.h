#pragma once

#include <QLineEdit>

// The box of one octet of a dotted IPv4 address, in a row of boxes the
// operator types from box to box. It takes digits only, up to 255.
class CIpEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CIpEdit(QWidget* parent = nullptr);

    // A '.' moves to the next box when this one is not empty and nothing is
    // selected; it is never inserted.
    bool m_bDotToNextField = false;
    // Letters are dropped.
    bool m_bNoLetters = false;
    // The third character moves to the next box.
    bool m_bAutoTab = false;

    // Whether a text is one octet (empty included: nothing typed yet).
    static bool IsOctetText(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
