/*
 * Implements the list box that handlers drive by index. Entries are written through write(), which
 * keeps the text as given whenever the shown form differs. keepingSelection filters every
 * selection command a user gesture makes, so the user can move the selection but not empty it. The
 * mouse and key handlers compare rows or the entry under the pointer to decide whether a click
 * event is raised.
 */
#include "listbox.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace dorvella {

namespace {

// Where an entry keeps its text when what it shows differs from it.
constexpr int kTextRole = Qt::UserRole + 1;

void write(QListWidgetItem& item, const QString& text) {
    const QString shown = platform::visibleName(text);
    item.setText(shown);
    // The role is filled only when the shown form differs, so list() gives back the text exactly
    // as it was written.
    item.setData(kTextRole, shown == text ? QVariant() : QVariant(text));
}

}  // namespace

QItemSelectionModel::SelectionFlags keepingSelection(QItemSelectionModel::SelectionFlags command,
                                                     const QModelIndex& index,
                                                     const QEvent* event) {
    // A command with no event comes from code, such as setListIndex(-1), and passes unchanged.
    if (!event) return command;
    const bool empties =
        command.testAnyFlags(QItemSelectionModel::Deselect | QItemSelectionModel::Toggle |
                             QItemSelectionModel::Clear) &&
        !command.testFlag(QItemSelectionModel::Select);
    // A click on the empty part (invalid index) or Ctrl+click on the selected entry (Toggle
    // without Select) gives NoUpdate; ClearAndSelect also carries Select, so it passes.
    return !index.isValid() || empties ? QItemSelectionModel::NoUpdate : command;
}

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Unsorted, so an entry stays at the index it was written to.
    setSortingEnabled(false);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
}

int ListBox::listCount() const {
    return count();
}

int ListBox::selectedRow() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    // Returns -1 when nothing is selected, which the key handler uses to tell "moved onto an
    // entry".
    return selected.isEmpty() ? -1 : row(selected.first());
}

std::int16_t ListBox::listIndex() const {
    return to16(selectedRow());
}

void ListBox::setListIndex(int index) {
    if (index < -1 || index >= count()) raiseError(err::kInvalidPropertyValue);
    if (index == -1) {
        clearSelection();
        setCurrentRow(-1, QItemSelectionModel::Clear);
        return;
    }
    // With 3 entries, 0 to 2 select and scroll; 3 or -2 raise before anything changes.
    setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    scrollToItem(item(index));
}

QString ListBox::list(int index) const {
    // -1 is answered before the range check, so it never raises.
    if (index == -1) return {};
    if (index < -1 || index >= count()) raiseError(err::kInvalidPropertyArrayIndex);
    const QVariant text = item(index)->data(kTextRole);
    return text.isValid() ? text.toString() : item(index)->text();
}

void ListBox::setList(int index, const QString& text) {
    // With 2 entries, index 2 appends, 0 or 1 replaces, and 3 or -1 raise 381.
    if (index == count()) {
        // Appending must not move the selection or the current row.
        auto* entry = new QListWidgetItem;
        write(*entry, text);
        addItem(entry);
    } else if (index >= 0 && index < count()) {
        write(*item(index), text);
    } else {
        raiseError(err::kInvalidPropertyArrayIndex);
    }
}

void ListBox::clearEntries() {
    clear();
}

void ListBox::setEntries(const QStringList& texts) {
    clear();
    for (const QString& text : texts) {
        auto* entry = new QListWidgetItem;
        write(*entry, text);
        addItem(entry);
    }
}

void ListBox::setToolTipText(const QString& text) {
    // The text is kept as given for toolTipText(); only what is shown is made plain.
    toolTipText_ = text;
    setToolTip(plainToolTip(text));
}

void ListBox::raiseEvent(const Handler& handler) {
    // An unset handler is skipped, so a control with no handlers raises nothing.
    if (handler) inErrorFrame(this, handler);
}

QItemSelectionModel::SelectionFlags ListBox::selectionCommand(const QModelIndex& index,
                                                              const QEvent* event) const {
    return keepingSelection(QListWidget::selectionCommand(index, event), index, event);
}

void ListBox::mousePressEvent(QMouseEvent* event) {
    inErrorFrame(this, [&] {
        // The entry and its selected state are read before the base handler runs, as the press may
        // change them.
        const QListWidgetItem* under = itemAt(event->position().toPoint());
        // Ctrl+click on the selected entry would take the selection away; it
        // changes nothing, so it is no click.
        const bool keeps =
            under && under->isSelected() && event->modifiers().testFlag(Qt::ControlModifier);
        QListWidget::mousePressEvent(event);
        // A mouse-down is raised for every press, even on the empty part; a click needs the left
        // button on an entry.
        raiseEvent(onMouseDown);
        if (event->button() == Qt::LeftButton && under && !keeps) raiseEvent(onClick);
    });
}

void ListBox::keyPressEvent(QKeyEvent* event) {
    inErrorFrame(this, [&] {
        // Rows, not 16-bit indices: moving the selection past row 32,767 is
        // the click handler's error to raise, inside its own frame.
        const int before = selectedRow();
        QListWidget::keyPressEvent(event);
        const int after = selectedRow();
        // Only a move onto an entry counts; a key that leaves the selection where it was raises
        // nothing.
        if (after != before && after != -1) raiseEvent(onClick);
    });
}

}  // namespace dorvella
