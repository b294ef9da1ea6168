#pragma once

#include <QList>

class QDialog;
class QRect;
class QScreen;
class QSplitter;
class QWidget;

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

// A window whose size and place come from the settings (the main window, a
// tool's window), fitted as it is restored: the settings may come from a
// larger screen, or from one that is gone. `saved` is the geometry kept
// (frame excluded, as QWidget::geometry()); an invalid one stands for none,
// and the window's own size is placed. The size is bounded by the room of
// the screen it opens on, less the frame and title bar the window system
// adds; the place is moved so that the whole window and its title bar are
// on that screen; a place on no screen is replaced by one centred on its
// parent's screen, or the primary one. As QWidget::restoreGeometry() does,
// but for the settings' own keys.
void RestoreFitted(QWidget& window, const QRect& saved);
// The geometry RestoreFitted() gives `window` (which it does not change).
QRect FittedGeometry(const QWidget& window, const QRect& saved);

// A splitter's pane sizes from the settings, each bounded so that, on the
// screen its window opens on, the other panes keep their size hint (or
// least size): a pane saved wider than the smaller screen would leave them
// only their least.
void RestoreSplitterSizes(QSplitter& splitter, const QList<int>& saved);

} // namespace fwdialog
