// No exception ever leaves an event handler: every kind of event that reaches
// the program's code, against a handler that fails in each way there is. The
// failure goes to the warning (here a recording reporter) exactly once, and
// the event returns normally.
#include "controls/browserlists.h"
#include "controls/labels_options_timer.h"
#include "error_recorder.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <new>
#include <stdexcept>

using namespace dorvella;

namespace {

// Real folders; the drive list and the watch on the drives are the test's.
class StandInFs : public FileSystem {
public:
    // The drive list that listDrives hands out; the test fills it with the temporary folders a and
    // b, so the drive controls list real folders.
    QStringList drives;
    std::function<void()> failure;  // run by the next read of the drives, when set
    // Mutable because watchDrives is const yet must keep the callback it is given; the test calls
    // it later to play a change of mounts.
    mutable std::function<void()> drivesChanged;

    // The failure runs before anything is returned, so its exception leaves listDrives and reaches
    // whichever control asked for the drives.
    std::vector<QString> listDrives() const override {
        if (failure) failure();
        return {drives.begin(), drives.end()};
    }
    // Every path maps to the first drive, or to an empty string when the list is empty, since
    // QStringList::value returns a default value out of range.
    QString driveOf(const QString&) const override { return drives.value(0); }
    // Keeps the control's callback and returns a plain QObject as the watch; the caller owns it.
    std::unique_ptr<QObject> watchDrives(std::function<void()> changed) const override {
        drivesChanged = std::move(changed);
        return std::make_unique<QObject>();
    }
};

// Sends one wheel event at the widget's centre, synchronously; delta is the vertical angle in
// eighths of a degree, so -120 is one notch toward the user.
void sendWheel(QWidget* w, int delta) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
}

}  // namespace

class TstEventFrame : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void failingHandlerNeverEndsTheProgram_data();
    void failingHandlerNeverEndsTheProgram();

private:
    std::unique_ptr<QTemporaryDir> tmp_;
};

// Runs before every data row, so each row gets a fresh a/inner and b, with a as the current
// folder.
void TstEventFrame::init() {
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(tmp_->path()).mkpath(QStringLiteral("a/inner")));
    QVERIFY(QDir(tmp_->path()).mkpath(QStringLiteral("b")));
    QDir::setCurrent(tmp_->filePath(QStringLiteral("a")));
}

// Crosses the 13 events with the 3 failures, making 39 rows named "event, failure".
void TstEventFrame::failingHandlerNeverEndsTheProgram_data() {
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("error");
    const QStringList events = {"list mouse press",    "list click",         "list key",
                                "folder double click", "folder Enter",       "drive pick by key",
                                "drive pick by wheel", "drive drop-down",    "mounts changed",
                                "label click",         "label double click", "picture click",
                                "timer tick"};
    // Each failure paired with the number the recorder must get: a raised run-time error keeps its
    // own number, bad_alloc becomes out of memory and any other exception becomes an internal
    // error.
    const QList<std::pair<QString, int>> failures = {
        {QStringLiteral("run-time error"), err::kFileNotFound},
        {QStringLiteral("out of memory"), err::kOutOfMemory},
        {QStringLiteral("other exception"), err::kInternalError}};
    for (const QString& e : events)
        for (const auto& [f, number] : failures)
            QTest::addRow("%s, %s", qPrintable(e), qPrintable(f)) << e << f << number;
}

void TstEventFrame::failingHandlerNeverEndsTheProgram() {
    QFETCH(QString, event);
    QFETCH(QString, failure);
    QFETCH(int, error);
    // Any failure name other than the first two ends in std::runtime_error, the case the frame
    // reports as an internal error.
    const Handler fail = [failure] {
        if (failure == QLatin1String("run-time error")) raiseError(err::kFileNotFound);
        if (failure == QLatin1String("out of memory")) throw std::bad_alloc();
        throw std::runtime_error("unexpected");
    };

    // All controls below are children of this window, so they are deleted with it at the end of
    // the row.
    ErrorRecorder<QWidget> window;
    window.resize(300, 300);
    StandInFs fs;
    fs.drives = {tmp_->filePath(QStringLiteral("a")), tmp_->filePath(QStringLiteral("b"))};
    auto* list = new ListBox(&window);
    list->setGeometry(0, 0, 150, 120);
    for (int i = 0; i < 3; ++i) list->setList(i, QStringLiteral("entry %1").arg(i));
    // Both drive-aware controls share fs, so fs.failure and fs.drivesChanged reach them.
    auto* dir = new DirListBox(fs, &window);
    dir->setGeometry(150, 0, 150, 150);
    auto* drive = new DriveListBox(fs, &window);
    drive->setGeometry(0, 130, 150, 25);
    auto* label = new Label(QStringLiteral("Label"), &window);
    label->move(0, 170);
    QPixmap picture(32, 32);
    picture.fill(Qt::red);
    auto* image = new Image(picture, &window);
    image->move(0, 200);
    Timer timer(&window);
    window.show();
    // Item rectangles and mouse positions are only meaningful once the window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPoint second = list->visualItemRect(list->item(1)).center();
    const int inner = dir->count() - 1;  // "inner", the only folder inside
    QCOMPARE(dir->item(inner)->text().trimmed(), QStringLiteral("inner"));
    const QPoint innerAt = dir->visualItemRect(dir->item(inner)).center();

    // Each branch sets only the handler its event should reach, then raises the event as the user
    // would, so the failure has to pass through the event frame.
    if (event == QLatin1String("list mouse press")) {
        list->onMouseDown = fail;
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, second);
    } else if (event == QLatin1String("list click")) {
        list->onClick = fail;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
    } else if (event == QLatin1String("list key")) {
        // A keyboard move raises the click handler, so onClick is the one that fails here.
        list->onClick = fail;
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
    } else if (event == QLatin1String("folder double click")) {
        dir->onChange = fail;
        // The first click selects inner; the double click then opens it, which raises onChange.
        QTest::mouseClick(dir->viewport(), Qt::LeftButton, {}, innerAt);
        QTest::mouseDClick(dir->viewport(), Qt::LeftButton, {}, innerAt);
    } else if (event == QLatin1String("folder Enter")) {
        dir->onChange = fail;
        // Making inner current first lets Return open it.
        dir->setCurrentRow(inner);
        dir->setFocus();
        QTest::keyClick(dir, Qt::Key_Return);
    } else if (event == QLatin1String("drive pick by key")) {
        drive->onChange = fail;
        drive->setFocus();
        QTest::keyClick(drive, Qt::Key_Down);
    } else if (event == QLatin1String("drive pick by wheel")) {
        drive->onChange = fail;
        sendWheel(drive, -120);
    } else if (event == QLatin1String("drive drop-down")) {
        // The drop-down reads the drives through fs, so the failure comes from listDrives rather
        // than from a handler; hidePopup closes the list again.
        fs.failure = fail;
        drive->showPopup();
        drive->hidePopup();
    } else if (event == QLatin1String("mounts changed")) {
        fs.failure = fail;
        // Checks that the drive control has registered its watch before playing a mount change,
        // which makes it read the drives and hit the failure.
        QVERIFY(fs.drivesChanged);
        fs.drivesChanged();
    } else if (event == QLatin1String("label click")) {
        label->onClick = fail;
        QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
    } else if (event == QLatin1String("label double click")) {
        label->onDblClick = fail;
        QTest::mouseDClick(label, Qt::LeftButton, {}, label->rect().center());
    } else if (event == QLatin1String("picture click")) {
        image->onClick = fail;
        QTest::mouseClick(image, Qt::LeftButton, {}, image->rect().center());
    } else if (event == QLatin1String("timer tick")) {
        // Sets the interval to 0 inside the handler before failing; the check below still demands
        // a single recorded number.
        timer.onTimer = [&] {
            timer.setInterval(0);
            fail();
        };
        timer.setInterval(10);
    }
    // QTRY_COMPARE keeps processing events until the list matches or it times out, which lets the
    // timer tick arrive; a second report also fails the check.
    QTRY_COMPARE(window.reported, QList<int>{error});
    // A window still visible shows the program carried on after the failure.
    QVERIFY(window.isVisible());
}

QTEST_MAIN(TstEventFrame)
#include "tst_error_frame.moc"
