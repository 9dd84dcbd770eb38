#include "pictures.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QPixmap>

#include <algorithm>

// The pictures live in this static library; make sure the linker keeps them.
static void initPictures() {
    Q_INIT_RESOURCE(pictures);
}

namespace dorvella::app {

QPixmap picture(const QString& resource, QSize fallbackSize) {
    static const bool ready = (initPictures(), true);
    Q_UNUSED(ready);
    // Above 100 % QIcon also loads the NAME@2x variant beside the file; the
    // picture is drawn from it at the screen's scale, smoothly brought to
    // 150 % where needed, and keeps its 1x size in the layout.
    const QIcon icon(resource);
    QList<QSize> sizes = icon.availableSizes();
    if (sizes.isEmpty()) {
        QPixmap blank(fallbackSize);
        blank.fill(Qt::transparent);
        return blank;
    }
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    const QSize size = sizes.constFirst();
    const qreal scale = qApp->devicePixelRatio();
    if (scale <= 1.0 || sizes.size() == 1) return icon.pixmap(size, 1.0);
    const QSize device = (QSizeF(size) * scale).toSize();
    QPixmap pixmap = icon.pixmap(sizes.constLast(), 1.0);
    if (pixmap.size() != device)
        pixmap = pixmap.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

QIcon applicationIcon() {
    static const bool ready = (initPictures(), true);
    Q_UNUSED(ready);
    // Qt adds dorvella@2x.png itself above 100 %. At 100 % it stays out: the
    // window system gets every size of the window icon at start-up, and the
    // 1x one is larger than the icons a desktop shows for a window. Title
    // bars and task lists take the small sizes, where the picture's word
    // would be a blur.
    QIcon icon(QStringLiteral(":/pictures/dorvella.png"));
    icon.addFile(QStringLiteral(":/pictures/dorvella-16.png"));
    icon.addFile(QStringLiteral(":/pictures/dorvella-24.png"));
    return icon;
}

QCursor handCursor() {
    const QPixmap hand(QStringLiteral(":/pictures/hand.png"));
    if (hand.isNull()) return QCursor(Qt::PointingHandCursor);
    return QCursor(hand, 11, 0);  // the fingertip
}

}  // namespace dorvella::app
