#include "common/qt/DialogFit.h"

#include <QBoxLayout>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QEvent>
#include <QLabel>
#include <QMargins>
#include <QMetaObject>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QWindow>
#include <QStyle>

#include <algorithm>

namespace fwdialog {
namespace {

const char* const kScrolled = "fwdialogScrolled";

int ScrollBarExtent(const QWidget& widget)
{
    return widget.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &widget);
}

// The bottom line of a dialog's layout: a button box, a push button, or a
// row (a column, in a layout running across) of push buttons and spacing.
bool IsButtonLine(QLayoutItem* item)
{
    if (item == nullptr) {
        return false;
    }
    if (QWidget* widget = item->widget()) {
        return qobject_cast<QDialogButtonBox*>(widget) != nullptr || qobject_cast<QPushButton*>(widget) != nullptr;
    }
    QLayout* line = item->layout();
    if (line == nullptr) {
        return false;
    }
    bool button = false;
    for (int i = 0; i < line->count(); ++i) {
        QLayoutItem* part = line->itemAt(i);
        if (part->spacerItem() != nullptr) {
            continue;
        }
        if (part->widget() == nullptr || qobject_cast<QPushButton*>(part->widget()) == nullptr) {
            return false;
        }
        button = true;
    }
    return button;
}

QScrollArea* MakeScrollArea(QWidget* parent, QWidget* content)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName("dialogScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    return scroll;
}

// The dialog's layout moves into a scroll area (the layout takes its
// widgets along); its bottom line stays outside, in sight.
void ScrollContents(QDialog& dialog, QLayout& top, const QSize& wanted, const QRect& room)
{
    const QMargins margins = top.contentsMargins();
    auto* box = qobject_cast<QBoxLayout*>(&top);
    QLayoutItem* last = top.count() > 0 ? top.itemAt(top.count() - 1) : nullptr;
    const bool across = box != nullptr && (box->direction() == QBoxLayout::LeftToRight ||
                                           box->direction() == QBoxLayout::RightToLeft);
    QLayoutItem* line = (box != nullptr && IsButtonLine(last)) ? last : nullptr;
    auto* content = new QWidget;
    content->setLayout(&top);
    if (line != nullptr) {
        top.removeItem(line);
    }
    auto* scroll = MakeScrollArea(&dialog, content);
    auto* outer = new QBoxLayout(box != nullptr ? box->direction() : QBoxLayout::TopToBottom, &dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(scroll, 1);
    if (line != nullptr) {
        QLayout* row = line->layout();
        if (row != nullptr) {
            row->setParent(nullptr);
        } else {
            QWidget* buttons = line->widget();
            const Qt::Alignment alignment = line->alignment();
            delete line;
            auto* column = new QVBoxLayout;
            column->addWidget(buttons, 0, alignment);
            row = column;
        }
        row->setContentsMargins(across ? 0 : margins.left(), across ? margins.top() : 0, margins.right(),
                                margins.bottom());
        outer->addLayout(row);
    }
    dialog.setProperty(kScrolled, true);
    // As wide as the contents want with the scroll bar beside them, as far
    // as the screen goes.
    const int bar = ScrollBarExtent(*scroll);
    const int width = std::min(std::max(wanted.width(), content->minimumSizeHint().width()) + bar, room.width());
    scroll->setMinimumWidth(std::min(content->minimumSizeHint().width() + bar, width));
    outer->activate();
    dialog.resize(width, std::min(std::max(wanted.height(), outer->totalMinimumSize().height()), room.height()));
}

// A message box sizes itself when shown, from its text: a text too tall
// goes into a scroll area of the height left, wrapped at the width the box
// would give it.
void FitMessageBox(QMessageBox& message, const QRect& room)
{
    auto* grid = qobject_cast<QGridLayout*>(message.layout());
    auto* label = message.findChild<QLabel*>("qt_msgbox_label");
    const int index = grid != nullptr && label != nullptr ? grid->indexOf(label) : -1;
    if (index < 0) {
        return;
    }
    message.ensurePolished();
    // The box wraps its text at about half the screen, at most 500 pixels.
    const int wrapAt = std::min(room.width() / 2, 500);
    label->setWordWrap(true);
    const int textHeight = label->heightForWidth(wrapAt);
    // Below the text: the buttons, and the margins around both.
    const QMargins margins = grid->contentsMargins();
    const auto* buttons = message.findChild<QDialogButtonBox*>();
    const int rest = margins.top() + margins.bottom() + std::max(grid->verticalSpacing(), 0) +
                     (buttons != nullptr ? buttons->sizeHint().height() : 0);
    if (textHeight + rest <= room.height()) {
        return;
    }
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    delete grid->takeAt(index);
    auto* scroll = MakeScrollArea(&message, label);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Wider than the box's wrapping width, so that the box keeps the text
    // wrapped when it sizes itself.
    scroll->setMinimumWidth(wrapAt + ScrollBarExtent(*scroll) + 1);
    scroll->setFixedHeight(std::max(room.height() - rest, label->fontMetrics().lineSpacing()));
    grid->addWidget(scroll, row, column, rowSpan, columnSpan);
    // What the box will measure: the text's part gives way to the rest.
    grid->activate();
    const int over = grid->totalMinimumSize().height() - room.height();
    if (over > 0) {
        scroll->setFixedHeight(std::max(scroll->minimumHeight() - over, label->fontMetrics().lineSpacing()));
    }
    message.setProperty(kScrolled, true);
}

// Fits a dialog that is up again after its size changed, then moves it
// back onto its screen: a dialog that grows downwards from where it opened
// would leave its bottom line below the screen.
class CRefit : public QObject {
public:
    static constexpr const char* kName = "fwdialogRefit";
    explicit CRefit(QDialog& dialog) : QObject(&dialog), m_dialog(dialog)
    {
        setObjectName(kName);
        dialog.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_dialog && event->type() == QEvent::Resize && m_dialog.isVisible() && !m_due) {
            // Once the change is complete (a layout may resize in steps),
            // and outside the resize's own delivery.
            m_due = true;
            QMetaObject::invokeMethod(this, [this] { Refit(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Refit()
    {
        m_due = false;
        if (!m_dialog.isVisible()) {
            return;
        }
        FitToScreen(m_dialog);
        QScreen* screen = m_dialog.screen();
        if (screen == nullptr) {
            return;
        }
        const QRect room = screen->availableGeometry();
        const QRect frame = m_dialog.frameGeometry();
        // The right and bottom edges first, so that a dialog as large as
        // the room keeps its title bar in sight.
        const int x = std::max(room.left(), std::min(frame.left(), room.right() - frame.width() + 1));
        const int y = std::max(room.top(), std::min(frame.top(), room.bottom() - frame.height() + 1));
        if (x != frame.left() || y != frame.top()) {
            // A window's position is that of its frame.
            m_dialog.move(x, y);
        }
    }

    QDialog& m_dialog;
    bool m_due = false;
};

} // namespace

void KeepFitted(QDialog& dialog)
{
    if (dialog.findChild<QObject*>(CRefit::kName, Qt::FindDirectChildrenOnly) == nullptr) {
        new CRefit(dialog);
    }
}

QScreen* ScreenOf(const QDialog& dialog)
{
    // Where Qt places it: over its parent's window, or where the pointer is.
    if (const QWidget* parent = dialog.parentWidget()) {
        if (QScreen* screen = parent->window()->screen()) {
            return screen;
        }
    }
    if (QGuiApplication::primaryScreen() != nullptr &&
        QGuiApplication::primaryScreen()->virtualSiblings().size() > 1) {
        if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) {
            return screen;
        }
    }
    return dialog.screen();
}

QRect RoomFor(const QDialog& dialog)
{
    QScreen* screen = ScreenOf(dialog);
    if (screen == nullptr) {
        return QRect();
    }
    // The window system adds a title bar and a frame around the dialog.
    const QStyle* style = dialog.style();
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &dialog);
    const int border = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &dialog);
    return screen->availableGeometry().adjusted(border, title + border, -border, -border);
}

void FitToScreen(QDialog& dialog)
{
    const QRect room = RoomFor(dialog);
    if (room.isEmpty() || dialog.property(kScrolled).toBool()) {
        return;
    }
    // A least size of its own larger than the screen gives way to it.
    const QSize minimum = dialog.minimumSize();
    if (minimum.width() > room.width() || minimum.height() > room.height()) {
        dialog.setMinimumSize(minimum.boundedTo(room.size()));
    }
    if (auto* message = qobject_cast<QMessageBox*>(&dialog)) {
        FitMessageBox(*message, room);
        return;
    }
    // Sizes as the style will draw them.
    dialog.ensurePolished();
    QLayout* top = dialog.layout();
    if (top != nullptr) {
        top->activate();
    }
    const QSize least = top != nullptr ? top->totalMinimumSize() : dialog.minimumSizeHint();
    const QSize wanted =
        (dialog.testAttribute(Qt::WA_Resized) ? dialog.size() : dialog.sizeHint()).expandedTo(least);
    if (wanted.width() <= room.width() && wanted.height() <= room.height()) {
        // Qt places it on the screen as it shows it.
        return;
    }
    // A wrapped text needs its height at the width it gets, more than the
    // least its layout states.
    int leastHeight = least.height();
    if (top != nullptr && top->hasHeightForWidth()) {
        leastHeight = std::max(leastHeight, top->totalHeightForWidth(std::min(wanted.width(), room.width())));
    }
    if (top == nullptr || (least.width() <= room.width() && leastHeight <= room.height())) {
        // Its layout gives way (a list, a grid, a text box) as far as it must.
        dialog.resize(wanted.boundedTo(room.size()));
    } else {
        ScrollContents(dialog, *top, wanted, room);
    }
}

namespace {

// The screen a restored window opens on: the one its saved place is on, else
// its parent's, else the primary one. `placed`: the saved place is on it.
QScreen* ScreenFor(const QWidget& window, const QRect& saved, bool& placed)
{
    QScreen* screen = saved.isValid() ? QGuiApplication::screenAt(saved.center()) : nullptr;
    placed = screen != nullptr;
    if (screen == nullptr && window.parentWidget() != nullptr) {
        screen = window.parentWidget()->window()->screen();
    }
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

// The frame and title bar the window system puts around a window: what it
// says once the window has one, at least what the style draws.
QMargins FrameAround(const QWidget& window)
{
    const QStyle* style = window.style();
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    const int border = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &window);
    QMargins frame(border, title + border, border, border);
    if (const QWindow* handle = window.windowHandle()) {
        const QMargins real = handle->frameMargins();
        frame = QMargins(std::max(frame.left(), real.left()), std::max(frame.top(), real.top()),
                         std::max(frame.right(), real.right()), std::max(frame.bottom(), real.bottom()));
    }
    return frame;
}

// Fits a restored window once more as it shows, when the window system
// says what frame it puts around it (more than the style's guess, it may be).
class CFitOnShow : public QObject {
public:
    static constexpr const char* kName = "fwdialogFitOnShow";
    explicit CFitOnShow(QWidget& window) : QObject(&window), m_window(window)
    {
        setObjectName(kName);
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_window && event->type() == QEvent::Show) {
            m_window.removeEventFilter(this);
            // Once the window system has placed it.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!(m_window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
                        const QRect fitted = FittedGeometry(m_window, m_window.geometry());
                        if (fitted != m_window.geometry()) {
                            m_window.setGeometry(fitted);
                        }
                    }
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& m_window;
};

} // namespace

QRect FittedGeometry(const QWidget& window, const QRect& saved)
{
    bool placed = false;
    QScreen* screen = ScreenFor(window, saved, placed);
    if (screen == nullptr) {
        return saved.isValid() ? saved : window.geometry();
    }
    const QRect room = screen->availableGeometry().marginsRemoved(FrameAround(window));
    const QSize size = (saved.isValid() ? saved.size() : window.size()).boundedTo(room.size());
    const QPoint at = placed ? saved.topLeft()
                             : room.topLeft() + QPoint((room.width() - size.width()) / 2,
                                                       (room.height() - size.height()) / 2);
    // The right and bottom edges first, so that a window as large as the
    // room keeps its title bar in sight.
    const int x = std::max(room.left(), std::min(at.x(), room.right() - size.width() + 1));
    const int y = std::max(room.top(), std::min(at.y(), room.bottom() - size.height() + 1));
    return QRect(QPoint(x, y), size);
}

void RestoreFitted(QWidget& window, const QRect& saved)
{
    const QRect fitted = FittedGeometry(window, saved);
    // A least size of its own larger than the room gives way to it.
    const QSize minimum = window.minimumSize();
    if (minimum.width() > fitted.width() || minimum.height() > fitted.height()) {
        window.setMinimumSize(minimum.boundedTo(fitted.size()));
    }
    window.setGeometry(fitted);
    if (!window.isVisible() && window.findChild<QObject*>(CFitOnShow::kName, Qt::FindDirectChildrenOnly) == nullptr) {
        new CFitOnShow(window);
    }
}

void RestoreSplitterSizes(QSplitter& splitter, const QList<int>& saved)
{
    bool placed = false;
    QScreen* screen = ScreenFor(*splitter.window(), QRect(), placed);
    if (screen == nullptr) {
        splitter.setSizes(saved);
        return;
    }
    const bool across = splitter.orientation() == Qt::Horizontal;
    const QSize room = screen->availableGeometry().size();
    const int extent = across ? room.width() : room.height();
    // What the other panes need to be of use (their size hint, their least
    // size), and the handles between them.
    int least = 0;
    QList<int> leasts;
    for (int i = 0; i < splitter.count(); ++i) {
        const QSize pane = splitter.widget(i)->sizeHint().expandedTo(splitter.widget(i)->minimumSize());
        leasts.append(std::max(0, across ? pane.width() : pane.height()));
        least += leasts.back() + (i > 0 ? splitter.handleWidth() : 0);
    }
    QList<int> sizes = saved;
    for (int i = 0; i < sizes.size() && i < leasts.size(); ++i) {
        const int most = std::max(leasts[i], extent - (least - leasts[i]));
        sizes[i] = std::min(sizes[i], most);
    }
    splitter.setSizes(sizes);
}

int ExecFitted(QDialog& dialog)
{
    FitToScreen(dialog);
    KeepFitted(dialog);
    return dialog.exec();
}

} // namespace fwdialog
