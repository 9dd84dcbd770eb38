// The platform's document opening (its result codes, the desktop opener
// started without a shell) and the application folder.
#include "error_code_text.h"
#include "platform/document.h"
#include "stub_opener.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <system_error>

using namespace dorvella::platform;

namespace {

enum class Opener { Recording, Failing, Absent };

// A recording stand-in for xdg-open, a failing one (exit 4, as xdg-open when
// its action fails) or none at all.
bool writeOpener(const QString& folder, Opener kind, const QString& record) {
    if (kind == Opener::Absent) return true;
    return help_test::writeStubOpener(folder, record, kind == Opener::Failing ? 4 : 0);
}

void writeFile(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n");
}

}  // namespace

Q_DECLARE_METATYPE(Opener)
Q_DECLARE_METATYPE(std::error_code)

class TstDocument : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void resultCodes_data();
    void resultCodes();
    void openerGetsOneArgumentWithoutShell_data();
    void openerGetsOneArgumentWithoutShell();
    void openerOnlyFromAbsolutePathEntries();
    void applicationFolderIsExecutablesFolder();
    void applicationFolderResolvesSymbolicLinks();

private:
    QByteArray startPath_;
};

void TstDocument::initTestCase() {
    startPath_ = qgetenv("PATH");
}

void TstDocument::cleanup() {
    qputenv("PATH", startPath_);
}

// Missing: no_such_file_or_directory without asking any opener. Present: no
// error once the opener is started; no opener on PATH gives another failure.
void TstDocument::resultCodes_data() {
    QTest::addColumn<QString>("present");  // "file", "folder" or "" (nothing)
    QTest::addColumn<Opener>("opener");
    QTest::addColumn<std::error_code>("expected");
    QTest::addColumn<bool>("openerRuns");
    const std::error_code missing = std::make_error_code(std::errc::no_such_file_or_directory);
    const std::error_code noApplication = Error::noApplication;
    QTest::newRow("missing") << QString() << Opener::Recording << missing << false;
    QTest::newRow("missing, no opener") << QString() << Opener::Absent << missing << false;
    QTest::newRow("present") << QStringLiteral("file") << Opener::Recording << std::error_code()
                             << true;
    QTest::newRow("present, opener fails")
        << QStringLiteral("file") << Opener::Failing << std::error_code() << true;
    QTest::newRow("present, no opener")
        << QStringLiteral("file") << Opener::Absent << noApplication << false;
    QTest::newRow("a folder of that name")
        << QStringLiteral("folder") << Opener::Recording
        << std::make_error_code(std::errc::permission_denied) << false;
}

void TstDocument::resultCodes() {
    QFETCH(QString, present);
    QFETCH(Opener, opener);
    QFETCH(std::error_code, expected);
    QFETCH(bool, openerRuns);
    QTemporaryDir app, stubs;
    QVERIFY(app.isValid() && stubs.isValid());
    const QString document = app.filePath(QStringLiteral("Dorvella.pdf"));
    if (present == QLatin1String("file")) writeFile(document);
    if (present == QLatin1String("folder")) QVERIFY(QDir().mkdir(document));
    const QString record = stubs.filePath(QStringLiteral("record"));
    QVERIFY(writeOpener(stubs.path(), opener, record));
    // Only the stand-in folder: no real opener can be reached.
    qputenv("PATH", QFile::encodeName(stubs.path()));

    QCOMPARE(openDocument(QStringLiteral("Dorvella.pdf"), app.path()), expected);
    if (openerRuns) {
        QTRY_VERIFY(QFile::exists(record));
    } else {
        QVERIFY(!QFile::exists(record));
    }
}

// The file reaches the opener as one argument, however odd its folder's
// name, and the opener starts in that folder.
void TstDocument::openerGetsOneArgumentWithoutShell_data() {
    QTest::addColumn<QString>("folderName");
    QTest::newRow("plain") << QStringLiteral("app");
    QTest::newRow("blanks") << QStringLiteral("my app folder");
    QTest::newRow("shell characters") << QStringLiteral("a;b&c $(touch x) 'q' \"d\" `e`");
    QTest::newRow("non-ASCII") << QStringLiteral("Müsik ♪");
}

void TstDocument::openerGetsOneArgumentWithoutShell() {
    QFETCH(QString, folderName);
    QTemporaryDir root, stubs;
    QVERIFY(root.isValid() && stubs.isValid());
    const QString folder = root.filePath(folderName);
    QVERIFY(QDir().mkpath(folder));
    writeFile(folder + QStringLiteral("/Dorvella.pdf"));
    const QString record = stubs.filePath(QStringLiteral("record"));
    QVERIFY(writeOpener(stubs.path(), Opener::Recording, record));
    qputenv("PATH", QFile::encodeName(stubs.path()) + ":/usr/bin:/bin");

    QCOMPARE(openDocument(QStringLiteral("Dorvella.pdf"), folder), std::error_code());
    QTRY_VERIFY(QFile::exists(record));
    QFile recorded(record);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    const QStringList lines = QFile::decodeName(recorded.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);  // pwd, the one argument, and the final newline
    QCOMPARE(QFileInfo(lines.at(0)).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
    QCOMPARE(lines.at(1), QDir(folder).absoluteFilePath(QStringLiteral("Dorvella.pdf")));
    QVERIFY(!QFile::exists(root.filePath(QStringLiteral("x"))));
    QVERIFY(!QFile::exists(QDir::current().filePath(QStringLiteral("x"))));
}

// An `xdg-open` in the current folder, reached through "." or an empty PATH
// entry, is never run.
void TstDocument::openerOnlyFromAbsolutePathEntries() {
    QTemporaryDir app, current, empty;
    QVERIFY(app.isValid() && current.isValid() && empty.isValid());
    writeFile(app.filePath(QStringLiteral("Dorvella.pdf")));
    const QString record = current.filePath(QStringLiteral("record"));
    QVERIFY(writeOpener(current.path(), Opener::Recording, record));
    qputenv("PATH", ".::" + QFile::encodeName(empty.path()));
    const QString previousFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(current.path()));
    const std::error_code result = openDocument(QStringLiteral("Dorvella.pdf"), app.path());
    QVERIFY(QDir::setCurrent(previousFolder));
    QCOMPARE(result, std::error_code(Error::noApplication));
    QVERIFY(!QFile::exists(record));
}

void TstDocument::applicationFolderIsExecutablesFolder() {
    const QString expected = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
    QCOMPARE(applicationFolder(), expected);
    QTemporaryDir elsewhere;
    const QString start = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    const QString afterMove = applicationFolder();
    QVERIFY(QDir::setCurrent(start));
    QCOMPARE(afterMove, expected);
}

// A program started through a symbolic link (as from a bin/ folder) finds the
// folder of the real executable, where its help document lies.
void TstDocument::applicationFolderResolvesSymbolicLinks() {
    const QString probe = QStringLiteral(APPFOLDER_PROBE);
    QTemporaryDir links;
    QVERIFY(links.isValid());
    const QString link = links.filePath(QStringLiteral("dorvella"));
    QVERIFY(QFile::link(probe, link));

    QProcess run;
    run.start(link, {});
    QVERIFY(run.waitForFinished(10000));
    QCOMPARE(run.exitCode(), 0);
    const QString printed = QString::fromUtf8(run.readAllStandardOutput()).trimmed();
    QCOMPARE(printed, QFileInfo(probe).canonicalPath());
    QVERIFY(printed != QFileInfo(links.path()).canonicalFilePath());
}

QTEST_MAIN(TstDocument)
#include "tst_document.moc"
