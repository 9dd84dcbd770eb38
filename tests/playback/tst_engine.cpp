// The engine adapter on its own: the file addresses it hands to GStreamer,
// and the video frames it hands back.
#include "media.h"
#include "playback/engine.h"

#include <QTest>

using namespace dorvella::playback;

// Each row checks a returned value against a fixed expectation: a URI string, or a frame's size,
// format and aspect.
class TstEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { media::warmUp(); }
    void fileUriEscapesTheNameBytes_data();
    void fileUriEscapesTheNameBytes();
    void videoFramesComeBackWithTheirShape_data();
    void videoFramesComeBackWithTheirShape();
};

// The name is escaped byte by byte from its UTF-8 form: "é" becomes %C3%A9 and a blank becomes
// %20. An empty path gives an empty URI.
void TstEngine::fileUriEscapesTheNameBytes_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("uri");
    QTest::newRow("plain") << "/media/song.mp3"
                           << "file:///media/song.mp3";
    QTest::newRow("space") << "/media/a song.mp3"
                           << "file:///media/a%20song.mp3";
    QTest::newRow("hash") << "/media/#1.mp3"
                          << "file:///media/%231.mp3";
    // An escape that is already in the name stays literal.
    QTest::newRow("percent") << "/media/100%41.mp3"
                             << "file:///media/100%2541.mp3";
    QTest::newRow("question mark") << "/media/why?.mp3"
                                   << "file:///media/why%3F.mp3";
    QTest::newRow("non-ASCII") << QString::fromUtf8("/media/é 日.mp3")
                               << "file:///media/%C3%A9%20%E6%97%A5.mp3";
    QTest::newRow("empty") << ""
                           << "";
}

void TstEngine::fileUriEscapesTheNameBytes() {
    QFETCH(QString, path);
    QFETCH(QString, uri);
    QCOMPARE(fileUri(path), uri);
}

// An empty QSize marks a file whose rows expect no frame at all.
void TstEngine::videoFramesComeBackWithTheirShape_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");  // empty: no video
    QTest::newRow("mp4") << "sample.mp4" << QSize(160, 120);
    QTest::newRow("avi") << "sample.avi" << QSize(160, 120);
    QTest::newRow("mp3") << "sample.mp3" << QSize();
}

void TstEngine::videoFramesComeBackWithTheirShape() {
    QFETCH(QString, file);
    QFETCH(QSize, size);
    Engine engine(media::clocked());
    int frames = 0;
    // Only frames that carry an image are counted, so an empty frame announced for audio-only
    // files leaves frames at 0.
    connect(&engine, &Engine::frameChanged, this, [&] {
        if (!engine.frame().image.isNull()) ++frames;
    });
    engine.open(media::path(file));
    MEDIA_WAIT_OPENED(engine);
    QCOMPARE(engine.state(), EngineState::Playing);
    // Waiting until playback has moved past 0.5 gives decoding time to deliver several frames.
    QTRY_VERIFY(engine.position() > 0.5);
    if (size.isEmpty()) {
        QVERIFY(engine.frame().image.isNull());
        QCOMPARE(frames, 0);
        return;
    }
    // More than one frame shows the frames keep coming, not just a single preview.
    QVERIFY(frames > 1);
    const VideoFrame frame = engine.frame();
    QCOMPARE(frame.image.size(), size);
    QCOMPARE(frame.image.format(), QImage::Format_RGBX8888);
    // For 160 by 120 the aspect must be 160/120, about 1.333, to within 1e-9.
    QVERIFY(qAbs(frame.aspect - double(size.width()) / size.height()) < 1e-9);
    // The test pattern is colourful, not a blank buffer.
    QVERIFY(frame.image.pixelColor(size.width() / 8, size.height() / 4) != QColor(Qt::black));
    // Stopping must clear the frame, so no old picture stays on show.
    engine.stop();
    QVERIFY(engine.frame().image.isNull());
}

QTEST_MAIN(TstEngine)
#include "tst_engine.moc"
