// --help and --version: answered on standard output before any display is
// needed, exit status 0. The real executable is started with no display of
// any kind in its environment.
#include "core/version.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

class TstCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersWithoutDisplay_data();
    void answersWithoutDisplay();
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

QTEST_GUILESS_MAIN(TstCommandLine)
#include "tst_command_line.moc"
