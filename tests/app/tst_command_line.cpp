// --help and --version: answered on standard output before any display is
// needed, exit status 0. Any other word (a file name, an unknown option) is
// said to be ignored, in one line on standard error, and the window starts all
// the same; without a display the program ends with one line and status 1. The
// real executable is started with no display of any kind in its environment,
// or under Qt's offscreen platform.
#include "core/version.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <unistd.h>

namespace {

// The single line the program writes to standard error for any words it does not take. The tests
// compare whole lines against it, so its wording here and in the program must match exactly.
const QString kIgnored = QStringLiteral(
    "dorvella: Dorvella takes no files or options: build the playlist in its window "
    "(see dorvella --help)");
// The line that ends a run with no reachable display. noDisplayEndsInOneLine expects it as the
// last line of standard error, after kIgnored when words were given.
const QString kNoDisplay = QStringLiteral(
    "dorvella: no display to show the window on "
    "(neither DISPLAY nor WAYLAND_DISPLAY leads to one)");

// Starts from the test's own environment and removes the display variables, the platform choice,
// the runtime folder and the session type. The child then finds no window system even when the
// tests run inside a desktop session.
QProcessEnvironment withoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR", "XDG_SESSION_TYPE"})
        env.remove(QString::fromLatin1(name));
    // Returned by value, so a caller can add to its copy without changing the test's own
    // environment; noDisplayEndsInOneLine adds DISPLAY this way.
    return env;
}

}  // namespace

class TstCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersWithoutDisplay_data();
    void answersWithoutDisplay();
    void closedOutputFailsTheWriteOnly_data();
    void closedOutputFailsTheWriteOnly();
    void noDisplayEndsInOneLine_data();
    void noDisplayEndsInOneLine();
    void ignoredWordsStillShowTheWindow_data();
    void ignoredWordsStillShowTheWindow();
};

// firstLine is the exact first line of standard output, and contains is text that must appear
// anywhere in it. Both columns hold the version line for the --version rows.
void TstCommandLine::answersWithoutDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("contains");
    const QString usage = QStringLiteral("Usage: dorvella [--help | --version]");
    const QString version = QStringLiteral("Dorvella ") + QString::fromUtf8(dorvella::kVersion);
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << usage
                            << QStringLiteral("no files are taken from the command line");
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << version << version;
    // --version comes first here, yet the usage is printed: --help is answered whatever the order
    // of the two.
    QTest::newRow("--help wins") << QStringList{QStringLiteral("--version"),
                                                QStringLiteral("--help")}
                                 << usage << QStringLiteral("--version  show the version");
    // A file name before --version is still answered by the version alone. The empty standard
    // error checked below shows that no ignored line comes either.
    QTest::newRow("among other words")
        << QStringList{QStringLiteral("film.mp4"), QStringLiteral("--version")} << version
        << version;
}

// The child has no display at all, so it can only pass by answering before it asks for one.
void TstCommandLine::answersWithoutDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, firstLine);
    QFETCH(QString, contains);

    QProcess program;
    program.setProcessEnvironment(withoutDisplay());
    program.start(QStringLiteral(DORVELLA_EXECUTABLE), arguments);
    // The 30 s bound only guards against a hang; on a timeout, errorString says why.
    QVERIFY2(program.waitForFinished(30000), qPrintable(program.errorString()));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // section with 0, 0 takes the text before the first newline. For "Usage: dorvella [--help |
    // --version]\n…" that is the usage line alone.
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
    // pipe fills ends[0] with the read end and ends[1] with the write end. The read end is closed
    // before the start, so the pipe has no reader left when the child writes.
    int ends[2];
    QVERIFY(::pipe(ends) == 0);
    ::close(ends[0]);
    const int writeEnd = ends[1];
    QProcess program;
    // The modifier runs in the child between fork and exec. dup2 puts the write end in place of
    // the standard output that QProcess had set up.
    program.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
    program.start(QStringLiteral(DORVELLA_EXECUTABLE), {option});
    // The result is kept so that the parent's write end is closed on every path. QVERIFY returns
    // early on failure and would otherwise leave the descriptor open.
    const bool finished = program.waitForFinished(30000);
    ::close(writeEnd);
    QVERIFY2(finished, qPrintable(program.errorString()));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // NormalExit with code 1 shows the program saw the failed write and ended on its own, not
    // through a signal.
    QCOMPARE(program.exitCode(), 1);
}

// An empty display leaves DISPLAY unset. ":987" sets it to an X display expected not to exist,
// which must end the same way.
void TstCommandLine::noDisplayEndsInOneLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("display");  // DISPLAY, empty for none
    QTest::addColumn<QStringList>("errorLines");
    QTest::newRow("no words") << QStringList{} << QString() << QStringList{kNoDisplay};
    QTest::newRow("X display that is not there")
        << QStringList{} << QStringLiteral(":987") << QStringList{kNoDisplay};
    QTest::newRow("file name") << QStringList{QStringLiteral("film.mp3")} << QString()
                               << QStringList{kIgnored, kNoDisplay};
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--fullscreen")} << QString()
                                    << QStringList{kIgnored, kNoDisplay};
    // Two words still bring a single kIgnored line, not one line per word.
    QTest::newRow("several words, one line")
        << QStringList{QStringLiteral("-v"), QStringLiteral("my film.mp4")} << QString()
        << QStringList{kIgnored, kNoDisplay};
}

// Instead of Qt's abort (status 134) after its plugin warnings and a hint to
// reinstall: one line, status 1.
void TstCommandLine::noDisplayEndsInOneLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, display);
    QFETCH(QStringList, errorLines);

    QProcessEnvironment env = withoutDisplay();
    if (!display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display);
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(DORVELLA_EXECUTABLE), arguments);
    QVERIFY2(program.waitForFinished(30000), qPrintable(program.errorString()));
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    // An exact match: {kIgnored, kNoDisplay} must give "kIgnored\nkNoDisplay\n", so any further
    // warning line on standard error fails the test.
    QCOMPARE(err, errorLines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
}

void TstCommandLine::ignoredWordsStillShowTheWindow_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("file name") << QStringList{QStringLiteral("film.mp3")};
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--fullscreen")};
    QTest::newRow("option and file name")
        << QStringList{QStringLiteral("--play"), QStringLiteral("/music/a b.mp3")};
}

// Qt's offscreen platform, with its painting traced: the window is there once
// its main window is drawn.
void TstCommandLine::ignoredWordsStillShowTheWindow() {
    QFETCH(QStringList, arguments);

    // Unlike the other tests, this one keeps the whole system environment, because the offscreen
    // platform needs no display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Turns on Qt's widget-painting log category. Its messages go to standard error, where drawn()
    // looks for them.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.widgets.painting=true"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(DORVELLA_EXECUTABLE), arguments);
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    QString trace;
    // readAllStandardError takes what it returns, so the text is collected in trace across polls.
    // drawn() is true once the trace holds both a drawing message and one naming the main window.
    const auto drawn = [&] {
        trace += QString::fromUtf8(program.readAllStandardError());
        return trace.contains(QLatin1String("Drawing")) &&
               trace.contains(QLatin1String("of dorvella::app::MainWindow"));
    };
    // Polling also stops when the process has ended, so an early exit fails below at once instead
    // of after 20 s.
    QTRY_VERIFY2_WITH_TIMEOUT(drawn() || program.state() == QProcess::NotRunning,
                              "no window within 20 s", 20000);
    // The state is read before kill, since the window would otherwise stay open for good and kill
    // ends it either way.
    const bool running = program.state() == QProcess::Running;
    program.kill();
    program.waitForFinished();
    QVERIFY2(running, qPrintable(trace.right(2000)));
    // The ignored line comes first, before any painting trace, and appears once even for two
    // words.
    QCOMPARE(trace.section(QLatin1Char('\n'), 0, 0), kIgnored);
    QCOMPARE(trace.count(QLatin1String("takes no files or options")), 1);
}

QTEST_GUILESS_MAIN(TstCommandLine)
#include "tst_command_line.moc"
