// The text a tooltip shows: Qt takes it for rich text when it looks like it.
#pragma once

#include <QString>
#include <QTextDocument>

inline QString shownToolTip(const QString& tip) {
    QTextDocument shown;
    if (Qt::mightBeRichText(tip))
        shown.setHtml(tip);
    else
        shown.setPlainText(tip);
    return shown.toPlainText();
}
