// Add, clear and tooltip, as scenarios over a small tree of folders.
#include "playlist/playlist.h"

#include "error_of.h"
#include "platform/drives.h"
#include "stand_in_controls.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace dorvella;

namespace {

// A folder as the folder list gives it: in the platform's own form.
QString shown(const QString& folder) {
    // On Linux the path is unchanged; on Windows '/' becomes '\', which matches how the expected
    // List2 paths are built.
    return QDir::toNativeSeparators(folder);
}

// Stand-in controls, no widgets: the handlers hold the policy. Opening a
// folder lists its files in File1, by name, as the file list does.
struct Rig {
    // Lists only files, not subfolders, sorted by name, so "one" gives a.mp3, b.mp3, c.mp3, x.wav,
    // y.mid at rows 0 to 4.
    void cd(const QString& folder) {
        dir1.folder = shown(folder);
        file1.clearEntries();
        file1.entries = QDir(folder).entryList(QDir::Files, QDir::Name);
    }
    // Acts as a user click: it selects the name's row, then calls the handler. An unknown name
    // records a failure and returns from pick.
    void pick(const QString& name) {
        const int row = int(file1.entries.indexOf(name));
        QVERIFY2(row >= 0, qPrintable(name));
        file1.setListIndex(row);
        playlist.File1_Click();
    }
    stand_in::Folder dir1;
    stand_in::List file1;
    stand_in::List list1;
    stand_in::List list2;
    playlist::Playlist playlist{file1, dir1, list1, list2};
};

}  // namespace

class TstPlaylist : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void scenarios_data();
    void scenarios();
    void rootFolderGetsTwoSeparators();
    void tooltipNamesSelectionAtPress_data();
    void tooltipNamesSelectionAtPress();
    void fullPlaylistRefusesMore();

private:
    // Holds the test folder tree for the whole test case; it is removed when the test object is
    // destroyed.
    QTemporaryDir tmp_;
};

// Creates empty files: "one" holds a, b and c as mp3 plus x.wav and y.mid, and "two" holds only
// a.mp3. Each QFile closes at the end of its iteration.
void TstPlaylist::initTestCase() {
    QVERIFY(tmp_.isValid());
    for (const char* path :
         {"one/a.mp3", "one/b.mp3", "one/c.mp3", "one/x.wav", "one/y.mid", "two/a.mp3"}) {
        QDir(tmp_.path()).mkpath(QFileInfo(QLatin1String(path)).path());
        QFile f(tmp_.filePath(QLatin1String(path)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
}

void TstPlaylist::scenarios_data() {
    // Steps: "cd F" opens folder F, "clear" double-clicks Label1, anything else picks that file.
    // Expected paths are written with F: for the folder they came from.
    QTest::addColumn<QStringList>("steps");
    // list1 holds the names shown, list2 the full paths, nextSlot the index the next add writes
    // to, and listCleared the flag a clear sets.
    QTest::addColumn<QStringList>("list1");
    QTest::addColumn<QStringList>("list2");
    QTest::addColumn<int>("nextSlot");
    QTest::addColumn<bool>("listCleared");
    const QStringList abc = {"cd one", "a.mp3", "b.mp3", "c.mp3"};
    QTest::newRow("a, b, c from one folder")
        << abc << QStringList{"a.mp3", "b.mp3", "c.mp3"}
        << QStringList{"one:a.mp3", "one:b.mp3", "one:c.mp3"} << 3 << false;
    QTest::newRow("the same file twice")
        << QStringList{"cd one", "a.mp3", "a.mp3"} << QStringList{"a.mp3", "a.mp3"}
        << QStringList{"one:a.mp3", "one:a.mp3"} << 2 << false;
    // A clear empties List1 only: List2 keeps its paths, nextSlot stays at 3, and the flag is set.
    QTest::newRow("clear leaves List2 and nextSlot")
        << abc + QStringList{"clear"} << QStringList{}
        << QStringList{"one:a.mp3", "one:b.mp3", "one:c.mp3"} << 3 << true;
    // After a clear the next add writes slot 0, replacing one:a.mp3 in List2 while b and c remain.
    // nextSlot becomes 1 and the flag goes back to false.
    QTest::newRow("clear then x") << abc + QStringList{"clear", "x.wav"} << QStringList{"x.wav"}
                                  << QStringList{"one:x.wav", "one:b.mp3", "one:c.mp3"} << 1
                                  << false;
    QTest::newRow("clear then x, y replaces the stale path")
        << abc + QStringList{"clear", "x.wav", "y.mid"} << QStringList{"x.wav", "y.mid"}
        << QStringList{"one:x.wav", "one:y.mid", "one:c.mp3"} << 2 << false;
    // The second clear adds nothing to the first: x.wav still lands in slot 0.
    QTest::newRow("two clears in a row")
        << abc + QStringList{"clear", "clear", "x.wav"} << QStringList{"x.wav"}
        << QStringList{"one:x.wav", "one:b.mp3", "one:c.mp3"} << 1 << false;
    // With nothing added yet, a clear leaves List2 empty, and the add after it still starts at
    // slot 0.
    QTest::newRow("clear on an empty playlist")
        << QStringList{"cd one", "clear", "a.mp3"} << QStringList{"a.mp3"}
        << QStringList{"one:a.mp3"} << 1 << false;
    QTest::newRow("files from two folders")
        << QStringList{"cd one", "a.mp3", "cd two", "a.mp3"} << QStringList{"a.mp3", "a.mp3"}
        << QStringList{"one:a.mp3", "two:a.mp3"} << 2 << false;
}

void TstPlaylist::scenarios() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, list1);
    QFETCH(QStringList, list2);
    QFETCH(int, nextSlot);
    QFETCH(bool, listCleared);
    Rig rig;
    for (const QString& s : steps) {
        if (s.startsWith(QLatin1String("cd ")))
            rig.cd(tmp_.filePath(s.mid(3)));
        else if (s == QLatin1String("clear"))
            rig.playlist.Label1_DblClick();
        else
            rig.pick(s);
    }
    // "one:a.mp3" becomes the native path of tmp/one, then platform::separator(), then a.mp3.
    QStringList paths;
    for (const QString& p : list2) {
        const QStringList parts = p.split(QLatin1Char(':'));
        paths << shown(tmp_.filePath(parts[0])) + platform::separator() + parts[1];
    }
    QCOMPARE(rig.list1.entries, list1);
    QCOMPARE(rig.list2.entries, paths);
    QCOMPARE(int(rig.playlist.nextSlot()), nextSlot);
    QCOMPARE(rig.playlist.listCleared(), listCleared);
}

void TstPlaylist::rootFolderGetsTwoSeparators() {
    // The folder and the name are joined without looking at the folder's end:
    // "//song.mp3" on Linux, "C:\\song.mp3" on Windows.
    stand_in::Folder dir1;
    stand_in::List file1, list1, list2;
    playlist::Playlist playlist(file1, dir1, list1, list2);
    const QString root = shown(QDir::rootPath());
    // Precondition for this test: the root path already ends in a separator, so the join doubles
    // it.
    QVERIFY(root.endsWith(platform::separator()));
    dir1.folder = root;
    // Sets the entry directly, without cd, so File1 holds exactly one name at row 0.
    file1.setList(0, QStringLiteral("song.mp3"));
    file1.setListIndex(0);
    playlist.File1_Click();
    QCOMPARE(list2.list(0), root + platform::separator() + QStringLiteral("song.mp3"));
    QCOMPARE(list1.list(0), QStringLiteral("song.mp3"));
}

void TstPlaylist::tooltipNamesSelectionAtPress_data() {
    QTest::addColumn<QStringList>("steps");  // "select N", "press", "clear"
    QTest::addColumn<QString>("tip");
    QTest::newRow("selected entry") << QStringList{"select 1", "press"} << "b.mp3";
    // The tip is taken when the press happens; selecting afterwards does not change it.
    QTest::newRow("changes only on the next press")
        << QStringList{"select 1", "press", "select 2"} << "b.mp3";
    QTest::newRow("nothing selected gives empty") << QStringList{"press"} << "";
    QTest::newRow("a clear leaves it") << QStringList{"select 2", "press", "clear"} << "c.mp3";
    // After a clear, List1 has no entries, so a new press gives an empty tip.
    QTest::newRow("press after a clear")
        << QStringList{"select 2", "press", "clear", "press"} << "";
}

void TstPlaylist::tooltipNamesSelectionAtPress() {
    QFETCH(QStringList, steps);
    QFETCH(QString, tip);
    Rig rig;
    rig.cd(tmp_.filePath(QStringLiteral("one")));
    // List1 holds a.mp3, b.mp3 and c.mp3 at rows 0 to 2, so "select 1" means b.mp3.
    for (const char* n : {"a.mp3", "b.mp3", "c.mp3"}) rig.pick(QLatin1String(n));
    for (const QString& s : steps) {
        if (s.startsWith(QLatin1String("select ")))
            rig.list1.setListIndex(s.mid(7).toInt());
        else if (s == QLatin1String("press"))
            rig.playlist.List1_MouseDown();
        else
            rig.playlist.Label1_DblClick();
    }
    QCOMPARE(rig.list1.toolTipText, tip);
}

void TstPlaylist::fullPlaylistRefusesMore() {
    Rig rig;
    rig.cd(tmp_.filePath(QStringLiteral("one")));
    // Row 0 is a.mp3, because entries are sorted by name.
    rig.file1.setListIndex(0);
    // Runs kLastSlot clicks in all; the count that follows shows this fills List1 up to 32767
    // entries.
    for (int i = 0; i <= playlist::Playlist::kLastSlot - 1; ++i) rig.playlist.File1_Click();
    QCOMPARE(int(rig.list1.listCount()), 32767);

    // The add that writes index 32767 stores its entry, then the count overflows.
    QCOMPARE(errorOf([&] { rig.playlist.File1_Click(); }), int(err::kOverflow));
    // Both lists hold the entry at index 32767, even though the add reported an error.
    QCOMPARE(int(rig.list1.listCount()), 32768);
    QCOMPARE(int(rig.list2.listCount()), 32768);

    // Any further add changes nothing and fails the same way.
    rig.file1.setListIndex(1);
    for (int attempt = 0; attempt < 2; ++attempt)
        QCOMPARE(errorOf([&] { rig.playlist.File1_Click(); }), int(err::kOverflow));
    QCOMPARE(int(rig.list1.listCount()), 32768);
    // The entry at index 32767 is still a.mp3: the b.mp3 adds that failed wrote nothing.
    QCOMPARE(rig.list1.list(32767), QStringLiteral("a.mp3"));
    QCOMPARE(rig.list2.list(32767), shown(tmp_.filePath(QStringLiteral("one"))) +
                                        platform::separator() + QStringLiteral("a.mp3"));

    // A clear makes room again, from index 0.
    rig.playlist.Label1_DblClick();
    // b.mp3 (row 1) now goes to index 0 and nextSlot moves to 1.
    rig.playlist.File1_Click();
    QCOMPARE(rig.list1.list(0), QStringLiteral("b.mp3"));
    QCOMPARE(int(rig.playlist.nextSlot()), 1);
}

QTEST_GUILESS_MAIN(TstPlaylist)
#include "tst_playlist.moc"
