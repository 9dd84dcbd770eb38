// Native Wayland: the program and its window on a headless Weston
// (tests/app/on_weston.sh starts one and chooses Qt's Wayland platform).
// The program's window appears as a toplevel named after the desktop entry;
// the window keeps its fixed size; the mp4 fixture plays through the video
// widget.
#include "app/layout.h"
#include "core/version.h"
#include "window_run.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using namespace dorvella;
using dorvella::app::MainWindow;
using window_run::clocked;
using window_run::fixture;

class TstWayland : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void programShowsItsWindow();
    void windowKeepsItsSizeAndPlaysVideo();
};

void TstWayland::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    qputenv("PATH", "/nonexistent");  // nothing here may reach a real power command
    media::warmUp();
}

// The real executable, with the Wayland client library tracing its requests:
// the window is there once its toplevel has its title and application id and
// the first buffer is committed after the compositor's configure.
void TstWayland::programShowsItsWindow() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(DORVELLA_EXECUTABLE), {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    QString trace;
    const auto shown = [&] {
        trace += QString::fromUtf8(program.readAllStandardError());
        const qsizetype acked = trace.indexOf(QLatin1String("ack_configure("));
        return acked >= 0 && trace.indexOf(QLatin1String(".attach("), acked) >= 0 &&
               trace.indexOf(QLatin1String(".commit()"), acked) >= 0;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(shown() || program.state() == QProcess::NotRunning,
                              "no window within 20 s", 20000);
    QVERIFY2(program.state() == QProcess::Running, qPrintable(trace.right(2000)));
    QVERIFY(shown());
    QVERIFY(trace.contains(QLatin1String("xdg_toplevel")));
    QVERIFY(trace.contains(QLatin1String("set_title(\"Dorvella\")")));
    // No window icon in the Wayland protocol: the compositor takes it from
    // the desktop entry that the application id names.
    QVERIFY(trace.contains(
        QStringLiteral("set_app_id(\"%1\")").arg(QString::fromUtf8(dorvella::kAppId))));
    // The fixed size, as the minimum and the maximum.
    const QString size =
        QStringLiteral("(%1, %2)").arg(app::px(app::kClientWidth)).arg(app::px(app::kClientHeight));
    QVERIFY2(trace.contains(QStringLiteral("set_min_size") + size), qPrintable(size));
    QVERIFY2(trace.contains(QStringLiteral("set_max_size") + size), qPrintable(size));
    program.kill();
    program.waitForFinished();
}

void TstWayland::windowKeepsItsSizeAndPlaysVideo() {
    QTemporaryDir tmp;
    const QString music = tmp.filePath(QStringLiteral("music"));
    QVERIFY(QDir().mkpath(music));
    QVERIFY(
        QFile::copy(fixture(QStringLiteral("sample.mp4")), music + QStringLiteral("/clip.mp4")));
    QDir::setCurrent(music);  // the folder list starts here
    MainWindow window(FileSystem::real(), clocked());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize fixed(app::px(app::kClientWidth), app::px(app::kClientHeight));
    QCOMPARE(window.size(), fixed);
    QCOMPARE(window.minimumSize(), fixed);
    QCOMPARE(window.maximumSize(), fixed);

    window.timer1().setInterval(0);  // no tick moves on while the test looks
    auto* file1 = window.control<FileListBox>(QStringLiteral("File1"));
    QVERIFY(browsing::handled(window.reader(), file1, [file1, music] { file1->setPath(music); }));
    QVERIFY(
        window_run::clickEntry(file1, window_run::entryNamed(file1, QStringLiteral("clip.mp4"))));
    window.Timer1_Timer();
    auto* wmp = window.control<player::PlayerWidget>(QStringLiteral("wmp"));
    QTRY_VERIFY2_WITH_TIMEOUT(window.player().now().state == player::EngineState::Playing,
                              qPrintable(wmp->statusText()), 10000);

    // The colour bars reach the screen through the video widget: something
    // other than its black background.
    auto* video = wmp->findChild<QWidget*>(QStringLiteral("video"));
    QVERIFY(video);
    const auto coloured = [video] {
        const QImage shot = video->grab().toImage();
        for (int y = 0; y < shot.height(); y += 4)
            for (int x = 0; x < shot.width(); x += 4)
                if (qGray(shot.pixel(x, y)) > 64) return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(coloured(), 10000);
    QDir::setCurrent(QDir::tempPath());
}

QTEST_MAIN(TstWayland)
#include "tst_wayland.moc"
