#include "end_failure.h"

#include "layout.h"

#include "core/error_frame.h"

#include <QMessageBox>

namespace dorvella::app {

void EndFailureBox::show(const QString& message, std::function<void()> closed) {
    // Not modal, and not waited for: the playlist and the monitor go on
    // behind it, and the next attempt may still succeed.
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(kTitle), message,
                                QMessageBox::Ok, &window_);
    box->setObjectName(QStringLiteral("endFailure"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, closed = std::move(closed)] { inErrorFrame(box, closed); });
    box->show();
}

}  // namespace dorvella::app
