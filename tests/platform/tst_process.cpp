// Starting a program: found on PATH only, arguments handed over unchanged
// without a shell, failures reported as false, and no child left behind.
#include "platform/power.h"
#include "platform/process.h"
#include "platform/stub_programs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>
#include <optional>

using dorvella::platform::ProcessCommand;
using dorvella::platform::startProcess;

namespace {

// "pid state" of every process whose parent is this one, from /proc.
QStringList childProcesses() {
    QStringList children;
    const QString self = QString::number(::getpid());
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        entry.toInt(&isPid);
        if (!isPid) continue;
        QFile stat(proc.filePath(entry + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly)) continue;  // gone meanwhile
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0) continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 2 || fields[1] != self.toLatin1()) continue;
        children << entry + QLatin1Char(' ') + QString::fromLatin1(fields[0]);
    }
    return children;
}

}  // namespace

class TestProcess : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void handsArgumentsOverUnchanged_data();
    void handsArgumentsOverUnchanged();
    void reportsFailedStart_data();
    void reportsFailedStart();
    void leavesNoChildBehind();
    void onlyAbsolutePathEntries_data();
    void onlyAbsolutePathEntries();
    void runsInTheRootFolder();

private:
    std::optional<QTemporaryDir> emptyFolder_;
    std::optional<stub::EnvironmentGuard> path_;
    std::optional<QTemporaryDir> stubs_;
    QString record_;
    std::optional<stub::EnvironmentGuard> recordVariable_;
};

void TestProcess::initTestCase() {
    // Nothing outside the stub folders may ever be started from these tests.
    emptyFolder_.emplace();
    QVERIFY(emptyFolder_->isValid());
    path_.emplace("PATH", QFile::encodeName(emptyFolder_->path()));
}

void TestProcess::init() {
    stubs_.emplace();
    QVERIFY(stubs_->isValid());
    record_ = stubs_->filePath(QStringLiteral("record.txt"));
    recordVariable_.emplace(stub::kRecordVariable, QFile::encodeName(record_));
}

void TestProcess::cleanup() {
    recordVariable_.reset();
    stubs_.reset();
}

void TestProcess::cleanupTestCase() {
    path_.reset();
    emptyFolder_.reset();
}

void TestProcess::handsArgumentsOverUnchanged_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("words") << QStringList{QStringLiteral("poweroff"), QStringLiteral("-i")};
    QTest::newRow("no arguments") << QStringList{};
    QTest::newRow("blanks inside one argument")
        << QStringList{QStringLiteral("two  blanks"), QStringLiteral(" lead and trail ")};
    QTest::newRow("empty argument") << QStringList{QString(), QStringLiteral("after")};
    QTest::newRow("shell syntax stays text") << QStringList{QStringLiteral("$(touch expanded)"),
                                                            QStringLiteral("`id`"),
                                                            QStringLiteral("; true"),
                                                            QStringLiteral("| cat"),
                                                            QStringLiteral("*"),
                                                            QStringLiteral("$HOME"),
                                                            QStringLiteral("'single'"),
                                                            QStringLiteral("\"double\""),
                                                            QStringLiteral("back\\slash")};
    QTest::newRow("non-ASCII") << QStringList{QStringLiteral("Gr\u00fc\u00dfe"),
                                              QStringLiteral("\u65e5\u672c")};
}

void TestProcess::handsArgumentsOverUnchanged() {
    QFETCH(QStringList, arguments);
    QVERIFY(stub::writeScript(stubs_->path(), QStringLiteral("recorder"), stub::kRecordEach));
    const stub::EnvironmentGuard path("PATH", QFile::encodeName(stubs_->path()));

    QVERIFY(startProcess({QStringLiteral("recorder"), arguments, {}, {}}));

    QStringList expected;
    for (const QString& argument : arguments) expected << QLatin1Char('[') + argument + ']';
    // printf prints its format once even without arguments.
    if (arguments.isEmpty()) expected << QStringLiteral("[]");
    QTRY_COMPARE(stub::recordedLines(record_), expected);
}

void TestProcess::reportsFailedStart_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("onPath");
    QTest::addColumn<bool>("inCurrentFolder");
    QTest::addColumn<bool>("executable");

    QTest::newRow("nowhere") << "recorder" << QByteArray() << false << false << false;
    // A file of that name in the current folder is not a program on PATH.
    QTest::newRow("only in the current folder")
        << "recorder" << stub::kRecordLine << false << true << true;
    QTest::newRow("not executable") << "recorder" << stub::kRecordLine << true << false << false;
    QTest::newRow("interpreter missing")
        << "recorder" << QByteArray("#!/nonexistent/interpreter\n") << true << false << true;
    QTest::newRow("full path that does not exist")
        << "/nonexistent/recorder" << QByteArray() << false << false << false;
}

void TestProcess::reportsFailedStart() {
    QFETCH(QString, program);
    QFETCH(QByteArray, script);
    QFETCH(bool, onPath);
    QFETCH(bool, inCurrentFolder);
    QFETCH(bool, executable);

    const QTemporaryDir pathFolder;
    const QTemporaryDir currentFolder;
    QVERIFY(pathFolder.isValid() && currentFolder.isValid());
    if (onPath) QVERIFY(stub::writeScript(pathFolder.path(), program, script, executable));
    if (inCurrentFolder)
        QVERIFY(stub::writeScript(currentFolder.path(), program, script, executable));
    const stub::EnvironmentGuard path("PATH", QFile::encodeName(pathFolder.path()));
    const QString previousFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(currentFolder.path()));

    const bool started = startProcess({program, {QStringLiteral("argument")}, {}, {}});
    QVERIFY(QDir::setCurrent(previousFolder));

    QVERIFY(!started);
}

void TestProcess::leavesNoChildBehind() {
    QVERIFY(stub::writeScript(stubs_->path(), QStringLiteral("recorder"), stub::kRecordLine));
    const stub::EnvironmentGuard path("PATH", QFile::encodeName(stubs_->path()));
    QCOMPARE(childProcesses(), QStringList{});

    constexpr int kStarts = 40;
    for (int i = 0; i < kStarts; ++i)
        QVERIFY(startProcess({QStringLiteral("recorder"), {QString::number(i)}, {}, {}}));

    // Every start ran; after that no process of ours remains, not even a
    // dead one waiting to be reaped (state Z), which would stay for good.
    QTRY_COMPARE(stub::recordedLines(record_).size(), kStarts);
    QTRY_COMPARE(childProcesses(), QStringList{});
}

void TestProcess::onlyAbsolutePathEntries_data() {
    QTest::addColumn<bool>("watched");  // started as the end command is, or left to run
    QTest::addColumn<QString>("path");  // ABS stands for the folder of the real stub
    QTest::addColumn<QStringList>("recorded");
    const QStringList real = {QStringLiteral("absolute poweroff -i")};
    for (const bool watched : {false, true}) {
        const char* how = watched ? "watched" : "detached";
        QTest::addRow("%s, . first", how) << watched << ".:ABS" << real;
        QTest::addRow("%s, empty entry first", how) << watched << ":ABS" << real;
        QTest::addRow("%s, relative folder first", how) << watched << "bin:ABS" << real;
        QTest::addRow("%s, relative entries only", how) << watched << ".::bin" << QStringList();
    }
}

void TestProcess::onlyAbsolutePathEntries() {
    // The current folder holds a planted `systemctl`, as a browsed folder
    // might: it must never run as the shutdown command.
    QFETCH(bool, watched);
    QFETCH(QString, path);
    QFETCH(QStringList, recorded);
    const QTemporaryDir current;
    QVERIFY(current.isValid() && QDir(current.path()).mkdir(QStringLiteral("bin")));
    const QByteArray planted =
        "#!/bin/sh\nprintf 'planted %s\\n' \"$*\" >> \"$DORVELLA_STUB_RECORD\"\n";
    QVERIFY(stub::writeScript(current.path(), QStringLiteral("systemctl"), planted));
    QVERIFY(stub::writeScript(current.filePath(QStringLiteral("bin")), QStringLiteral("systemctl"),
                              planted));
    const QByteArray real =
        "#!/bin/sh\nprintf 'absolute %s\\n' \"$*\" >> \"$DORVELLA_STUB_RECORD\"\n";
    QVERIFY(stub::writeScript(stubs_->path(), QStringLiteral("systemctl"), real));
    const stub::EnvironmentGuard guard(
        "PATH", QFile::encodeName(QString(path).replace(QStringLiteral("ABS"), stubs_->path())));
    const QString previousFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(current.path()));

    const auto command =
        dorvella::platform::powerCommand(dorvella::platform::PowerAction::Shutdown);
    bool started = false;
    if (watched) {
        std::optional<dorvella::platform::CommandResult> result;
        dorvella::platform::startWatchedProcess(
            command, [&](const dorvella::platform::CommandResult& r) { result = r; });
        QTRY_VERIFY(result.has_value());
        started = result->succeeded;
    } else {
        started = startProcess(command);
    }
    QVERIFY(QDir::setCurrent(previousFolder));

    QCOMPARE(started, !recorded.isEmpty());
    if (started) QTRY_COMPARE(stub::recordedLines(record_), recorded);
    QVERIFY(
        !stub::recordedLines(record_).join(QLatin1Char(' ')).contains(QLatin1String("planted")));
}

void TestProcess::runsInTheRootFolder() {
    // Whatever the current folder: a command's working folder on a stick
    // would keep the stick busy.
    const QTemporaryDir current;
    QVERIFY(current.isValid());
    QVERIFY(stub::writeScript(stubs_->path(), QStringLiteral("where"),
                              "#!/bin/sh\npwd >> \"$DORVELLA_STUB_RECORD\"\n"));
    const stub::EnvironmentGuard path("PATH", QFile::encodeName(stubs_->path()));
    const QString previousFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(current.path()));
    const bool started = startProcess({QStringLiteral("where"), {}, {}, {}});
    QVERIFY(QDir::setCurrent(previousFolder));
    QVERIFY(started);
    QTRY_COMPARE(stub::recordedLines(record_), QStringList{QStringLiteral("/")});
}

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
