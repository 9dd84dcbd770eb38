// Build tool: lays out the help document's HTML source with Qt's text engine
// and writes it as "Dorvella.pdf".
//
//   dorvella_make_help_pdf SOURCE.html PICTURES-FOLDER OUTPUT.pdf
//
// Pictures named by <img src="..."> are looked for in PICTURES-FOLDER; a
// missing one fails the build rather than leaving a hole in the document.
// With SOURCE_DATE_EPOCH set, the document's date is that time, so that two
// builds of the same sources write the same bytes.

#include <QAbstractTextDocumentLayout>
#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHashSeed>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextStream>
#include <QUrl>

#include <cstdio>

namespace {

int fail(const QString& message) {
    std::fprintf(stderr, "make_help_pdf: %s\n", qPrintable(message));
    return 1;
}

// Loads every picture the document names from `folder` into the document
// itself, so that the printing copy of the document carries them too.
// Returns the first one that cannot be loaded, or an empty string.
QString addPictures(QTextDocument& document, const QString& folder) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat()) continue;
            const QString name = format.toImageFormat().name();
            const QImage picture(folder + QLatin1Char('/') + name);
            if (picture.isNull()) return name;
            document.addResource(QTextDocument::ImageResource, QUrl(name), picture);
        }
    }
    return {};
}

// Lays the document out on the writer's pages and paints them, with the page
// number at the foot of each. Painted here rather than by QTextDocument::print
// so that the pictures keep their exact pixels (lossless, not JPEG).
void paint(QTextDocument& document, QPdfWriter& writer) {
    QPainter painter(&writer);
    painter.setRenderHint(QPainter::LosslessImageRendering);
    const QRectF body = writer.pageLayout().paintRectPixels(writer.resolution());
    const QFontMetricsF footMetrics(document.defaultFont(), &writer);
    const qreal footHeight = footMetrics.height() * 2;

    document.documentLayout()->setPaintDevice(&writer);
    document.setPageSize(QSizeF(body.width(), body.height() - footHeight));
    const int pages = document.pageCount();
    const qreal pageHeight = document.pageSize().height();
    for (int page = 0; page < pages; ++page) {
        if (page > 0) writer.newPage();
        painter.save();
        painter.setClipRect(QRectF(0, 0, body.width(), pageHeight));
        painter.translate(0, -page * pageHeight);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, page * pageHeight, body.width(), pageHeight);
        document.documentLayout()->draw(&painter, context);
        painter.restore();

        painter.setFont(QFont(document.defaultFont(), &writer));
        painter.setPen(QColor(0x55, 0x55, 0x55));
        painter.drawText(
            QRectF(0, body.height() - footMetrics.height(), body.width(), footMetrics.height()),
            Qt::AlignRight | Qt::AlignVCenter,
            QStringLiteral("Dorvella Help, page %1 of %2").arg(page + 1).arg(pages));
    }
}

// Qt writes the creation time as "/CreationDate (D:yyyyMMddHHmmssZ)" in UTC.
// Overwritten in place with a date of the same length, so that the
// cross-reference table's byte offsets stay right.
bool setCreationDate(const QString& fileName, const QDateTime& when) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadWrite)) return false;
    QByteArray bytes = file.readAll();
    const QByteArray key("/CreationDate (D:");
    const qsizetype at = bytes.indexOf(key);
    if (at < 0) return false;
    const qsizetype from = at + key.size();
    const qsizetype end = bytes.indexOf(')', from);
    const QByteArray date =
        when.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + 'Z';
    if (end < 0 || end - from != date.size()) return false;
    bytes.replace(from, date.size(), date);
    return file.seek(0) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char* argv[]) {
    // Fonts are written in the order of a hash table: no random seed, so the
    // order is the same in every run. Qt writes the date in UTC.
    QHashSeed::setDeterministicGlobalSeed();
    qputenv("TZ", "UTC");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 4)
        return fail(QStringLiteral("usage: SOURCE.html PICTURES-FOLDER OUTPUT.pdf"));

    QFile source(args.at(1));
    if (!source.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read ") + args.at(1));
    const QString html = QString::fromUtf8(source.readAll());

    QTextDocument document;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10);
    document.setDefaultFont(font);
    document.setHtml(html);
    if (const QString missing = addPictures(document, args.at(2)); !missing.isEmpty())
        return fail(QStringLiteral("picture not found: ") + missing);

    QPdfWriter writer(args.at(3));
    writer.setTitle(QStringLiteral("Dorvella Help"));
    writer.setCreator(QStringLiteral("Dorvella"));
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(16, 14, 16, 14), QPageLayout::Millimeter));
    paint(document, writer);
    if (!QFile::exists(args.at(3))) return fail(QStringLiteral("cannot write ") + args.at(3));

    if (const QByteArray epoch = qgetenv("SOURCE_DATE_EPOCH"); !epoch.isEmpty()) {
        bool ok = false;
        const qint64 seconds = epoch.toLongLong(&ok);
        if (!ok || seconds < 0)
            return fail(QStringLiteral("SOURCE_DATE_EPOCH is not a number of seconds"));
        if (!setCreationDate(args.at(3), QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)))
            return fail(QStringLiteral("cannot set the creation date of ") + args.at(3));
    }
    return 0;
}
