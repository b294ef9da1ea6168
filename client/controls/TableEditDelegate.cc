/*
 * Opens, fills, checks and closes the editors of the grid's cells. The view calls createEditor and
 * setEditorData to begin an edit; keys and focus changes then pass through eventFilter, which asks
 * AcceptEditor whether the text may leave. LeaveEditor commits through setModelData, closes the
 * editor and lets the grid make the move. The starting text is kept as a property on the editor
 * itself, so later steps can tell an untouched text from a changed one.
 */
#include "client/controls/TableEditDelegate.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include "client/controls/TableEditCtrl.h"
#include "common/qt/Prompter.h"

namespace {

// Name of the property that holds a line editor's starting text. Its presence also marks the
// editor as already filled.
const char* const kInitialText = "fwInitialText";

ECellType TypeOf(const QModelIndex& index)
{
    return static_cast<ECellType>(index.data(CTableEditModel::kCellTypeRole).toInt());
}

} // namespace

CTableEditDelegate::CTableEditDelegate(CTableEditCtrl& grid, CPrompter& prompter)
    : QStyledItemDelegate(&grid), m_grid(grid), m_prompter(prompter)
{
}

QWidget* CTableEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const ECellType type = TypeOf(index);
    // Choices decide before the type does: a cell that has them gets the list whatever its type
    // is.
    if (index.data(CTableEditModel::kHasChoicesRole).toBool()) {
        auto* combo = new QComboBox(parent);
        combo->setFrame(false);
        QStringList choices = index.data(CTableEditModel::kChoicesRole).toStringList();
        // An ordered list keeps its order; other choice lists are sorted.
        if (type != ECellType::typeOrderedList) {
            choices.sort(Qt::CaseInsensitive);
        }
        combo->addItems(choices);
        return combo;
    }
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    if (type == ECellType::typePassword) {
        edit->setEchoMode(QLineEdit::Password);
    }
    return edit;
}

void CTableEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // The cell's value is always one of the choices.
        int at = combo->findText(text, Qt::MatchFixedString);
        if (at < 0) {
            combo->addItem(text);
            at = combo->count() - 1;
        }
        combo->setCurrentIndex(at);
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        // A password editor starts empty; the stored one is never shown.
        const QString initial = TypeOf(index) == ECellType::typePassword ? QString() : text;
        if (edit->property(kInitialText).isValid()) {
            return; // the model changed under an open editor: keep what was typed
        }
        edit->setProperty(kInitialText, initial);
        edit->setText(initial);
        edit->selectAll();
    }
}

// Writes only a real change; an unchanged text returns before the model is touched. A combo's text
// is not checked against the type, as it comes from the list.
void CTableEditDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    QString text;
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        text = combo->currentText();
        if (text == index.data(Qt::EditRole).toString()) {
            return;
        }
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        text = edit->text();
        if (TypeOf(index) == ECellType::typePassword) {
            // A password changes only when the operator typed one: opening
            // and leaving the cell never blanks it.
            if (!edit->isModified()) {
                return;
            }
        } else if (text == edit->property(kInitialText).toString()) {
            return;
        }
        // Checked here as well, so a commit that did not pass through AcceptEditor cannot store a
        // text the type refuses.
        if (!IsValidCellText(TypeOf(index), text)) {
            return;
        }
    } else {
        return;
    }
    model->setData(index, text, Qt::EditRole);
}

void CTableEditDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

// Only line editors can be refused. An unchanged text is accepted even when it is not valid, so
// the operator can leave a cell that already held a bad value. The type comes from the grid's
// current cell, which must still be the one being edited.
bool CTableEditDelegate::AcceptEditor(QWidget* editor, bool tell)
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (edit == nullptr) {
        return true;
    }
    const QModelIndex index = m_grid.currentIndex();
    const ECellType type = TypeOf(index);
    if (edit->text() == edit->property(kInitialText).toString() || IsValidCellText(type, edit->text())) {
        return true;
    }
    if (tell && !m_telling) {
        // The message box takes the focus from the editor, and the FocusOut that follows would ask
        // again and open a second box; the flag prevents this.
        m_telling = true;
        m_prompter.MessageBox(&m_grid, CellTypeMessage(type), QApplication::applicationName(), CPrompter::kWarning,
                              CPrompter::kOk);
        m_telling = false;
        edit->setFocus();
        edit->selectAll();
    }
    return false;
}

void CTableEditDelegate::LeaveEditor(QWidget* editor, int key)
{
    // The commit must come before the close, because the commit reads the text from the editor. A
    // key of -1 ends the edit without a move.
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (key >= 0) {
        m_grid.MoveAfterEditKey(key);
    }
}

bool CTableEditDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<QWidget*>(object);
    if (editor == nullptr) {
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool combo = qobject_cast<QComboBox*>(editor) != nullptr;
        switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            break;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (combo) {
                return false; // the drop-down list's own arrows
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Ends the edit, never the dialog around the grid.
            key->accept();
            if (AcceptEditor(editor, true)) {
                LeaveEditor(editor, -1);
                emit EditEnded();
            }
            return true;
        case Qt::Key_Escape:
            key->accept();
            // Closes without a commit, so the typed text is dropped.
            emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
            return true;
        default:
            return false;
        }
        key->accept();
        if (AcceptEditor(editor, true)) {
            LeaveEditor(editor, key->key());
        }
        return true;
    }
    if (event->type() == QEvent::FocusOut && !m_telling) {
        // When another window becomes active the editor stays open with its text; the base class
        // is not asked, since it could commit and close it.
        if (!editor->isActiveWindow() || QApplication::focusWidget() == nullptr) {
            return false;
        }
        if (!AcceptEditor(editor, true)) {
            // Returning true keeps the event from the base class, which would otherwise close the
            // editor on the refused text.
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
