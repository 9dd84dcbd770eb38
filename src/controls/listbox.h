// A list box that behaves as the handlers expect: entries written by index
// (append at the count, replace below it), never sorted, one selection at most.
// The click event is raised by the user only: a mouse press on an entry, or a
// keyboard move of the selection. Setting the selection from code raises nothing.
// As the platform's single-selection list box does, the user moves the
// selection but never takes it away: a click on the empty part, Ctrl+click or
// Ctrl+Space on the selected entry change nothing and raise nothing.
#pragma once

#include "core/error_frame.h"
#include "core/faces.h"
#include "plaintext.h"

#include <QListWidget>

#include <cstdint>

namespace dorvella {

// The selection command of a single-selection view, with the user's ways of
// emptying the selection taken out. Commands from code (no event) pass as they are.
QItemSelectionModel::SelectionFlags keepingSelection(QItemSelectionModel::SelectionFlags command,
                                                     const QModelIndex& index, const QEvent* event);

class ListBox : public QListWidget, public ListFace {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);

    // Up to 32,768 entries: one more than the largest 16-bit index.
    int listCount() const override;
    std::int16_t listIndex() const override;
    // Raises 380 outside -1 .. count - 1, leaving the selection.
    void setListIndex(int index) override;
    // The text at an index; "" at -1. Raises 381 below -1 or at the count and above.
    QString list(int index) const override;
    // Appends at the count, replaces below it; raises 381 anywhere else. Shown
    // in its visible form (a name whose bytes are not UTF-8, control
    // characters); list() gives back the text as it was written.
    void setList(int index, const QString& text) override;
    void clearEntries() override;
    // Replaces every entry with these, as setList() writes each.
    void setEntries(const QStringList& texts);

    QString toolTipText() const { return toolTipText_; }
    // Shown as plain text, whatever it looks like.
    void setToolTipText(const QString& text) override;

    Handler onClick;
    Handler onMouseDown;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    void raiseEvent(const Handler& handler);
    int selectedRow() const;

    QString toolTipText_;
};

}  // namespace dorvella
