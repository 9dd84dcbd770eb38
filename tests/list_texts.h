// The entries of a list control as text, top to bottom.
#pragma once

#include <QListWidget>
#include <QStringList>

// `trimmed`: without the blanks the folder list indents its entries with.
inline QStringList listTexts(const QListWidget& list, bool trimmed = false) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << (trimmed ? list.item(i)->text().trimmed() : list.item(i)->text());
    return out;
}
