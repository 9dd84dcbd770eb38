// --help and --version: answered on standard output before any display is
// needed, exit status 0. The real executable is started with no display of
// any kind in its environment.
#include "core/version.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <unistd.h>

class TstCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersWithoutDisplay_data();
    void answersWithoutDisplay();
    void closedOutputFailsTheWriteOnly_data();
    void closedOutputFailsTheWriteOnly();
};

void TstCommandLine::answersWithoutDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("contains");
    const QString usage = QStringLiteral("Usage: dorvella [--help | --version]");
    const QString version = QStringLiteral("Dorvella ") + QString::fromUtf8(dorvella::kVersion);
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << usage
                            << QStringLiteral("no files are taken from the command line");
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << version << version;
    QTest::newRow("--help wins") << QStringList{QStringLiteral("--version"),
                                                QStringLiteral("--help")}
                                 << usage << QStringLiteral("--version  show the version");
    QTest::newRow("among other words")
        << QStringList{QStringLiteral("film.mp4"), QStringLiteral("--version")} << version
        << version;
}

void TstCommandLine::answersWithoutDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, firstLine);
    QFETCH(QString, contains);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
        env.remove(QString::fromLatin1(name));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(DORVELLA_EXECUTABLE), arguments);
    QVERIFY2(program.waitForFinished(30000), qPrintable(program.errorString()));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(out.section(QLatin1Char('\n'), 0, 0), firstLine);
    QVERIFY2(out.contains(contains), qPrintable(out));
    QVERIFY2(out.endsWith(QLatin1Char('\n')), qPrintable(out));
    QCOMPARE(err, QString());
}

void TstCommandLine::closedOutputFailsTheWriteOnly_data() {
    QTest::addColumn<QString>("option");
    QTest::newRow("--help") << QStringLiteral("--help");
    QTest::newRow("--version") << QStringLiteral("--version");
}

// Standard output is a pipe whose reader has already gone (as in `dorvella
// --help | true`): the write fails and the program says so by its exit status,
// instead of being ended by SIGPIPE.
void TstCommandLine::closedOutputFailsTheWriteOnly() {
    QFETCH(QString, option);
    int ends[2];
    QVERIFY(::pipe(ends) == 0);
    ::close(ends[0]);
    const int writeEnd = ends[1];
    QProcess program;
    program.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
    program.start(QStringLiteral(DORVELLA_EXECUTABLE), {option});
    const bool finished = program.waitForFinished(30000);
    ::close(writeEnd);
    QVERIFY2(finished, qPrintable(program.errorString()));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
}

QTEST_GUILESS_MAIN(TstCommandLine)
#include "tst_command_line.moc"
