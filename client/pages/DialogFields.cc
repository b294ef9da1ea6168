/*
 * Builds and adjusts form controls for dialogs: labelled edits and combo boxes in a grid, an edit
 * widened to fit its text, and the "Auto-Update" group box. MakeAutoUpdateBox lays out the box and
 * returns plain pointers to its controls, which Qt's parent widgets own.
 * STimeRangeControls::Update later sets which of the time controls can be used.
 */
#include "client/pages/DialogFields.h"

#include <QComboBox>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

QLineEdit* AddField(QGridLayout* grid, QWidget* parent, const char* label, int row, int column, int span)
{
    auto* edit = new QLineEdit(parent);
    auto* text = new QLabel(label, parent);
    // As the label's buddy, the edit gets the focus when the label's shortcut key is pressed, if
    // its text defines one.
    text->setBuddy(edit);
    grid->addWidget(text, row, column);
    grid->addWidget(edit, row, column + 1, 1, span);
    return edit;
}

void FitFieldToText(QLineEdit* edit)
{
    // Measures the text the edit holds now, so the text must be set before this call.
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.state |= QStyle::State_Sunken;
    // The edit keeps 2 pixels each side of its text besides its margins.
    const QMargins margins = edit->textMargins();
    // A text 100 pixels wide without margins asks for 105: the text, 4 for both sides and 1 more.
    const QSize text(edit->fontMetrics().horizontalAdvance(edit->text()) + 4 + margins.left() + margins.right() + 1,
                     edit->fontMetrics().height());
    const int width = edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, edit).width();
    // The minimum width only grows. The limit applies to the measured width, so a larger minimum
    // set earlier is kept.
    edit->setMinimumWidth(std::max(edit->minimumWidth(), std::min(width, kMaxFitFieldWidth)));
}

QComboBox* AddCombo(QGridLayout* grid, QWidget* parent, QLabel* label, int row, int column)
{
    auto* combo = new QComboBox(parent);
    label->setBuddy(combo);
    grid->addWidget(label, row, column);
    grid->addWidget(combo, row, column + 1);
    return combo;
}

void STimeRangeControls::Update(bool rangeSupported, bool rangeEmpty) const
{
    // Without range support the note is hidden and only the time of day can be used. With support,
    // an empty range leaves both inputs open, while a filled range disables the time of day and
    // greys the note.
    deprecated->setVisible(rangeSupported);
    deprecated->setEnabled(rangeSupported && rangeEmpty);
    range->setEnabled(rangeSupported);
    rangeLabel->setEnabled(rangeSupported);
    timeOfDayLabel->setEnabled(!rangeSupported || rangeEmpty);
    timeOfDay->setEnabled(!rangeSupported || rangeEmpty);
}

SAutoUpdateBox MakeAutoUpdateBox(QWidget* parent, const char* deprecatedText)
{
    SAutoUpdateBox b;
    b.box = new QGroupBox("Auto-Update", parent);
    auto* u = new QGridLayout(b.box);
    b.restart = new QCheckBox("Enable On Restart", b.box);
    b.periodic = new QCheckBox("Enable Periodic", b.box);
    u->addWidget(b.restart, 0, 0, 1, 2);
    u->addWidget(b.periodic, 1, 0, 1, 2);
    // The label takes column 0 and the combo column 1, which leaves column 2 of the same row for
    // the time unit.
    b.updatePeriod = AddCombo(u, b.box, new QLabel("Update Every", b.box), 2, 0);
    b.timeUnit = new QComboBox(b.box);
    u->addWidget(b.timeUnit, 2, 2);
    // Built by hand and not with AddField, which does not return its label, because Update must
    // reach this label too.
    b.time.rangeLabel = new QLabel("Time Range", b.box);
    b.time.range = new QLineEdit(b.box);
    b.time.rangeLabel->setBuddy(b.time.range);
    u->addWidget(b.time.rangeLabel, 3, 0);
    u->addWidget(b.time.range, 3, 1);
    b.time.timeOfDayLabel = new QLabel("Time of Day", b.box);
    b.time.timeOfDay = AddCombo(u, b.box, b.time.timeOfDayLabel, 4, 0);
    b.time.deprecated = new QLabel(deprecatedText, b.box);
    // The note starts as Update would leave it without range support. The other time controls stay
    // enabled until Update is called.
    b.time.deprecated->hide();
    b.time.deprecated->setEnabled(false);
    u->addWidget(b.time.deprecated, 5, 0);
    // The box has a parent but is in no layout yet, so the caller has to place it.
    return b;
}
