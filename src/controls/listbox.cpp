#include "listbox.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace dorvella {

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
}

int ListBox::listCount() const {
    return count();
}

std::int16_t ListBox::listIndex() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? std::int16_t{-1} : to16(row(selected.first()));
}

void ListBox::setListIndex(int index) {
    if (index < -1 || index >= count()) raiseError(err::kInvalidPropertyValue);
    if (index == -1) {
        clearSelection();
        setCurrentRow(-1, QItemSelectionModel::Clear);
        return;
    }
    setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    scrollToItem(item(index));
}

QString ListBox::list(int index) const {
    if (index == -1) return {};
    if (index < -1 || index >= count()) raiseError(err::kInvalidPropertyArrayIndex);
    return item(index)->text();
}

void ListBox::setList(int index, const QString& text) {
    if (index == count()) {
        // Appending must not move the selection or the current row.
        addItem(text);
    } else if (index >= 0 && index < count()) {
        item(index)->setText(text);
    } else {
        raiseError(err::kInvalidPropertyArrayIndex);
    }
}

void ListBox::clearEntries() {
    clear();
}

void ListBox::raiseEvent(const Handler& handler) {
    if (handler) dispatch(handler);
}

void ListBox::mousePressEvent(QMouseEvent* event) {
    QListWidget::mousePressEvent(event);
    raiseEvent(onMouseDown);
    if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint()))
        raiseEvent(onClick);
}

void ListBox::keyPressEvent(QKeyEvent* event) {
    const int before = listIndex();
    QListWidget::keyPressEvent(event);
    if (listIndex() != before && listIndex() != -1) raiseEvent(onClick);
}

}  // namespace dorvella
