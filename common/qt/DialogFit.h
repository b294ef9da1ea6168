#pragma once

class QDialog;
class QRect;
class QScreen;

namespace fwdialog {

// Before a dialog is shown: fits it onto the available geometry of the
// screen it opens on (its parent window's), so that its bottom line (OK,
// Cancel) is on the screen whatever the screen's size; Qt then places it
// there. A dialog that fits is left as it is; one whose layout can give
// way is made smaller; one whose least size is still too large scrolls,
// its buttons kept below the scrolled part. A message box too tall scrolls
// its text.
void FitToScreen(QDialog& dialog);

// From now on, whenever the dialog changes its size while it is up (a list
// that grows, a part that unfolds), it is fitted again by the same rule and
// moved back onto the available geometry of its screen. Open() and
// ExecFitted() do this for every dialog they open.
void KeepFitted(QDialog& dialog);

// The operator tools' modal loop (their windows go on only once a dialog
// is answered): the dialog fitted, then exec().
int ExecFitted(QDialog& dialog);

// The screen `dialog` opens on, and the room it has there: the screen's
// available geometry less the frame the window system puts around it.
QScreen* ScreenOf(const QDialog& dialog);
QRect RoomFor(const QDialog& dialog);

} // namespace fwdialog
