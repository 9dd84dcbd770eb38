// Starting a watched program: found on PATH only, arguments handed over
// unchanged without a shell, run in the root folder, failures reported later
// with a reason, and no child left behind once the result is in.
#include "platform/power.h"
#include "platform/process.h"
#include "platform/stub_programs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

using dorvella::platform::CommandResult;
using dorvella::platform::ProcessCommand;

namespace {

// What a watched start came to, kept apart from the test's stack so that a
// result arriving after a failed test has somewhere to go.
struct Outcome {
    std::optional<CommandResult> result;
    int calls = 0;
};

std::shared_ptr<Outcome> startWatched(const ProcessCommand& command) {
    auto outcome = std::make_shared<Outcome>();
    dorvella::platform::startWatchedProcess(command, [outcome](const CommandResult& result) {
        outcome->result = result;
        ++outcome->calls;
    });
    return outcome;
}

// Makes `folder` the current folder for the guard's lifetime.
class CurrentFolder {
public:
    explicit CurrentFolder(const QString& folder)
        : previous_(QDir::currentPath()), entered_(QDir::setCurrent(folder)) {}
    ~CurrentFolder() { QDir::setCurrent(previous_); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;
    bool entered() const { return entered_; }

private:
    QString previous_;
    bool entered_;
};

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
    void leavesNoChildBehind_data();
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

    const auto outcome = startWatched({QStringLiteral("recorder"), arguments, {}, {}});
    QTRY_VERIFY(outcome->result.has_value());
    QVERIFY2(outcome->result->succeeded, qPrintable(outcome->result->error));

    QStringList expected;
    for (const QString& argument : arguments) expected << QLatin1Char('[') + argument + ']';
    // printf prints its format once even without arguments.
    if (arguments.isEmpty()) expected << QStringLiteral("[]");
    // The stub has ended: its record is complete.
    QCOMPARE(stub::recordedLines(record_), expected);
}

void TestProcess::reportsFailedStart_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("onPath");
    QTest::addColumn<bool>("inCurrentFolder");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QString>("reason");  // how the reason begins

    const QString notFound = QStringLiteral("recorder was not found");
    const QString notStarted = QStringLiteral("recorder could not be started: ");
    QTest::newRow("nowhere") << "recorder" << QByteArray() << false << false << false << notFound;
    // A file of that name in the current folder is not a program on PATH.
    QTest::newRow("only in the current folder")
        << "recorder" << stub::kRecordLine << false << true << true << notFound;
    QTest::newRow("not executable")
        << "recorder" << stub::kRecordLine << true << false << false << notFound;
    QTest::newRow("interpreter missing") << "recorder" << QByteArray("#!/nonexistent/interpreter\n")
                                         << true << false << true << notStarted;
    QTest::newRow("full path that does not exist")
        << "/nonexistent/recorder" << QByteArray() << false << false << false << notStarted;
}

void TestProcess::reportsFailedStart() {
    QFETCH(QString, program);
    QFETCH(QByteArray, script);
    QFETCH(bool, onPath);
    QFETCH(bool, inCurrentFolder);
    QFETCH(bool, executable);
    QFETCH(QString, reason);

    const QTemporaryDir pathFolder;
    const QTemporaryDir currentFolder;
    QVERIFY(pathFolder.isValid() && currentFolder.isValid());
    if (onPath) QVERIFY(stub::writeScript(pathFolder.path(), program, script, executable));
    if (inCurrentFolder)
        QVERIFY(stub::writeScript(currentFolder.path(), program, script, executable));
    const stub::EnvironmentGuard path("PATH", QFile::encodeName(pathFolder.path()));
    const CurrentFolder current(currentFolder.path());
    QVERIFY(current.entered());

    const auto outcome = startWatched({program, {QStringLiteral("argument")}, {}, {}});
    QCOMPARE(outcome->calls, 0);  // reported from the event loop, never waited for
    QTRY_COMPARE(outcome->calls, 1);

    QVERIFY(!outcome->result->succeeded);
    QVERIFY2(outcome->result->error.startsWith(reason), qPrintable(outcome->result->error));
    QCOMPARE(stub::recordedLines(record_), QStringList{});
}

void TestProcess::leavesNoChildBehind_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<bool>("records");  // whether each start reaches the script's first line

    QTest::newRow("ends well") << stub::kRecordLine << true << true;
    QTest::newRow("ends with an error")
        << stub::kRecordLine + QByteArray("exit 3\n") << false << true;
    // Forked, but the program never ran: the forked child must be reaped too.
    QTest::newRow("could not be started")
        << QByteArray("#!/nonexistent/interpreter\n") << false << false;
}

void TestProcess::leavesNoChildBehind() {
    QFETCH(QByteArray, script);
    QFETCH(bool, succeeds);
    QFETCH(bool, records);
    QVERIFY(stub::writeScript(stubs_->path(), QStringLiteral("recorder"), script));
    const stub::EnvironmentGuard path("PATH", QFile::encodeName(stubs_->path()));
    QCOMPARE(childProcesses(), QStringList{});

    constexpr int kStarts = 40;
    std::vector<std::shared_ptr<Outcome>> outcomes;
    for (int i = 0; i < kStarts; ++i)
        outcomes.push_back(
            startWatched({QStringLiteral("recorder"), {QString::number(i)}, {}, {}}));

    // While they run they are our children; once every result is in, no
    // process of ours remains, not even a dead one waiting to be reaped
    // (state Z), which would stay for good.
    const auto reported = [&outcomes] {
        return std::all_of(outcomes.begin(), outcomes.end(),
                           [](const auto& outcome) { return outcome->calls == 1; });
    };
    QTRY_VERIFY(reported());
    for (const auto& outcome : outcomes) QCOMPARE(outcome->result->succeeded, succeeds);
    QCOMPARE(stub::recordedLines(record_).size(), records ? kStarts : 0);
    QCOMPARE(childProcesses(), QStringList{});
}

void TestProcess::onlyAbsolutePathEntries_data() {
    QTest::addColumn<QString>("path");  // ABS stands for the folder of the real stub
    QTest::addColumn<QStringList>("recorded");
    const QStringList real = {QStringLiteral("absolute poweroff -i")};
    QTest::newRow(". first") << ".:ABS" << real;
    QTest::newRow("empty entry first") << ":ABS" << real;
    QTest::newRow("relative folder first") << "bin:ABS" << real;
    QTest::newRow("relative entries only") << ".::bin" << QStringList();
}

void TestProcess::onlyAbsolutePathEntries() {
    // The current folder holds a planted `systemctl`, as a browsed folder
    // might: it must never run as the shutdown command.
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
    const CurrentFolder inCurrent(current.path());
    QVERIFY(inCurrent.entered());

    const auto outcome =
        startWatched(dorvella::platform::powerCommand(dorvella::platform::PowerAction::Shutdown));
    QTRY_VERIFY(outcome->result.has_value());

    QCOMPARE(outcome->result->succeeded, !recorded.isEmpty());
    QCOMPARE(stub::recordedLines(record_), recorded);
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
    const CurrentFolder inCurrent(current.path());
    QVERIFY(inCurrent.entered());

    const auto outcome = startWatched({QStringLiteral("where"), {}, {}, {}});
    QTRY_VERIFY(outcome->result.has_value());
    QVERIFY2(outcome->result->succeeded, qPrintable(outcome->result->error));
    QCOMPARE(stub::recordedLines(record_), QStringList{QStringLiteral("/")});
}

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
