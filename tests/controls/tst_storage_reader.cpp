// The browser's reader of storage: handlers that wait for a read run again
// once it answers, a handler that has to wait replaces the one waiting before,
// a read past the limit fails with 68 and its drive fails at once until the
// read returns, and loads answer their receivers; a folder's link to a drive
// that hangs holds up neither the folder nor its siblings. Reads are held and
// answered by the test (held_reads.h), except on the thread of their own, and
// the limit passes when the test moves its clock (test_clock.h).
#include "controls/storage_reader.h"
#include "core/error_frame.h"

#include "held_reads.h"
#include "platform/hung_drive.h"
#include "test_clock.h"
#include "touch.h"

#include <QMap>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>
#include <memory>

using namespace dorvella;

namespace {

// Folders and drives that are only names: "/a/x" lies on drive "/a".
class NamedStorage : public FileSystem {
public:
    QMap<QString, QStringList> files;   // folder -> the files in it
    QMap<QString, int> listingErrors;   // folder -> what listing it raises
    QMap<QString, int> enteringErrors;  // drive -> what entering it raises
    mutable QStringList asked;          // every read, in order

    std::vector<QString> listDrives() const override { return {"/a", "/b"}; }
    QString driveOf(const QString& folder) const override {
        return QLatin1Char('/') + folder.section(QLatin1Char('/'), 1, 1);
    }
    void changeDrive(const QString& drive) const override {
        asked << QStringLiteral("enter ") + drive;
        if (enteringErrors.value(drive)) raiseError(enteringErrors.value(drive));
    }
    std::vector<platform::FolderEntry> listFolder(const QString& folder) const override {
        asked << QStringLiteral("list ") + folder;
        if (listingErrors.value(folder)) raiseError(listingErrors.value(folder));
        std::vector<platform::FolderEntry> entries;
        for (const QString& name : files.value(folder)) entries.push_back({name, false});
        return entries;
    }
};

// What a handler saw, step by step.
struct Steps {
    QStringList seen;
    void listing(const FileSystem& fs, const QString& folder) {
        trapped(
            [&] {
                QStringList names;
                for (const auto& e : fs.listFolder(folder)) names << e.name;
                seen << folder + QStringLiteral(": ") + names.join(QLatin1Char(','));
            },
            [&](const RuntimeError& error) {
                seen << folder + QStringLiteral(": error %1").arg(error.number());
            });
    }
};

constexpr int kLimitMs = 100;

}  // namespace

class TstStorageReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void handlerRunsAgainOnceTheAnswerIsIn_data();
    void handlerRunsAgainOnceTheAnswerIsIn();
    void nextWaitingHandlerReplacesTheOneBefore_data();
    void nextWaitingHandlerReplacesTheOneBefore();
    void oneReadPerFolderWithinARun();
    void handlerNeverTakesAReadBegunBeforeItAsked();
    void readPastTheLimitFailsWith68UntilItsDriveAnswers();
    void loadsAnswerTheirReceivers();
    void readerGoneBeforeTheAnswer();
    void readsOnAThreadOfItsOwn();
    void linkToAHungDriveHoldsUpNothingElse();

private:
    std::unique_ptr<NamedStorage> storage_;
    std::unique_ptr<HeldReads> held_;
    std::shared_ptr<TestClock> clock_;
    std::unique_ptr<StorageReader> reader_;
    QObject origin_;
};

void TstStorageReader::init() {
    storage_ = std::make_unique<NamedStorage>();
    storage_->files = {{"/a/x", {"one.mp3"}}, {"/a/y", {"two.mp3"}}, {"/b/z", {"three.mp3"}}};
    held_ = std::make_unique<HeldReads>();
    clock_ = std::make_shared<TestClock>();
    reader_ = std::make_unique<StorageReader>(*storage_, kLimitMs, held_->launch(), clock_);
}

void TstStorageReader::handlerRunsAgainOnceTheAnswerIsIn_data() {
    QTest::addColumn<QString>("enteringDrive");  // entered before the listing, if any
    QTest::addColumn<int>("enteringError");
    QTest::addColumn<int>("listingError");
    QTest::addColumn<QStringList>("reads");  // what is held, one after the other
    QTest::addColumn<QStringList>("seen");
    QTest::newRow("listing answered") << QString() << 0 << 0 << QStringList{"list /a/x"}
                                      << QStringList{"start", "start", "/a/x: one.mp3", "end"};
    QTest::newRow("listing fails") << QString() << 0 << 76 << QStringList{"list /a/x"}
                                   << QStringList{"start", "start", "/a/x: error 76", "end"};
    QTest::newRow("entering, then listing")
        << "/a" << 0 << 0 << QStringList{"enter /a", "list /a/x"}
        << QStringList{"start", "start", "entered", "start", "entered", "/a/x: one.mp3", "end"};
    QTest::newRow("entering fails, listing answered")
        << "/a" << 70 << 0 << QStringList{"enter /a", "list /a/x"}
        << QStringList{"start",         "start", "enter: error 70", "start", "enter: error 70",
                       "/a/x: one.mp3", "end"};
}

void TstStorageReader::handlerRunsAgainOnceTheAnswerIsIn() {
    QFETCH(QString, enteringDrive);
    QFETCH(int, enteringError);
    QFETCH(int, listingError);
    QFETCH(QStringList, reads);
    QFETCH(QStringList, seen);
    storage_->enteringErrors["/a"] = enteringError;
    storage_->listingErrors["/a/x"] = listingError;
    Steps steps;
    const FileSystem& fs = *reader_;
    const Handler handler = [&, enteringDrive] {
        steps.seen << QStringLiteral("start");
        if (!enteringDrive.isEmpty()) {
            trapped([&] { fs.changeDrive(enteringDrive); },
                    [&](const RuntimeError& e) {
                        steps.seen << QStringLiteral("enter: error %1").arg(e.number());
                    });
            if (steps.seen.last() == QLatin1String("start"))
                steps.seen << QStringLiteral("entered");
        }
        steps.listing(fs, QStringLiteral("/a/x"));
        steps.seen << QStringLiteral("end");
    };

    inErrorFrame(&origin_, handler);
    for (const QString& read : reads) {
        // Stopped at the read, which is asked for once.
        QCOMPARE(held_->waiting(), QStringList{read});
        QCOMPARE(reader_->waitingFor(), read.section(QLatin1Char(' '), 1));
        QVERIFY(held_->answerNow(read));
    }
    QCOMPARE(steps.seen, seen);
    QVERIFY(reader_->waitingFor().isEmpty());
    QCOMPARE(reader_->inFlight(), 0);
    QCOMPARE(storage_->asked, reads);
}

void TstStorageReader::nextWaitingHandlerReplacesTheOneBefore_data() {
    QTest::addColumn<QStringList>("answers");
    QTest::newRow("the one replaced answers first") << QStringList{"list /a/x", "list /b/z"};
    QTest::newRow("the one replaced answers last") << QStringList{"list /b/z", "list /a/x"};
}

void TstStorageReader::nextWaitingHandlerReplacesTheOneBefore() {
    QFETCH(QStringList, answers);
    Steps first, second;
    const FileSystem& fs = *reader_;
    inErrorFrame(&origin_, [&] { first.listing(fs, QStringLiteral("/a/x")); });
    inErrorFrame(&origin_, [&] { second.listing(fs, QStringLiteral("/b/z")); });
    QCOMPARE(reader_->waitingFor(), QStringLiteral("/b/z"));
    QCOMPARE(held_->waiting(), QStringList({"list /a/x", "list /b/z"}));

    for (const QString& read : answers) QVERIFY(held_->answerNow(read));

    QVERIFY(first.seen.isEmpty());  // its answer was dropped
    QCOMPARE(second.seen, QStringList{"/b/z: three.mp3"});
    QVERIFY(reader_->waitingFor().isEmpty());
    QCOMPARE(reader_->inFlight(), 0);
}

void TstStorageReader::oneReadPerFolderWithinARun() {
    // As a drive change lists its folder for the folder list, then twice for the file list.
    Steps steps;
    const FileSystem& fs = *reader_;
    inErrorFrame(&origin_, [&] {
        fs.changeDrive(QStringLiteral("/a"));
        for (int i = 0; i < 3; ++i) steps.listing(fs, QStringLiteral("/a/x"));
    });
    QVERIFY(held_->answerNow(QStringLiteral("enter /a")));
    QVERIFY(held_->answerNow(QStringLiteral("list /a/x")));
    QCOMPARE(steps.seen, QStringList(3, QStringLiteral("/a/x: one.mp3")));
    QCOMPARE(storage_->asked, QStringList({"enter /a", "list /a/x"}));
    QVERIFY(held_->waiting().isEmpty());

    // The next handler reads afresh.
    inErrorFrame(&origin_, [&] { steps.listing(fs, QStringLiteral("/a/x")); });
    QCOMPARE(held_->waiting(), QStringList{"list /a/x"});
}

void TstStorageReader::handlerNeverTakesAReadBegunBeforeItAsked() {
    // A load of the folder is on its way when a file is added and the user opens it.
    QStringList loaded;
    QObject receiver;
    reader_->loadFolder(QStringLiteral("/a/x"), &receiver, [&](const auto& answer) {
        for (const auto& e : answer.entries) loaded << e.name;
    });
    QVERIFY(held_->answer(QStringLiteral("list /a/x")));  // read, its answer not in yet
    storage_->files["/a/x"] << QStringLiteral("new.mp3");
    Steps steps;
    const FileSystem& fs = *reader_;
    inErrorFrame(&origin_, [&] { steps.listing(fs, QStringLiteral("/a/x")); });
    HeldReads::deliver();
    QCOMPARE(loaded, QStringList{"one.mp3"});
    QVERIFY(steps.seen.isEmpty());  // waits for a read of its own
    QVERIFY(held_->answerNow(QStringLiteral("list /a/x")));
    QCOMPARE(steps.seen, QStringList{"/a/x: one.mp3,new.mp3"});
}

void TstStorageReader::readPastTheLimitFailsWith68UntilItsDriveAnswers() {
    Steps hung, sameDrive, otherDrive, again;
    const FileSystem& fs = *reader_;
    inErrorFrame(&origin_, [&] { hung.listing(fs, QStringLiteral("/a/x")); });
    clock_->advance(kLimitMs - 1);
    QVERIFY(hung.seen.isEmpty());
    clock_->advance(1);
    QCOMPARE(hung.seen, QStringList{"/a/x: error 68"});
    QCOMPARE(reader_->abandoned(), 1);
    QCOMPARE(reader_->inFlight(), 0);

    // Drive /a does not answer: its reads fail at once, without a thread of their own.
    inErrorFrame(&origin_, [&] { sameDrive.listing(fs, QStringLiteral("/a/y")); });
    QCOMPARE(sameDrive.seen, QStringList{"/a/y: error 68"});
    QCOMPARE(held_->waiting(), QStringList{"list /a/x"});
    // Other drives are read as ever.
    inErrorFrame(&origin_, [&] { otherDrive.listing(fs, QStringLiteral("/b/z")); });
    QVERIFY(held_->answerNow(QStringLiteral("list /b/z")));
    QCOMPARE(otherDrive.seen, QStringList{"/b/z: three.mp3"});

    // The drive answers again: its late answer is dropped, and it is read again.
    QVERIFY(held_->answerNow(QStringLiteral("list /a/x")));
    QCOMPARE(hung.seen, QStringList{"/a/x: error 68"});
    QCOMPARE(reader_->abandoned(), 0);
    inErrorFrame(&origin_, [&] { again.listing(fs, QStringLiteral("/a/y")); });
    QVERIFY(held_->answerNow(QStringLiteral("list /a/y")));
    QCOMPARE(again.seen, QStringList{"/a/y: two.mp3"});
}

void TstStorageReader::loadsAnswerTheirReceivers() {
    QStringList got;
    QObject kept;
    auto gone = std::make_unique<QObject>();
    const auto record = [&](const QString& who) {
        return [&got, who](const StorageReader::Answer& answer) {
            got << who + QStringLiteral(": %1 entries").arg(answer.entries.size());
        };
    };
    reader_->loadFolder(QStringLiteral("/a/x"), &kept, record(QStringLiteral("kept")));
    reader_->loadFolder(QStringLiteral("/a/x"), gone.get(), record(QStringLiteral("gone")));
    reader_->loadDrives(&kept, [&](const StorageReader::Answer& answer) {
        got << QStringLiteral("drives: %1").arg(answer.drives.size());
    });
    QCOMPARE(held_->waiting(), QStringList({"list /a/x", "drives"}));  // one read per folder
    gone.reset();
    QVERIFY(held_->answerNow(QStringLiteral("list /a/x")));
    QVERIFY(held_->answerNow(QStringLiteral("drives")));
    QCOMPARE(got, QStringList({"kept: 1 entries", "drives: 2"}));

    // Forgotten: neither a load nor a waiting handler hears of its answer.
    got.clear();
    Steps steps;
    reader_->loadFolder(QStringLiteral("/a/y"), &kept, record(QStringLiteral("kept")));
    const FileSystem& fs = *reader_;
    inErrorFrame(&origin_, [&] { steps.listing(fs, QStringLiteral("/b/z")); });
    reader_->forget();
    QVERIFY(reader_->waitingFor().isEmpty());
    QVERIFY(held_->answerNow(QStringLiteral("list /a/y")));
    QVERIFY(held_->answerNow(QStringLiteral("list /b/z")));
    QVERIFY(got.isEmpty());
    QVERIFY(steps.seen.isEmpty());
}

void TstStorageReader::readerGoneBeforeTheAnswer() {
    Steps steps;
    const FileSystem& fs = *reader_;
    inErrorFrame(&origin_, [&] { steps.listing(fs, QStringLiteral("/a/x")); });
    reader_.reset();
    QVERIFY(held_->answerNow(QStringLiteral("list /a/x")));
    QVERIFY(steps.seen.isEmpty());
}

void TstStorageReader::readsOnAThreadOfItsOwn() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    touch(folder.filePath(QStringLiteral("song.mp3")));
    StorageReader reader(FileSystem::real(), 10000);
    Steps steps;
    inErrorFrame(&origin_, [&] { steps.listing(reader, folder.path()); });
    QCOMPARE(reader.waitingFor(), folder.path());
    QTRY_COMPARE(steps.seen, QStringList{folder.path() + QStringLiteral(": song.mp3")});
    QCOMPARE(reader.inFlight(), 0);
}

void TstStorageReader::linkToAHungDriveHoldsUpNothingElse() {
    if (!QFile::exists(QStringLiteral("/dev/fuse")) || ::geteuid() != 0)
        QSKIP("no FUSE file system may be mounted here");
    // music/ on the local disk: a song, a sibling folder, and links onto a
    // share that never answers, as `~/Music/nas -> /mnt/nas` is.
    QTemporaryDir tmp;
    const QString share = tmp.filePath(QStringLiteral("nas"));
    const QString music = tmp.filePath(QStringLiteral("music"));
    const QString sibling = music + QStringLiteral("/sibling");
    QVERIFY(QDir().mkpath(share) && QDir().mkpath(sibling));
    touch(music + QStringLiteral("/song.mp3"));
    touch(sibling + QStringLiteral("/other.mp3"));
    const auto link = [&music](const char* target, const char* name) {
        return ::symlink(target,
                         QFile::encodeName(music + u'/' + QLatin1String(name)).constData()) == 0;
    };
    QVERIFY(link("../nas", "nas"));              // the share itself: a folder, known at once
    QVERIFY(link("../nas/albums", "albums"));    // inside it: only the share can tell
    QVERIFY(link("../nas/far.mp3", "far.mp3"));  // the same for a file
    const HungDrive drive(QStringLiteral(HUNG_FS_SCRIPT), share);
    if (!drive.mounted()) QSKIP("the FUSE file system did not start (python3-fusepy?)");

    StorageReader reader(FileSystem::real(), kLimitMs, held_->launch(), clock_);
    QStringList seen;
    const auto listing = [&reader, &seen](const QString& folder) {
        trapped(
            [&] {
                QStringList names;
                for (const auto& e : reader.listFolder(folder))
                    names << e.name + (e.isFolder ? QStringLiteral("/") : QString());
                names.sort();
                seen << names.join(QLatin1Char(','));
            },
            [&](const RuntimeError& error) {
                seen << QStringLiteral("error %1").arg(error.number());
            });
    };
    const QString local = QStringLiteral("nas/,sibling/,song.mp3");

    // The folder's own listing does not follow its links: answered here, on
    // the test's thread, it would never return if it did.
    inErrorFrame(&origin_, [&] { listing(music); });
    QVERIFY(held_->answerNow(QStringLiteral("list ") + music));
    // Each link into the share is asked of the share; the first read goes
    // past the limit, and the share, not the folder's disk, answers no more.
    QTRY_VERIFY2((clock_->advance(kLimitMs), seen == QStringList{local}),
                 qPrintable(seen.join('|')));
    QCOMPARE(reader.abandoned(), 1);
    const QStringList held = held_->waiting();
    QCOMPARE(held.size(), 1);
    QVERIFY2(held.first().startsWith(QStringLiteral("kind ") + share + u'/'),
             qPrintable(held.first()));
    QCOMPARE(reader.driveOf(music + QStringLiteral("/nas/x")), reader.driveOf(share));
    QVERIFY(reader.driveOf(music) != reader.driveOf(share));

    // A sibling lists as usual, and so does the folder again, at once for the links.
    seen.clear();
    inErrorFrame(&origin_, [&] { listing(sibling); });
    QVERIFY(held_->answerNow(QStringLiteral("list ") + sibling));
    QCOMPARE(seen, QStringList{QStringLiteral("other.mp3")});
    seen.clear();
    inErrorFrame(&origin_, [&] { listing(music); });
    QVERIFY(held_->answerNow(QStringLiteral("list ") + music));
    QCOMPARE(seen, QStringList{local});
    QStringList loaded;
    reader.loadFolder(music, &origin_, [&loaded](const StorageReader::Answer& answer) {
        for (const auto& e : answer.entries) loaded << e.name;
    });
    QVERIFY(held_->answerNow(QStringLiteral("list ") + music));
    QTRY_COMPARE(loaded.size(), 3);
    QCOMPARE(held_->waiting(), held);  // nothing more was asked of the share

    // Entering the link is entering the share: refused at once.
    seen.clear();
    inErrorFrame(&origin_, [&] { listing(music + QStringLiteral("/nas")); });
    QCOMPARE(seen, QStringList{QStringLiteral("error 68")});
}

QTEST_GUILESS_MAIN(TstStorageReader)
#include "tst_storage_reader.moc"
