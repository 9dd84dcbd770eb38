// Bad input, one case a row, each through the real window and the real
// engine: files picked by clicks on the file list, ticks of the real timer,
// the end action against a stub `systemctl`. Whatever the input, the
// playlist loses nothing, reaches its end and runs the chosen action, each
// entry has a clear outcome (it plays, or it is skipped with the player's
// reason), and the user-interface thread never stalls for a tick's length
// (more on a machine that pauses even an idle loop).
#include "window_run.h"

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace dorvella;
using dorvella::app::MainWindow;
using namespace window_run;

namespace {

enum class Case {
    Plain,                // the middle entry is added like any other
    DeletedAfterAdd,      // its file is removed after the add, before it plays
    FolderDeleted,        // its folder goes while the folder list shows it, then is opened
    DriveUnmounted,       // its drive goes while it plays; the entry after it lies there too
    ClearedWhilePlaying,  // the playlist is cleared while it plays
    FullPlaylist,         // 32,768 entries, the last three played
};

// The monitor's tick: a freeze this long would hold one back.
constexpr qint64 kTickMs = 500;
constexpr int kFullPlaylist = 32768;
const QString kShutdown = QStringLiteral("poweroff -i");

// A name of exactly 255 bytes (the longest a file name may be), most of them
// in two-byte letters.
QByteArray longName() {
    QByteArray name;
    for (int i = 0; i < 125; ++i) name += "\xc3\xa4";  // ä
    name += "x.wav";
    return name;
}

// A path 50 folders below the music folder.
QString deepFolder() {
    QStringList parts;
    for (int i = 1; i <= 50; ++i)
        parts << QStringLiteral("level %1").arg(i, 2, 10, QLatin1Char('0'));
    return parts.join(QLatin1Char('/'));
}

// A tmpfs mounted for the case's lifetime, where the machine lets us mount;
// taken away lazily, as a drive pulled out while a file on it is open.
class TmpfsMount {
public:
    explicit TmpfsMount(const QString& point) : point_(QFile::encodeName(point)) {
        mounted_ = ::mount("dorvella-test", point_.constData(), "tmpfs",
                           MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=4m,mode=0755") == 0;
        if (!mounted_) why_ = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~TmpfsMount() { unmount(); }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return mounted_; }
    QString why() const { return why_; }
    bool unmount() {
        if (mounted_ && ::umount2(point_.constData(), MNT_DETACH) == 0) mounted_ = false;
        return !mounted_;
    }

private:
    QByteArray point_;
    bool mounted_ = false;
    QString why_;
};

bool copyBytes(const QString& from, const QByteArray& to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = source.readAll();
    const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    return ::close(fd) == 0 && ok;
}

struct Entry {
    QString folder;   // relative to the music folder; "" for the music folder itself
    QByteArray name;  // the bytes of the file name on disk
    QString source;   // the fixture copied there
};

struct Start {
    QString path;
    std::uint64_t failuresBefore = 0;
    QString statusBefore;  // the player's status line, about the entry before this one
};

struct Tick {
    qint64 at = 0;
    qsizetype startsBefore = 0;  // the entry it looked at is the one started last before it
    QString caption;
};

}  // namespace

Q_DECLARE_METATYPE(Case)

class TstBadInput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void playlistReachesItsEnd_data();
    void playlistReachesItsEnd();

private:
    QString music() const { return tmp_->filePath(QStringLiteral("music")); }
    QString folderOf(const Entry& e) const {
        return e.folder.isEmpty() ? music() : music() + QLatin1Char('/') + e.folder;
    }
    QString pathOf(const Entry& e) const {
        return folderOf(e) + QLatin1Char('/') + platform::nameFromDisk(e.name);
    }
    template <typename T>
    T* control(const char* name) const {
        return window_->control<T>(QLatin1String(name));
    }
    player::PlayerWidget* wmp() const { return control<player::PlayerWidget>("wmp"); }
    player::PlayerModel& model() const { return window_->player(); }
    ListBox* list1() const { return control<ListBox>("List1"); }
    ListBox* list2() const { return control<ListBox>("List2"); }
    DirListBox* dir1() const { return control<DirListBox>("Dir1"); }
    FileListBox* file1() const { return control<FileListBox>("File1"); }
    QString caption() const { return control<Label>("LblPS")->caption(); }

    void place(const Entry& e);
    void openFolder(const QString& folder);
    void add(const Entry& e);
    void fill(const Entry& many, const Entry& last);
    bool startedAndPlaying(const QString& path) const;
    // `path` started and played: it plays on, or an entry after it has started.
    bool played(const QString& path) const;
    // The folder list's entry for a folder inside the one it shows.
    QListWidgetItem* folderEntry(const QString& name) const;
    // Accepts the next modal box once the timer has ticked this often under it.
    void acceptNextBox(int ticks);
    void pollForBox();

    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<PowerStub> power_;
    std::unique_ptr<TmpfsMount> mount_;
    QList<QByteArray> placed_;
    std::unique_ptr<MainWindow> window_;
    // The items the player told finished, by outcome.
    std::unique_ptr<media::Finishes> finished_;
    std::unique_ptr<media::Puts> puts_;
    // What the player's status line showed after its last change.
    QString shown_;
    FreezeWatch freezeWatch_;
    // An idle loop beside it: what the machine alone costs meanwhile.
    IdleLoopWatch idleWatch_;
    QElapsedTimer clock_;
    QList<Start> starts_;
    QList<Tick> ticks_;
    bool ended_ = false;
    std::uint64_t failuresAtEnd_ = 0;
    QString statusAtEnd_;
    QTimer boxPoll_;
    int boxTicks_ = 0;
    qsizetype ticksAtBox_ = -1;
    int boxes_ = 0;
    QString boxText_;
};

void TstBadInput::initTestCase() {
    qputenv("PATH", "/nonexistent");  // nothing here may reach a real power command
    media::warmUp();
    boxPoll_.setInterval(20);
    boxPoll_.callOnTimeout(this, &TstBadInput::pollForBox);
}

void TstBadInput::init() {
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    QVERIFY(QDir().mkpath(music()));
    power_ = std::make_unique<PowerStub>(tmp_->path());
    QVERIFY(power_->ok());
    QDir::setCurrent(music());

    window_ = std::make_unique<MainWindow>(FileSystem::real(), clocked());
    window_->timer1().setInterval(0);  // no ticks while the playlist is built
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    control<OptionButton>("Option1")->setChecked(true);  // "Shutdown"

    starts_.clear();
    ticks_.clear();
    ended_ = false;
    boxes_ = 0;
    boxText_.clear();
    clock_.start();
    finished_ = std::make_unique<media::Finishes>(&model());
    // Told before the status line below follows the new entry.
    puts_ = std::make_unique<media::Puts>(&model(), [this](const QString& path) {
        starts_ << Start{path, finished_->failures(), shown_};
    });
    shown_ = wmp()->statusText();
    connect(&model(), &player::PlayerModel::changed, this,
            [this] { shown_ = wmp()->statusText(); });
    onEndCommand(*window_, [this] {
        if (ended_) return;
        ended_ = true;
        failuresAtEnd_ = finished_->failures();
        statusAtEnd_ = wmp()->statusText();
        // Hold the ticks: the command still starts, and the monitor, which
        // would try it again and then restart the last entry, is left at the end.
        window_->timer1().setInterval(0);
    });
    const Handler tick = window_->timer1().onTimer;
    window_->timer1().onTimer = [this, tick] {
        const qsizetype before = starts_.size();
        tick();
        ticks_ << Tick{clock_.elapsed(), before, caption()};
    };
}

void TstBadInput::cleanup() {
    boxPoll_.stop();
    puts_.reset();
    finished_.reset();
    window_.reset();
    mount_.reset();  // before the folder it is mounted in goes
    // QDir cannot name a file whose name is not valid text; remove by bytes.
    for (const QByteArray& file : std::as_const(placed_)) ::unlink(file.constData());
    placed_.clear();
    power_.reset();
    QDir::setCurrent(QDir::tempPath());
    tmp_.reset();
}

void TstBadInput::place(const Entry& e) {
    QVERIFY(QDir().mkpath(folderOf(e)));
    const QByteArray target = platform::nameOnDisk(folderOf(e)) + '/' + e.name;
    QVERIFY2(copyBytes(fixture(e.source), target), target.constData());
    placed_ << target;
}

void TstBadInput::openFolder(const QString& folder) {
    // As the user opens it in the folder list; the file list reads it afresh.
    DirListBox* dir = dir1();
    browser::Browser* browser = &window_->browser();
    QVERIFY2(browsing::handled(window_->reader(), dir,
                               [dir, browser, folder] {
                                   dir->setPath(folder);
                                   browser->Dir1_Change();
                               }),
             qPrintable(folder));
    QCOMPARE(dir1()->path(), folder);
    QCOMPARE(file1()->path(), folder);
}

void TstBadInput::add(const Entry& e) {
    openFolder(folderOf(e));
    if (QTest::currentTestFailed()) return;
    // Listed as it is shown: a byte that is not UTF-8 as "\xFF".
    const QString name = platform::visibleName(platform::nameFromDisk(e.name));
    QVERIFY2(clickEntry(file1(), entryNamed(file1(), name)), qPrintable(name));
}

void TstBadInput::fill(const Entry& many, const Entry& last) {
    // All but the last through the handler, as quickly as it goes; the last by a click.
    openFolder(music());
    if (QTest::currentTestFailed()) return;
    QListWidgetItem* item = entryNamed(file1(), platform::nameFromDisk(many.name));
    QVERIFY(item);
    file1()->setListIndex(file1()->row(item));
    for (int i = 0; i < kFullPlaylist - 1; ++i) window_->playlist().File1_Click();
    // The add that fills the playlist stores its entry, then its counter
    // cannot step on: the untrapped overflow is shown.
    acceptNextBox(0);
    add(last);
    QTRY_COMPARE(boxes_, 1);
    QVERIFY2(boxText_.contains(QLatin1String("Overflow")), qPrintable(boxText_));
    boxes_ = 0;
    QCOMPARE(list1()->listCount(), kFullPlaylist);
}

bool TstBadInput::startedAndPlaying(const QString& path) const {
    return !starts_.isEmpty() && starts_.last().path == path && model().position() > 0.3;
}

bool TstBadInput::played(const QString& path) const {
    for (qsizetype i = 0; i + 1 < starts_.size(); ++i)
        if (starts_[i].path == path) return true;
    return startedAndPlaying(path);
}

QListWidgetItem* TstBadInput::folderEntry(const QString& name) const {
    for (int i = 0; i < dir1()->count(); ++i)
        if (dir1()->folderAt(i) == dir1()->path() + QLatin1Char('/') + name) return dir1()->item(i);
    return nullptr;
}

void TstBadInput::acceptNextBox(int ticks) {
    boxTicks_ = ticks;
    ticksAtBox_ = -1;
    boxPoll_.start();
}

void TstBadInput::pollForBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    if (ticksAtBox_ < 0) ticksAtBox_ = ticks_.size();
    if (ticks_.size() < ticksAtBox_ + boxTicks_) return;
    boxPoll_.stop();
    ++boxes_;
    boxText_ = box->text();
    box->accept();
}

void TstBadInput::playlistReachesItsEnd_data() {
    QTest::addColumn<Case>("kind");
    QTest::addColumn<QString>("source");        // fixture of the entry under test
    QTest::addColumn<QByteArray>("name");       // its file name's bytes
    QTest::addColumn<QString>("folder");        // its folder below the music folder
    QTest::addColumn<QStringList>("outcomes");  // of each entry started, in order
    QTest::addColumn<QString>("lastCaption");   // `LblPS` when the end action ran

    const QString plays = QStringLiteral("plays");
    const QString notFound = QStringLiteral("skipped: Resource not found.");
    const QString end = QStringLiteral("0:02 / 0:01");
    // Each row plays a.wav (1 s), the entry under test, then z.wav (2 s).
    const auto row = [&](const char* tag, Case kind, const char* source, const QByteArray& name,
                         const QString& folder, const QString& outcome) {
        QTest::newRow(tag) << kind << QString::fromLatin1(source) << name << folder
                           << QStringList{plays, outcome, plays} << end;
    };
    const auto playsAs = [&](const char* tag, const QByteArray& name) {
        row(tag, Case::Plain, "short.wav", name, QString(), plays);
    };

    row("file deleted after it was added", Case::DeletedAfterAdd, "short.wav", "b.wav", {},
        notFound);
    row("zero-byte file", Case::Plain, "empty.mp3", "b.mp3", {},
        QStringLiteral("skipped: Stream contains no data."));
    row("random bytes named .mp3", Case::Plain, "broken.mp3", "b.mp3", {},
        QStringLiteral("skipped: Could not determine type of stream."));
    row("avi whose codec has no decoder", Case::Plain, "nodecoder.avi", "b.avi", {},
        QStringLiteral("skipped: a plug-in is missing (video/x-avi-unknown decoder)"));
    row(".mid that is not MIDI", Case::Plain, "text.mid", "b.mid", {},
        QStringLiteral("skipped: Could not determine type of stream."));
    playsAs("name with spaces", " b  with spaces .wav");
    playsAs("name with #", "b#1 #2.wav");
    playsAs("name with %", "b%20%zz%.wav");
    playsAs("name with ?", "b?.wav");
    playsAs("name with quotes", "b 'single' \"double\" `back`.wav");
    playsAs("name with a leading dash", "-b.wav");
    playsAs("name with non-ASCII letters",
            "b \xc3\xa9t\xc3\xa9 \xd0\xb6\xd1\x91\xd0\xbb\xd1\x82 \xe6\x97\xa5\xe6\x9c\xac.wav");
    playsAs("name whose bytes are not UTF-8", "b\xff\xfe.wav");
    playsAs("Latin-1 name", "caf\xe9 song.wav");
    playsAs("255-byte name", longName());
    row("path 50 folders deep", Case::Plain, "short.wav", "b.wav", deepFolder(), plays);
    row("folder deleted while shown, then opened", Case::FolderDeleted, "short.wav", "b.wav",
        QStringLiteral("shown"), notFound);
    // b.wav (2 s) plays from a drive that goes while it plays; c.wav lay there too.
    QTest::newRow("drive unmounted while its file plays")
        << Case::DriveUnmounted << QStringLiteral("sample.wav") << QByteArray("b.wav")
        << QStringLiteral("drive") << QStringList{plays, plays, notFound, plays} << end;
    // The monitor takes the emptied playlist as ended at b.au's (3 s) last second.
    QTest::newRow("playlist cleared while an item plays")
        << Case::ClearedWhilePlaying << QStringLiteral("sample.au") << QByteArray("b.au")
        << QString() << QStringList{plays, plays} << QStringLiteral("0:03 / 0:02");
    // 32,767 copies of a.wav, then z.wav; the user starts the third from the end.
    QTest::newRow("full playlist of 32,768 entries")
        << Case::FullPlaylist << QStringLiteral("sample.wav") << QByteArray("z.wav") << QString()
        << QStringList{plays, plays, plays} << end;
}

void TstBadInput::playlistReachesItsEnd() {
    QFETCH(Case, kind);
    QFETCH(QString, source);
    QFETCH(QByteArray, name);
    QFETCH(QString, folder);
    QFETCH(QStringList, outcomes);
    QFETCH(QString, lastCaption);

    const Entry a{QString(), "a.wav", QStringLiteral("short.wav")};
    const Entry z{QString(), "z.wav", QStringLiteral("sample.wav")};
    const Entry bad{folder, name, source};
    const Entry onDrive{folder, "c.wav", QStringLiteral("short.wav")};

    // The files, and the playlist built from them by clicks.
    if (kind == Case::DriveUnmounted) {
        QVERIFY(QDir().mkpath(folderOf(bad)));
        mount_ = std::make_unique<TmpfsMount>(folderOf(bad));
        if (mount_->mounted())
            qInfo("the drive is a tmpfs mounted for the case");
        else
            qInfo("no tmpfs here (%s): the drive is a folder that vanishes",
                  qPrintable(mount_->why()));
    }
    QList<Entry> entries;
    if (kind == Case::FullPlaylist) {
        place(a);
        place(bad);
    } else {
        entries = {a, bad, z};
        if (kind == Case::DriveUnmounted) entries.insert(2, onDrive);
        for (const Entry& e : entries) place(e);
    }
    if (QTest::currentTestFailed()) return;

    if (kind == Case::FullPlaylist) {
        fill(a, bad);
    } else {
        for (const Entry& e : entries) {
            add(e);
            if (QTest::currentTestFailed()) return;
        }
    }
    QStringList names, paths;
    for (int i = 0; i < list1()->listCount(); ++i) {
        names << list1()->list(i);
        paths << list2()->list(i);
    }
    if (kind != Case::FullPlaylist) {
        QStringList expected;
        for (const Entry& e : entries) expected << pathOf(e);
        QCOMPARE(paths, expected);
    }

    // What happens before anything plays.
    if (kind == Case::DeletedAfterAdd) QVERIFY(QFile::remove(pathOf(bad)));
    if (kind == Case::FolderDeleted) {
        // The folder list shows the music folder, "shown" among its folders.
        openFolder(music());
        QVERIFY(folderEntry(QStringLiteral("shown")));
        QVERIFY(QDir(folderOf(bad)).removeRecursively());
    }
    if (kind == Case::FullPlaylist) {
        QVERIFY(clickEntry(list1(), list1()->item(kFullPlaylist - 3)));
        QCOMPARE(starts_.size(), 1);
    }

    freezeWatch_.start();
    idleWatch_.start();
    window_->timer1().setInterval(500);

    // What happens while it plays.
    if (kind == Case::FolderDeleted) {
        // a lasts a second: the monitor may move on before a look sees it play.
        QTRY_VERIFY_WITH_TIMEOUT(played(pathOf(a)), 10000);
        acceptNextBox(2);  // the monitor goes on while the warning is up
        QListWidgetItem* shown = folderEntry(QStringLiteral("shown"));
        QVERIFY(shown);
        const QPoint at = dir1()->visualItemRect(shown).center();
        QTest::mouseClick(dir1()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(dir1()->viewport(), Qt::LeftButton, {}, at);
        QTRY_COMPARE(boxes_, 1);
        QVERIFY2(boxText_.contains(QLatin1String("76")), qPrintable(boxText_));
        QVERIFY2(boxText_.contains(QLatin1String("Path not found")), qPrintable(boxText_));
        QCOMPARE(dir1()->path(), music());  // where it was
    }
    if (kind == Case::DriveUnmounted) {
        QTRY_VERIFY_WITH_TIMEOUT(startedAndPlaying(pathOf(bad)), 10000);
        if (mount_->mounted()) {
            QVERIFY(mount_->unmount());
            QVERIFY(!QFile::exists(pathOf(bad)));
        } else {
            QVERIFY(QDir(folderOf(bad)).removeRecursively());
        }
    }
    if (kind == Case::ClearedWhilePlaying) {
        QTRY_VERIFY_WITH_TIMEOUT(startedAndPlaying(pathOf(bad)), 10000);
        auto* label1 = control<Label>("Label1");
        QTest::mouseDClick(label1, Qt::LeftButton, {}, label1->rect().center());
        QCOMPARE(list1()->listCount(), 0);
    }

    // The end, and the chosen action.
    QTRY_VERIFY_WITH_TIMEOUT(ended_, 30000);
    freezeWatch_.stop();
    idleWatch_.stop();
    QTRY_COMPARE(power_->recorded(), QStringList{kShutdown});

    // Each entry started once, in order, from the first to the last.
    QStringList started;
    for (const Start& s : starts_) started << s.path;
    if (kind == Case::FullPlaylist)
        QCOMPARE(started, paths.mid(kFullPlaylist - 3));
    else if (kind == Case::ClearedWhilePlaying)
        QCOMPARE(started, paths.mid(0, 2));
    else
        QCOMPARE(started, paths);

    // Each had a clear outcome: it played (a tick showed its length), or it
    // failed and the player said why.
    QStringList seen;
    for (qsizetype i = 0; i < starts_.size(); ++i) {
        const bool last = i + 1 == starts_.size();
        const std::uint64_t failuresAfter = last ? failuresAtEnd_ : starts_[i + 1].failuresBefore;
        const QString status = last ? statusAtEnd_ : starts_[i + 1].statusBefore;
        if (failuresAfter != starts_[i].failuresBefore) {
            seen << QStringLiteral("skipped: ") +
                        status.section(QStringLiteral("Cannot play this file: "), 1);
            continue;
        }
        const bool lengthShown = std::any_of(ticks_.begin(), ticks_.end(), [&](const Tick& t) {
            return t.startsBefore == i + 1 && !t.caption.startsWith(QLatin1String("0:00 /"));
        });
        seen << (lengthShown ? QStringLiteral("plays") : QStringLiteral("no length shown"));
    }
    QCOMPARE(seen, outcomes);
    QCOMPARE(caption(), lastCaption);

    // Nothing lost: every entry is where it was added (the clear empties only
    // the visible list, as it should).
    QStringList namesNow, pathsNow;
    for (int i = 0; i < list1()->listCount(); ++i) namesNow << list1()->list(i);
    for (int i = 0; i < list2()->listCount(); ++i) pathsNow << list2()->list(i);
    QCOMPARE(namesNow, kind == Case::ClearedWhilePlaying ? QStringList() : names);
    QCOMPARE(pathsNow, paths);
    if (kind != Case::ClearedWhilePlaying)
        QCOMPARE(int(list1()->listIndex()), list1()->listCount() - 1);

    // The thread kept ticking: no freeze as long as a tick, no tick lost. A
    // loaded machine pauses even an idle loop: judged against one watched
    // at the same time.
    const qint64 idlePause = idleWatch_.longestMs();
    const qint64 freezeLimit = freezeBound(idlePause, kTickMs);
    qInfo(
        "%lld ticks; longest freeze of the user-interface thread %lld ms; idle loop's longest "
        "pause %lld ms",
        static_cast<long long>(ticks_.size()), static_cast<long long>(freezeWatch_.longestMs()),
        static_cast<long long>(idlePause));
    QVERIFY2(freezeWatch_.longestMs() < freezeLimit,
             qPrintable(QStringLiteral("froze %1 ms; an idle loop paused %2 ms")
                            .arg(freezeWatch_.longestMs())
                            .arg(idlePause)));
    for (qsizetype i = 1; i < ticks_.size(); ++i)
        QVERIFY2(ticks_[i].at - ticks_[i - 1].at < kTickMs + freezeLimit,
                 qPrintable(QStringLiteral("tick %1 came %2 ms after the one before")
                                .arg(i)
                                .arg(ticks_[i].at - ticks_[i - 1].at)));
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(window_->isVisible());
}

QTEST_MAIN(TstBadInput)
#include "tst_bad_input.moc"
