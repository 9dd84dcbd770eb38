// Closes the next modal box once it shows, remembering what it said.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>

struct BoxCatcher {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    int seen = 0;
    void arm() {
        // Only schedules the first look, which runs inside the box's own modal event loop, so arm
        // before the call that shows the box.
        QTimer::singleShot(20, qApp, [this] { poll(); });
    }
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            // Polls every 20 ms with no limit; an active modal widget that is not a message box is
            // passed over.
            QTimer::singleShot(20, qApp, [this] { poll(); });
            return;
        }
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = int(box->buttons().size());
        // Each arm catches one box.
        ++seen;
        box->accept();
    }
};
