// File names whose bytes are not UTF-8: carried as text without losing a
// byte, shown in a form that hides nothing, and listed from a real folder.
#include "platform/drives.h"
#include "platform/filename.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dorvella;

class TstFilename : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void listedAsOnDisk();
};

void TstFilename::roundTrip_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("visible");
    // clang-format off
    QTest::newRow("valid UTF-8")             << QByteArray("caf\xc3\xa9 \xe6\x97\xa5\xf0\x9f\x8e\xb5.wav") << QString::fromUtf8("caf\xc3\xa9 \xe6\x97\xa5\xf0\x9f\x8e\xb5.wav");
    QTest::newRow("Latin-1 byte")            << QByteArray("caf\xe9 song.wav") << QStringLiteral("caf\\xE9 song.wav");
    QTest::newRow("lone continuation byte")  << QByteArray("a\x80z.mp3")       << QStringLiteral("a\\x80z.mp3");
    QTest::newRow("cut two-byte sequence")   << QByteArray("a\xc3")            << QStringLiteral("a\\xC3");
    QTest::newRow("cut three-byte sequence") << QByteArray("\xe6\x97.mid")     << QStringLiteral("\\xE6\\x97.mid");
    QTest::newRow("cut four-byte, then valid") << QByteArray("\xf0\x9f\x8e\xc3\xa9") << QString::fromUtf8("\\xF0\\x9F\\x8E\xc3\xa9");
    QTest::newRow("overlong slash")          << QByteArray("a\xc0\xafz")       << QStringLiteral("a\\xC0\\xAFz");
    QTest::newRow("encoded surrogate")       << QByteArray("\xed\xb3\xa9")     << QStringLiteral("\\xED\\xB3\\xA9");
    QTest::newRow("beyond U+10FFFF")         << QByteArray("\xf4\x90\x80\x80") << QStringLiteral("\\xF4\\x90\\x80\\x80");
    QTest::newRow("bytes that look like an escape") << QByteArray("caf\\xE9 \\udce9.wav") << QStringLiteral("caf\\xE9 \\udce9.wav");
    QTest::newRow("escape text beside a real byte") << QByteArray("\\xE9\xe9") << QStringLiteral("\\xE9\\xE9");
    QTest::newRow("newline and tab")         << QByteArray("a\nb\tc.wav")      << QString::fromUtf8("a\xe2\x90\x8a" "b\xe2\x90\x89" "c.wav");
    QTest::newRow("delete and C1 control")   << QByteArray("a\x7f\xc2\x85.wav") << QString::fromUtf8("a\xe2\x90\xa1\xef\xbf\xbd.wav");
    QTest::newRow("right-to-left override")  << QByteArray("a\xe2\x80\xaevaw.mp3") << QString::fromUtf8("a\xef\xbf\xbdvaw.mp3");
    QTest::newRow("zero-width space")        << QByteArray("a\xe2\x80\x8b" "b.wav") << QString::fromUtf8("a\xef\xbf\xbd" "b.wav");
    QTest::newRow("joined emoji stay")       << QByteArray("\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x8e\xa4.mp3") << QString::fromUtf8("\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x8e\xa4.mp3");
    QTest::newRow("empty")                   << QByteArray()                   << QString();
    // clang-format on
}

void TstFilename::roundTrip() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, visible);
    const QString name = platform::nameFromDisk(bytes);
    QCOMPARE(platform::nameOnDisk(name), bytes);
    QCOMPARE(platform::glibFileName(name), bytes);
    const QString shown = platform::visibleName(name);
    QCOMPARE(shown, visible);
    // Nothing in what is shown is invisible or a control character; every
    // surrogate is half of a pair.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        if (c.isHighSurrogate() && i + 1 < shown.size() && shown.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        QVERIFY2(c.category() != QChar::Other_Control && c.category() != QChar::Other_Surrogate &&
                     (c.category() != QChar::Other_Format || c == QChar(0x200D)),
                 qPrintable(QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))));
    }
    // Valid UTF-8 is carried as itself, so that ordinary names read as before.
    if (!QString::fromUtf8(bytes).contains(QChar::ReplacementCharacter))
        QCOMPARE(name, QString::fromUtf8(bytes));
}

// A folder and a file with Latin-1 names are listed, and the listed folder's
// name lists again: the bytes reach the disk as they were. The same for the
// current folder.
void TstFilename::listedAsOnDisk() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QByteArray base = platform::nameOnDisk(tmp.path());
    QVERIFY(::mkdir(base + "/d\xe9j\xe0", 0755) == 0);
    const int fd = ::open(base + "/d\xe9j\xe0/caf\xe9 song.wav", O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);

    std::error_code error;
    const std::vector<platform::FolderEntry> top = platform::listFolder(tmp.path(), error);
    QVERIFY(!error);
    QCOMPARE(top.size(), std::size_t(1));
    QVERIFY(top.front().isFolder);
    QCOMPARE(platform::visibleName(top.front().name), QStringLiteral("d\\xE9j\\xE0"));

    const QString folder = tmp.path() + QLatin1Char('/') + top.front().name;
    const std::vector<platform::FolderEntry> inside = platform::listFolder(folder, error);
    QVERIFY2(!error, error.message().c_str());
    QCOMPARE(inside.size(), std::size_t(1));
    const QString file = folder + QLatin1Char('/') + inside.front().name;
    QCOMPARE(platform::nameOnDisk(file), base + "/d\xe9j\xe0/caf\xe9 song.wav");
    QVERIFY(::access(platform::nameOnDisk(file).constData(), R_OK) == 0);

    // Started in that folder, the program finds it again.
    const QByteArray before = platform::nameOnDisk(platform::currentFolder());
    QVERIFY(::chdir(base + "/d\xe9j\xe0") == 0);
    const QString current = platform::currentFolder();
    QVERIFY(::chdir(before.constData()) == 0);
    QCOMPARE(current, folder);
}

QTEST_GUILESS_MAIN(TstFilename)
#include "tst_filename.moc"
