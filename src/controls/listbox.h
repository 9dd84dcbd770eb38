// A list box that behaves as the handlers expect: entries written by index
// (append at the count, replace below it), never sorted, one selection at most.
// The click event is raised by the user only: a mouse press on an entry, or a
// keyboard move of the selection. Setting the selection from code raises nothing.
#pragma once

#include "dispatch.h"

#include <QListWidget>

#include <cstdint>

namespace dorvella {

class ListBox : public QListWidget {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);

    // Up to 32,768 entries: one more than the largest 16-bit index.
    int listCount() const;
    std::int16_t listIndex() const;
    // Raises 380 outside -1 .. count - 1, leaving the selection.
    void setListIndex(int index);
    // The text at an index; "" at -1. Raises 381 below -1 or at the count and above.
    QString list(int index) const;
    // Appends at the count, replaces below it; raises 381 anywhere else.
    void setList(int index, const QString& text);
    void clearEntries();

    QString toolTipText() const { return toolTip(); }
    void setToolTipText(const QString& text) { setToolTip(text); }

    Handler onClick;
    Handler onMouseDown;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void raiseEvent(const Handler& handler);
};

}  // namespace dorvella
