// Closing the window while an item plays ends the process at once, and the
// sound stops with it: the program runs as a child process here.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TstClose : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void closingWhilePlayingEndsTheProcess();
};

void TstClose::closingWhilePlayingEndsTheProcess() {
    QTemporaryDir music;
    QVERIFY(music.isValid());
    const QDir fixtures(qEnvironmentVariable("DORVELLA_TEST_DATA"));
    QVERIFY(QFile::copy(fixtures.filePath(QStringLiteral("media/sample.mp3")),
                        music.filePath(QStringLiteral("sample.mp3"))));
    QProcess child;
    child.setWorkingDirectory(music.path());
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setReadChannel(QProcess::StandardOutput);
    child.start(QStringLiteral(CLOSE_PROBE), {});
    QVERIFY(child.waitForStarted());

    // Generous bounds against a hang only: the first start loads the plug-ins.
    QVERIFY2(child.waitForFinished(120000), "the process did not end after its window closed");
    const QByteArray err = child.readAllStandardError();
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == 0, err.constData());
    // It played, then ended with nothing loaded in the player.
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n')),
             QStringList({"playing", "ended: Ready", ""}));
}

QTEST_GUILESS_MAIN(TstClose)
#include "tst_close.moc"
