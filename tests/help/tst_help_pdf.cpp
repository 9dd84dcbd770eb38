// The help document as the build writes it: a PDF whose text names the
// program and warns about "Shutdown", on one or two pages, with its pictures.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

// Runs one of poppler's tools on the document and returns its output.
QString poppler(const QString& tool, const QStringList& arguments) {
    QProcess run;
    run.start(tool, arguments);
    // A run that does not finish within 30 seconds or exits non-zero gives an empty string. Each
    // test then fails on it: as "read no text", as no page count, or as no picture found.
    if (!run.waitForFinished(30000) || run.exitCode() != 0) return {};
    return QString::fromUtf8(run.readAllStandardOutput());
}

QString simplified(const QString& text) {
    QString s = text;
    // Typographic quotes and hyphenation-free line breaks read as plain text.
    s.replace(QChar(0x201C), QLatin1Char('"')).replace(QChar(0x201D), QLatin1Char('"'));
    // simplified() trims both ends and folds each whitespace run, line breaks included, into one
    // blank. So a phrase wrapped across lines, such as "without\n asking", still matches "without
    // asking".
    return s.simplified();
}

}  // namespace

class TstHelpPdf : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void isPdf();
    void textHolds_data();
    void textHolds();
    void oneOrTwoPages();
    void carriesPictures();

private:
    // The one file every test reads, its path fixed when the test is compiled.
    QString pdf_ = QStringLiteral(HELP_PDF);
};

void TstHelpPdf::isPdf() {
    QFile file(pdf_);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(pdf_));
    QVERIFY(file.read(5) == "%PDF-");
    QVERIFY(file.size() > 1000);
    // The end marker is looked for only in the last 32 bytes, since a writer may leave a newline
    // or two after it. The size check above keeps this seek inside the file.
    QVERIFY(file.seek(file.size() - 32));
    QVERIFY(file.readAll().contains("%%EOF"));
}

void TstHelpPdf::textHolds_data() {
    // Phrases are matched against the text after simplified(), so they use straight quotes and
    // single blanks.
    QTest::addColumn<QString>("phrase");
    QTest::newRow("name") << QStringLiteral("Dorvella");
    QTest::newRow("shutdown warning")
        << QStringLiteral("\"Shutdown\" closes running programs without asking them to save");
    QTest::newRow("clearing") << QStringLiteral("\"Dbl Click to Clear Selected List\"");
    QTest::newRow("end choices") << QStringLiteral("Select App action at the End");
    QTest::newRow("codec packages") << QStringLiteral("gstreamer1.0-libav");
    QTest::newRow("soundfont") << QStringLiteral("timgm6mb-soundfont");
    QTest::newRow("power permissions") << QStringLiteral("polkit");
    QTest::newRow("power refused") << QStringLiteral("The computer could not be shut down");
    QTest::newRow("slow opening") << QStringLiteral("not opened after 10 seconds is given up");
}

void TstHelpPdf::textHolds() {
    QFETCH(QString, phrase);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    const QString text =
        simplified(poppler(QStringLiteral("pdftotext"), {pdf_, QStringLiteral("-")}));
    QVERIFY2(!text.isEmpty(), "pdftotext read no text");
    QVERIFY2(text.contains(phrase), qPrintable(text.left(400)));
}

void TstHelpPdf::oneOrTwoPages() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        QSKIP("pdfinfo (poppler-utils) is not installed");
    const QString info = poppler(QStringLiteral("pdfinfo"), {pdf_});
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(info);
    QVERIFY2(pages.hasMatch(), qPrintable(info));
    const int count = pages.captured(1).toInt();
    QVERIFY2(count >= 1 && count <= 2, qPrintable(info));
}

// The banner and the help picture are drawn into the document.
void TstHelpPdf::carriesPictures() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        QSKIP("pdfimages (poppler-utils) is not installed");
    const QString list = poppler(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf_});
    // In pdfimages' list, width and height are neighbouring columns. The blanks around each pair
    // keep, say, 1263 or 320 from matching. One 263×93 and one 32×32 picture must be listed.
    QVERIFY2(list.contains(QRegularExpression(QStringLiteral("\\s263\\s+93\\s"))),
             qPrintable(list));
    QVERIFY2(list.contains(QRegularExpression(QStringLiteral("\\s32\\s+32\\s"))), qPrintable(list));
}

QTEST_MAIN(TstHelpPdf)
#include "tst_help_pdf.moc"
