// Opening the help document on Windows through the shell, against the
// tests' Wine prefix, where PDF documents open with a recording stub
// (tests/windows/wine.cmake); and the application folder.
#include "error_code_text.h"
#include "platform/document.h"
#include "platform/stub_programs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <system_error>

using namespace dorvella::platform;

Q_DECLARE_METATYPE(std::error_code)

namespace {

// The command that opens PDF documents, as the shell finds it.
QString pdfOpenCommand() {
    const QSettings classes(QStringLiteral("HKEY_CLASSES_ROOT"), QSettings::NativeFormat);
    const QString type = classes.value(QStringLiteral(".pdf/Default")).toString();
    if (type.isEmpty()) return {};
    return classes.value(type + QStringLiteral("/shell/open/command/Default")).toString();
}

void writeFile(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n");
}

// A program started under Wine on a loaded machine took up to about a
// second; the bound keeps a wide margin over that.
constexpr int kStartBound = 30000;

}  // namespace

class TstDocument : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void opensThroughTheShell_data();
    void opensThroughTheShell();
    void applicationFolderIsExecutablesFolder();
};

void TstDocument::initTestCase() {
    // No test here may open a document with a real viewer.
    const QString stub = QDir::toNativeSeparators(QStringLiteral(RECORD_STUB));
    const QString command = pdfOpenCommand();
    QVERIFY2(command.contains(stub, Qt::CaseInsensitive),
             qPrintable(QStringLiteral("PDF documents open with \"%1\", not the test stub: "
                                       "nothing is opened")
                            .arg(command)));
}

// Found: handed to its application, which gets the document's full path.
// Missing: exactly no_such_file_or_directory, and nothing is started.
void TstDocument::opensThroughTheShell_data() {
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<bool>("present");
    QTest::addColumn<std::error_code>("expected");
    const std::error_code missing = std::make_error_code(std::errc::no_such_file_or_directory);
    QTest::newRow("found") << QStringLiteral("app") << true << std::error_code();
    QTest::newRow("found, blanks in the folder")
        << QStringLiteral("my app folder") << true << std::error_code();
    QTest::newRow("missing") << QStringLiteral("app") << false << missing;
    QTest::newRow("missing, blanks in the folder")
        << QStringLiteral("my app folder") << false << missing;
}

void TstDocument::opensThroughTheShell() {
    QFETCH(QString, folderName);
    QFETCH(bool, present);
    QFETCH(std::error_code, expected);
    QTemporaryDir root, records;
    QVERIFY(root.isValid() && records.isValid());
    const QString folder = QDir::toNativeSeparators(root.filePath(folderName));
    QVERIFY(QDir().mkpath(folder));
    const QString document = folder + QStringLiteral("\\Dorvella.pdf");
    if (present) writeFile(document);
    const QString record = QDir::toNativeSeparators(records.filePath(QStringLiteral("record")));
    const stub::EnvironmentGuard recordVariable(stub::kRecordVariable, record.toLocal8Bit());

    QCOMPARE(openDocument(QStringLiteral("Dorvella.pdf"), folder), expected);
    if (present) {
        QTRY_COMPARE_WITH_TIMEOUT(stub::recordedLines(record).size(), 1, kStartBound);
        const QString line = stub::recordedLines(record).constFirst();
        // The document as one argument after the viewer's name: by its full
        // path, or (as Wine hands it) by its name in the folder it opens from.
        const QStringList parts = line.split(QLatin1Char('"'), Qt::SkipEmptyParts);
        QVERIFY2(parts.size() == 3 && parts.at(1) == QLatin1String(" "), qPrintable(line));
        QCOMPARE(QDir::toNativeSeparators(QDir(folder).absoluteFilePath(parts.at(2))).toLower(),
                 document.toLower());
        // The viewer runs in the document's folder: gone once it has ended.
        QTRY_VERIFY_WITH_TIMEOUT(root.remove(), kStartBound);
    } else {
        QVERIFY(!QFile::exists(record));
    }
}

void TstDocument::applicationFolderIsExecutablesFolder() {
    const QString expected =
        QDir::toNativeSeparators(QFileInfo(QCoreApplication::applicationFilePath()).path());
    QCOMPARE(applicationFolder(), expected);
    QTemporaryDir elsewhere;
    const QString start = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    const QString afterMove = applicationFolder();
    QVERIFY(QDir::setCurrent(start));
    QCOMPARE(afterMove, expected);
}

QTEST_GUILESS_MAIN(TstDocument)
#include "tst_document_windows.moc"
