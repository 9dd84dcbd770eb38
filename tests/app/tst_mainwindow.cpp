// The window at start, its keyboard order, the option group, closing, and
// what happens to an error that no handler traps.
#include "app/mainwindow.h"
#include "box_catcher.h"
#include "browsing.h"
#include "player/media.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

using namespace dorvella;
using dorvella::app::MainWindow;

namespace {

// Real folders; the listing of one waits until the test lets it go.
class GatedFs : public FileSystem {
public:
    // gated_ is the one folder whose listing blocks until letGo; listings of every other folder go
    // straight to the real file system.
    explicit GatedFs(const QString& folder) : gated_(folder) {}
    // The wait takes place under mutex_, and the mutable members let this const override wait. The
    // predicate form returns at once when letGo has already run, and it is not fooled by a
    // spurious wakeup.
    std::vector<platform::FolderEntry> listFolder(const QString& folder) const override {
        if (folder == gated_) {
            std::unique_lock lock(mutex_);
            open_.wait(lock, [this] { return letGo_; });
        }
        return FileSystem::real().listFolder(folder);
    }
    // The flag is set under the lock, so a listing that is checking it cannot miss the change.
    // Nothing ever clears it, so later listings of the gated folder pass straight through.
    void letGo() {
        {
            const std::lock_guard lock(mutex_);
            letGo_ = true;
        }
        open_.notify_all();
    }

private:
    const QString gated_;
    mutable std::mutex mutex_;
    mutable std::condition_variable open_;
    bool letGo_ = false;
};

// Walks up from the focused widget to its first named ancestor. Any widget inside "wmp" is
// reported as "wmp", so the player's inner controls count as one stop, and no focus gives an empty
// string.
QString focusName() {
    QWidget* w = QApplication::focusWidget();
    while (w && w->objectName().isEmpty()) w = w->parentWidget();
    for (QWidget* p = w; p; p = p->parentWidget())
        if (p->objectName() == QLatin1String("wmp")) return QStringLiteral("wmp");
    return w ? w->objectName() : QString();
}

}  // namespace

class TstMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void controlsAtStart_data();
    void controlsAtStart();
    void picturesMatchTheScreensScale_data();
    void picturesMatchTheScreensScale();
    void windowFrame();
    void pointerAndColours();
    void tabCycle_data();
    void tabCycle();
    void optionGroupIsExclusive();
    void list2NeverShows();
    void untrappedErrorShowsWarningAndGoesOn();
    void fullPlaylistWarnsAndKeepsEntries();
    void closingEndsTheEventLoop();
    void closingWhileAListingIsPending();
    void everyControlHasAnAccessibleName();
    void keyboardAlone();
    void statusLabelLetsClicksThrough();
    void keyMovePastRow32767ShowsWarningAndGoesOn();

private:
    std::unique_ptr<QTemporaryDir> tmp_;
};

void TstMainWindow::initTestCase() {
    // The window's close handler ends the event loop itself. Qt's own quit
    // when the last window closes would come as a posted event after it, and
    // end the next message box's loop at once.
    QApplication::setQuitOnLastWindowClosed(false);
}

// Each test gets a fresh folder holding music/a.mp3, an empty file, with the current folder set to
// music. The window lists that folder at start.
void TstMainWindow::init() {
    tmp_ = std::make_unique<QTemporaryDir>();
    QDir(tmp_->path()).mkpath(QStringLiteral("music"));
    QFile f(tmp_->filePath(QStringLiteral("music/a.mp3")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QDir::setCurrent(tmp_->filePath(QStringLiteral("music")));
}

// sized and mayGrow choose among controlsAtStart's three ways of checking a size. A width of 0
// marks a label sized to its caption.
void TstMainWindow::controlsAtStart_data() {
    // Logical pixels (twips / 15). Labels and pictures: position only; their
    // size is that of their caption or picture.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("sized");    // false: own size (labels, pictures)
    QTest::addColumn<bool>("mayGrow");  // the style needs more height than given
    // The row name doubles as the control's name, so a failing row names its control.
    const auto row = [](const char* n, QRect r, const char* cap, const char* tip, bool vis,
                        bool sized, bool grow) {
        QTest::newRow(n) << QString::fromLatin1(n) << r << QString::fromUtf8(cap)
                         << QString::fromUtf8(tip) << vis << sized << grow;
    };
    // List2 starts at x 440, beyond the 431-pixel-wide window, which is why the containment check
    // in controlsAtStart passes it by.
    row("List2", {440, 241, 231, 134}, "", "", false, true, false);
    row("List1", {187, 417, 231, 134}, "", "", true, true, false);
    row("Frame1", {22, 582, 392, 49}, "Select App action at the End", "", true, true, false);
    row("Option3", {282, 22, 73, 14}, "Do nothing", "", true, true, true);
    row("Option2", {29, 22, 73, 13}, "Reboot", "", true, true, true);
    row("Option1", {155, 22, 73, 14}, "Shutdown", "", true, true, true);
    row("Dir1", {10, 141, 154, 216}, "", "", true, true, false);
    row("File1", {10, 363, 156, 188}, "", "", true, true, false);
    row("Drive1", {10, 114, 156, 21}, "", "", true, true, true);
    row("wmp", {168, 181, 251, 212}, "", "", true, true, false);
    row("Label5", {369, 48, 0, 0}, "Help", "", true, false, false);
    row("Image3", {367, 16, 32, 32}, "", "", true, false, false);
    row("Label4", {46, 557, 0, 0}, "Select Media File(s)", "", true, false, false);
    row("Label3", {270, 636, 0, 0}, "Email: info@example.org", "", true, false, false);
    row("Label2", {26, 634, 0, 0}, "Visit us: www.example.org", "", true, false, false);
    row("Image1", {168, 112, 250, 60}, "", "", true, false, false);
    row("Image2", {69, 5, 263, 93}, "", "", true, false, false);
    row("Label1", {226, 558, 0, 0}, "Dbl Click to Clear Selected List",
        "Double Click to Clear Selected List", true, false, false);
    row("LblPS", {256, 432, 0, 0}, "Duration/ Status", "Shows Duration / Status of Media File",
        true, false, false);
}

// A control that may grow must be at least its given size, and any other sized control must match
// it exactly. Pictures are compared with their rect, and labels with their own size hint.
void TstMainWindow::controlsAtStart() {
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    QFETCH(QString, caption);
    QFETCH(QString, toolTip);
    QFETCH(bool, visible);
    QFETCH(bool, sized);
    QFETCH(bool, mayGrow);
    MainWindow w;
    w.show();
    QWidget* c = w.control(name);
    QVERIFY(c);
    QCOMPARE(c->pos(), rect.topLeft());
    if (sized) {
        if (mayGrow) {
            QVERIFY(c->height() >= rect.height());
            QVERIFY(c->width() >= rect.width());
        } else {
            QCOMPARE(c->size(), rect.size());
        }
    } else if (rect.width() > 0) {
        QCOMPARE(c->size(), rect.size());  // pictures at their own size
    } else {
        QCOMPARE(c->size(), c->sizeHint());  // labels sized to their caption
    }
    // The shown text is taken from whichever widget kind matches. The caption is compared only
    // when the row has one, since lists and the player have none.
    QString shown;
    if (auto* label = qobject_cast<QLabel*>(c)) shown = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(c)) shown = button->text();
    if (auto* group = qobject_cast<QGroupBox*>(c)) shown = group->title();
    if (!caption.isEmpty()) QCOMPARE(shown, caption);
    QCOMPARE(c->toolTip(), toolTip);
    QCOMPARE(c->isVisible(), visible);
    QVERIFY(c->isEnabled());
    // Every control stays inside the client area, except List2 which lies beyond it.
    if (name != QLatin1String("List2"))
        QVERIFY(
            w.rect().contains(c->geometry().translated(c->parentWidget()->mapTo(&w, QPoint()))));
}

void TstMainWindow::picturesMatchTheScreensScale_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");  // in layout pixels
    QTest::newRow("Image1, the logo") << "Image1" << QSize(250, 60);
    QTest::newRow("Image2, the banner") << "Image2" << QSize(263, 93);
    QTest::newRow("Image3, the help picture") << "Image3" << QSize(32, 32);
}

// Run at 100 %, 150 % and 200 % (see CMakeLists.txt): above 100 % each
// picture has a pixel for every pixel of the screen, drawn from its 2x
// variant, not its 1x bitmap scaled up.
void TstMainWindow::picturesMatchTheScreensScale() {
    QFETCH(QString, name);
    QFETCH(QSize, size);
    MainWindow w;
    w.show();
    auto* image = qobject_cast<QLabel*>(w.control(name));
    QVERIFY(image);
    const QPixmap shown = image->pixmap();
    // At a scale of 1.5, Image1 (250×60) must carry a pixmap of 375×90 device pixels with a ratio
    // of 1.5. The one-pixel margin below allows for rounding at odd scales.
    const qreal scale = w.devicePixelRatioF();
    QCOMPARE(image->size(), size);
    QCOMPARE(shown.deviceIndependentSize().toSize(), size);
    QVERIFY2(qAbs(shown.devicePixelRatio() - scale) < 0.01,
             qPrintable(QString::number(shown.devicePixelRatio())));
    QVERIFY(qAbs(shown.width() - size.width() * scale) <= 1.0);
    QVERIFY(qAbs(shown.height() - size.height() * scale) <= 1.0);
}

void TstMainWindow::windowFrame() {
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(browsing::waitForListings(w.reader()));
    QCOMPARE(w.windowTitle(), QStringLiteral("Dorvella"));
    QCOMPARE(w.objectName(), QStringLiteral("Dorvella"));
    QCOMPARE(w.size(), QSize(431, 654));
    // Equal minimum and maximum sizes fix the window at 431×654.
    QCOMPARE(w.minimumSize(), w.maximumSize());  // cannot be resized
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!w.windowIcon().isNull());
    // The small sizes are their own pictures, not the large one scaled down.
    for (const int side : {16, 24})
        QVERIFY(w.windowIcon().availableSizes().contains(QSize(side, side)));
    QVERIFY(w.timer1().isRunning());
    QCOMPARE(w.timer1().interval(), 500);
    // At start, focus rests on Drive1.
    QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
             QStringLiteral("Drive1"));
    auto* drive = w.control<DriveListBox>(QStringLiteral("Drive1"));
    auto* dir = w.control<DirListBox>(QStringLiteral("Dir1"));
    auto* file = w.control<FileListBox>(QStringLiteral("File1"));
    // Both lists start in the current folder, and the file list shows its only file, a.mp3.
    QCOMPARE(dir->path(), QDir::currentPath());
    QCOMPARE(file->path(), QDir::currentPath());
    QCOMPARE(drive->drive(), platform::driveOf(QDir::currentPath()));
    QCOMPARE(file->listCount(), 1);
    auto* list1 = w.control<ListBox>(QStringLiteral("List1"));
    QCOMPARE(list1->listCount(), 0);
    QCOMPARE(w.control<OptionButton>(QStringLiteral("Option3"))->value(), true);
}

// WA_SetCursor is set only on widgets given their own pointer. Three controls have one and the
// eleven below must not; Option1 alone of the five checked has red text.
void TstMainWindow::pointerAndColours() {
    MainWindow w;
    for (const char* name : {"Image3", "Label5", "Label1"}) {
        QWidget* c = w.control(QLatin1String(name));
        QVERIFY2(c->testAttribute(Qt::WA_SetCursor), name);
    }
    for (const char* name : {"Label2", "Label3", "Label4", "LblPS", "Image1", "Image2", "List1",
                             "File1", "Dir1", "Drive1", "Frame1"}) {
        QVERIFY2(!w.control(QLatin1String(name))->testAttribute(Qt::WA_SetCursor), name);
    }
    const QColor red(255, 0, 0);
    QCOMPARE(w.control(QStringLiteral("Option1"))->palette().color(QPalette::WindowText), red);
    for (const char* name : {"Option2", "Option3", "Label1", "Frame1"})
        QVERIFY2(w.control(QLatin1String(name))->palette().color(QPalette::WindowText) != red,
                 name);
}

void TstMainWindow::tabCycle_data() {
    QTest::addColumn<QString>("selectedOption");
    QTest::newRow("Do nothing") << "Option3";
    QTest::newRow("Shutdown") << "Option1";
    QTest::newRow("Reboot") << "Option2";
}

// Presses Tab from Drive1 until focus comes back, at most 20 times. Consecutive repeats are
// dropped, because several Tabs inside the player each report "wmp".
void TstMainWindow::tabCycle() {
    QFETCH(QString, selectedOption);
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.control<OptionButton>(selectedOption)->setChecked(true);
    w.control(QStringLiteral("Drive1"))->setFocus();
    QStringList visited;
    // The check on visited being empty lets the first pass run while focus still sits on Drive1.
    for (int i = 0; i < 20 && (visited.isEmpty() || focusName() != QLatin1String("Drive1")); ++i) {
        if (visited.isEmpty() || visited.last() != focusName()) visited << focusName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // Only the checked option is a stop in the group, whichever of the three it is.
    QCOMPARE(visited, QStringList({"Drive1", "File1", "Dir1", selectedOption, "List1", "wmp"}));
    QCOMPARE(focusName(), QStringLiteral("Drive1"));  // leaving wmp returns to the start
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(focusName(), QStringLiteral("wmp"));
}

void TstMainWindow::optionGroupIsExclusive() {
    MainWindow w;
    w.show();
    auto* o1 = w.control<OptionButton>(QStringLiteral("Option1"));
    auto* o2 = w.control<OptionButton>(QStringLiteral("Option2"));
    auto* o3 = w.control<OptionButton>(QStringLiteral("Option3"));
    QTest::mouseClick(o1, Qt::LeftButton);
    QCOMPARE(QList<bool>({o1->value(), o2->value(), o3->value()}),
             QList<bool>({true, false, false}));
    QTest::mouseClick(o2, Qt::LeftButton);
    QCOMPARE(QList<bool>({o1->value(), o2->value(), o3->value()}),
             QList<bool>({false, true, false}));
    QTest::mouseClick(o3, Qt::LeftButton);
    QCOMPARE(QList<bool>({o1->value(), o2->value(), o3->value()}),
             QList<bool>({false, false, true}));
}

// Fifty clicks with the first file selected put 50 entries into List2, yet it is never shown and
// takes no focus.
void TstMainWindow::list2NeverShows() {
    MainWindow w;
    w.show();
    QVERIFY(browsing::waitForListings(w.reader()));
    auto* file = w.control<FileListBox>(QStringLiteral("File1"));
    file->setListIndex(0);
    for (int i = 0; i < 50; ++i) w.playlist().File1_Click();
    auto* list2 = w.control<ListBox>(QStringLiteral("List2"));
    QCOMPARE(list2->listCount(), 50);
    QVERIFY(!list2->isVisible());
    QCOMPARE(list2->focusPolicy(), Qt::NoFocus);
}

void TstMainWindow::untrappedErrorShowsWarningAndGoesOn() {
    // A folder that vanishes between the listing and the double click.
    QDir().mkpath(tmp_->filePath(QStringLiteral("music/gone")));
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(browsing::waitForListings(w.reader()));
    auto* dir = w.control<DirListBox>(QStringLiteral("Dir1"));
    auto* file = w.control<FileListBox>(QStringLiteral("File1"));
    file->setListIndex(0);
    // Adds one playlist entry, so the later check can show that this state outlived the error.
    inErrorFrame(&w, [&] { w.playlist().File1_Click(); });
    int row = -1;
    for (int i = 0; i < dir->count(); ++i)
        if (dir->item(i)->text().trimmed() == QLatin1String("gone")) row = i;
    QVERIFY(row >= 0);
    QVERIFY(QDir(tmp_->filePath(QStringLiteral("music/gone"))).removeRecursively());

    BoxCatcher catcher;
    catcher.arm();
    const QPoint at = dir->visualItemRect(dir->item(row)).center();
    QTest::mouseClick(dir->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(dir->viewport(), Qt::LeftButton, {}, at);
    // The error reaches a warning box captioned with the program's name, and the folder list stays
    // where it was.
    QTRY_COMPARE(catcher.seen, 1);
    QCOMPARE(catcher.caption, QStringLiteral("Dorvella"));
    QVERIFY2(catcher.text.contains(QLatin1String("76")), qPrintable(catcher.text));
    QVERIFY2(catcher.text.contains(QLatin1String("Path not found")), qPrintable(catcher.text));
    QCOMPARE(catcher.icon, QMessageBox::Warning);
    // The program goes on with all its state.
    QCOMPARE(dir->path(), tmp_->filePath(QStringLiteral("music")));
    QCOMPARE(w.control<ListBox>(QStringLiteral("List1"))->listCount(), 1);
    QVERIFY(w.isVisible());
    QVERIFY(w.timer1().isRunning());
}

void TstMainWindow::fullPlaylistWarnsAndKeepsEntries() {
    MainWindow w;
    w.show();
    QVERIFY(browsing::waitForListings(w.reader()));
    auto* file = w.control<FileListBox>(QStringLiteral("File1"));
    auto* list1 = w.control<ListBox>(QStringLiteral("List1"));
    auto* list2 = w.control<ListBox>(QStringLiteral("List2"));
    file->setListIndex(0);
    // Direct calls bring the playlist to 32,767 entries without going through events.
    for (int i = 0; i < 32767; ++i) w.playlist().File1_Click();

    BoxCatcher catcher;
    catcher.arm();
    // Clicks on the file list: the 32,768th fills the playlist, the next adds nothing.
    const QPoint at = file->visualItemRect(file->item(0)).center();
    // After this real click, List1 holds 32,768 entries and a box has been seen.
    QTest::mouseClick(file->viewport(), Qt::LeftButton, {}, at);
    QTRY_COMPARE(catcher.seen, 1);
    QCOMPARE(list1->listCount(), 32768);
    catcher.arm();
    // The next click shows a box again and adds nothing to either list. List2 keeps the same
    // count, and the last entry, at index 32767, is still a.mp3.
    QTest::mouseClick(file->viewport(), Qt::LeftButton, {}, at);
    QTRY_COMPARE(catcher.seen, 2);
    QCOMPARE(catcher.caption, QStringLiteral("Dorvella"));
    QVERIFY(catcher.text.contains(QLatin1String("Overflow")));
    QCOMPARE(list1->listCount(), 32768);
    QCOMPARE(list2->listCount(), 32768);
    QCOMPARE(list1->list(32767), QStringLiteral("a.mp3"));
    QVERIFY(w.isVisible());
}

void TstMainWindow::closingEndsTheEventLoop() {
    MainWindow w;
    w.show();
    // The close is posted so that it runs inside exec. exec returning 0 shows that the window's
    // close handler ended the loop, since quitting on the last window closed is turned off.
    QTimer::singleShot(0, &w, [&] { w.close(); });
    QCOMPARE(QCoreApplication::exec(), 0);  // the close request ended the program's loop
    QVERIFY(!w.isVisible());
    QVERIFY(!w.timer1().isRunning());
}

void TstMainWindow::closingWhileAListingIsPending() {
    const QString music = tmp_->filePath(QStringLiteral("music"));
    const QString slow = music + QStringLiteral("/slow");
    QVERIFY(QDir().mkpath(slow));
    QFile f(slow + QStringLiteral("/s.mp3"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // fs is declared before w, so the window and its reader are destroyed first and never use a
    // file system that is already gone.
    GatedFs fs(slow);
    MainWindow w(fs);
    w.show();
    QVERIFY(browsing::waitForListings(w.reader()));
    auto* dir = w.control<DirListBox>(QStringLiteral("Dir1"));
    auto* file = w.control<FileListBox>(QStringLiteral("File1"));
    // The reader now waits on the gated listing, which cannot finish until letGo.
    inErrorFrame(dir, [dir, slow] { dir->setPath(slow); });
    QCOMPARE(w.reader().waitingFor(), slow);

    QTimer::singleShot(0, &w, [&] { w.close(); });
    // The program's loop ends although the reader still has one listing outstanding.
    QCOMPARE(QCoreApplication::exec(), 0);  // at once, the listing still on its way
    QVERIFY(!w.isVisible());
    QCOMPARE(w.reader().inFlight(), 1);

    // When it comes, nothing runs any more: the lists stay where they were.
    fs.letGo();
    // The late listing comes back to a closed window and changes neither list.
    QTRY_COMPARE(w.reader().inFlight(), 0);
    QCOMPARE(dir->path(), music);
    QCOMPARE(file->path(), music);
    QVERIFY(dir->opening().isEmpty());
}

void TstMainWindow::everyControlHasAnAccessibleName() {
    MainWindow w;
    w.show();
    for (QWidget* c : w.findChildren<QWidget*>()) {
        // Skips unnamed widgets and named ones that control() does not know, such as inner parts
        // of composite controls.
        if (c->objectName().isEmpty() || !w.control(c->objectName())) continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
        QVERIFY(a);
        QVERIFY2(!a->text(QAccessible::Name).isEmpty(), qPrintable(c->objectName()));
    }
    // The player's own controls too.
    for (QWidget* inner : w.control(QStringLiteral("wmp"))->findChildren<QWidget*>()) {
        // Only the player's controls that Tab can reach must have a name, since those are the ones
        // a keyboard user lands on.
        if (!(inner->focusPolicy() & Qt::TabFocus)) continue;
        QVERIFY2(!QAccessible::queryAccessibleInterface(inner)->text(QAccessible::Name).isEmpty(),
                 inner->metaObject()->className());
    }
}

void TstMainWindow::keyboardAlone() {
    // Build the playlist, start an entry and pick the end action without a mouse.
    QFile f(tmp_->filePath(QStringLiteral("music/b.mp3")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* file = w.control<FileListBox>(QStringLiteral("File1"));
    auto* list1 = w.control<ListBox>(QStringLiteral("List1"));
    const QString here = QDir::currentPath();
    // handled waits until the listing started by setPath has reached the file list, so it shows
    // both files.
    QVERIFY(browsing::handled(w.reader(), file, [file, here] { file->setPath(here); }));
    file->setFocus();
    // Focus rests on the first file; each move of the selection adds one entry.
    QTest::keyClick(file, Qt::Key_Down);
    QTest::keyClick(file, Qt::Key_Up);
    QCOMPARE(list1->listCount(), 2);
    QCOMPARE(list1->list(0), QStringLiteral("b.mp3"));
    QCOMPARE(list1->list(1), QStringLiteral("a.mp3"));

    // Puts counts the starts the player is given. One Down in List1 starts the entry that ends in
    // /a.mp3.
    const media::Puts starts(&w.player());
    list1->setFocus();
    QTest::keyClick(list1, Qt::Key_Down);
    QCOMPARE(starts.size(), 1);
    QVERIFY(starts.paths().first().endsWith(QLatin1String("/a.mp3")));

    auto* o3 = w.control<OptionButton>(QStringLiteral("Option3"));
    o3->setFocus();
    // Which option Left reaches depends on the group's order, so only one selected option among
    // Option1 and Option2 is checked.
    QTest::keyClick(o3, Qt::Key_Left);  // the option group moves with the arrow keys
    const int selected = int(w.control<OptionButton>(QStringLiteral("Option1"))->value()) +
                         int(w.control<OptionButton>(QStringLiteral("Option2"))->value());
    QCOMPARE(selected, 1);
    QVERIFY(!o3->value());
}

void TstMainWindow::statusLabelLetsClicksThrough() {
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* list1 = w.control<ListBox>(QStringLiteral("List1"));
    auto* status = w.control<Label>(QStringLiteral("LblPS"));
    for (int i = 0; i < 3; ++i) {
        // Filled directly, with no listing. The List2 paths do not exist, but starting a play is
        // counted all the same.
        list1->setList(i, QStringLiteral("entry %1.mp3").arg(i));
        w.control<ListBox>(QStringLiteral("List2"))
            ->setList(i, QStringLiteral("/nonexistent/entry %1.mp3").arg(i));
    }
    const media::Puts starts(&w.player());
    // The label lies on the middle of the second row, in front of the list.
    const QPoint row = list1->viewport()->mapTo(&w, list1->visualItemRect(list1->item(1)).center());
    // Centres the status label on the middle of the second row, in front of the list.
    status->move(row - QPoint(status->width() / 2, status->height() / 2));
    QVERIFY(status->geometry().contains(row));

    // A press as the window system delivers it: to whatever lies under the pointer.
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, row);
    // Delivered through the window handle, the press goes by position past the label to the list.
    // Row 1 is selected, and the player is started once.
    QCOMPARE(int(list1->listIndex()), 1);
    QCOMPARE(starts.size(), 1);

    // Over the label, the label's own tooltip shows.
    const QPoint inList = list1->viewport()->mapFrom(&w, row);
    // A help event sent to the viewport at the same point brings up the label's tooltip, not the
    // list's.
    QHelpEvent help(QEvent::ToolTip, inList, list1->viewport()->mapToGlobal(inList));
    QApplication::sendEvent(list1->viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("Shows Duration / Status of Media File"));
    QToolTip::hideText();
}

void TstMainWindow::keyMovePastRow32767ShowsWarningAndGoesOn() {
    // A folder of 33,000 media files; the End key moves to the last of them.
    const QString many = tmp_->filePath(QStringLiteral("many"));
    QVERIFY(QDir().mkpath(many));
    for (int i = 0; i < 33000; ++i) {
        // Files are created with open directly, closed on exec, with 0644 permissions. Each one is
        // empty, and the names run from 0.mp3 to 32999.mp3.
        const QByteArray name = QFile::encodeName(many) + "/" + QByteArray::number(i) + ".mp3";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* file = w.control<FileListBox>(QStringLiteral("File1"));
    QVERIFY(browsing::handled(w.reader(), file, [file, many] { file->setPath(many); }));
    QCOMPARE(file->listCount(), 33000);
    file->setFocus();

    BoxCatcher catcher;
    catcher.arm();
    QTest::keyClick(file, Qt::Key_End);
    QTRY_COMPARE(catcher.seen, 1);
    QVERIFY2(catcher.text.contains(QLatin1String("Overflow")), qPrintable(catcher.text));
    // End reaches row 32999, past 32767. A box mentioning Overflow appears, the move adds no
    // playlist entry, and the window and its timer go on.
    QCOMPARE(file->currentRow(), 32999);
    QCOMPARE(w.control<ListBox>(QStringLiteral("List1"))->listCount(), 0);
    QVERIFY(w.isVisible());
    QVERIFY(w.timer1().isRunning());
}

QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
