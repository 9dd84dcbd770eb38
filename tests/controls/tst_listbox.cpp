// The list box rules the handlers rely on: writing by index, reading at -1,
// a selection that refuses impossible indices, and a click event that only
// the user raises.
#include "controls/listbox.h"

#include "error_of.h"
#include "error_recorder.h"
#include "list_texts.h"
#include "stand_in_controls.h"

#include <QTest>
#include <QTextDocument>

using namespace dorvella;

class TstListBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writeByIndex_data();
    void writeByIndex();
    void readByIndex_data();
    void readByIndex();
    void selection_data();
    void selection();
    void clickComesFromTheUserOnly();
    void appendKeepsSelection();
    void userNeverEmptiesSelection_data();
    void userNeverEmptiesSelection();
    void keyMovePastRow32767IsTheHandlersError();
    void toolTipShowsTextAsItIs_data();
    void toolTipShowsTextAsItIs();
    void standInFollowsTheSameRules_data();
    void standInFollowsTheSameRules();
};

namespace {

// Runs steps through a list's face and notes what each gives: "set I T",
// "select I", "read I", "clear"; every step notes its error number, the
// count and the selection after it.
QStringList runSteps(ListFace& list, const QStringList& steps) {
    // One log line per step, in step order.
    QStringList log;
    for (const QString& step : steps) {
        // Words are split on single spaces, so text in a "set" step must be a single word.
        const QStringList word = step.split(QLatin1Char(' '));
        QString read;
        // errorOf runs the step and gives the error number it raised, or 0 when none was raised.
        const int error = errorOf([&] {
            // Any first word other than set, select or read is taken as clear.
            if (word[0] == QLatin1String("set"))
                list.setList(word[1].toInt(), word[2]);
            else if (word[0] == QLatin1String("select"))
                list.setListIndex(word[1].toInt());
            else if (word[0] == QLatin1String("read"))
                read = list.list(word[1].toInt());
            else
                list.clearEntries();
        });
        // A line reads "step: error [text read] count index"; a step that reads nothing shows
        // empty brackets.
        log << QStringLiteral("%1: %2 [%3] %4 %5")
                   .arg(step)
                   .arg(error)
                   .arg(read)
                   .arg(list.listCount())
                   .arg(list.listIndex());
    }
    return log;
}

}  // namespace

// Writing at index count appends and below count replaces; past count or negative is refused with
// 381 and leaves the list as it was.
void TstListBox::writeByIndex_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("error");
    QTest::addColumn<QStringList>("after");  // starting from a, b
    QTest::newRow("at count appends") << 2 << 0 << QStringList{"a", "b", "x"};
    QTest::newRow("below count replaces") << 1 << 0 << QStringList{"a", "x"};
    QTest::newRow("first replaced") << 0 << 0 << QStringList{"x", "b"};
    QTest::newRow("past count") << 3 << 381 << QStringList{"a", "b"};
    QTest::newRow("-1") << -1 << 381 << QStringList{"a", "b"};
}

// Each row starts from the two entries a and b.
void TstListBox::writeByIndex() {
    QFETCH(int, index);
    QFETCH(int, error);
    QFETCH(QStringList, after);
    ListBox box;
    box.setList(0, QStringLiteral("a"));
    box.setList(1, QStringLiteral("b"));
    QCOMPARE(errorOf([&] { box.setList(index, QStringLiteral("x")); }), error);
    QCOMPARE(listTexts(box), after);
}

// -1 reads as empty without error; 0 up to count-1 give the text; anything else raises 381.
void TstListBox::readByIndex_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("error");
    QTest::newRow("-1 is empty, no error") << -1 << QString() << 0;
    QTest::newRow("0") << 0 << QStringLiteral("zeta") << 0;
    QTest::newRow("1 keeps written order") << 1 << QStringLiteral("alpha") << 0;
    QTest::newRow("at count") << 2 << QString() << 381;
    QTest::newRow("-2") << -2 << QString() << 381;
}

void TstListBox::readByIndex() {
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(int, error);
    ListBox box;
    box.setList(0, QStringLiteral("zeta"));
    box.setList(1, QStringLiteral("alpha"));  // never sorted
    QString got;
    // got stays empty when the read fails, so the error rows expect an empty text.
    QCOMPARE(errorOf([&] { got = box.list(index); }), error);
    QCOMPARE(got, text);
}

// Indices from -1 to count-1 are accepted; others raise 380 and leave the selection where it was.
void TstListBox::selection_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("after");
    QTest::newRow("select last") << -1 << 2 << 0 << 2;
    QTest::newRow("deselect") << 1 << -1 << 0 << -1;
    QTest::newRow("past last keeps") << 2 << 3 << 380 << 2;
    QTest::newRow("below -1 keeps") << 0 << -2 << 380 << 0;
}

void TstListBox::selection() {
    QFETCH(int, start);
    QFETCH(int, set);
    QFETCH(int, error);
    QFETCH(int, after);
    ListBox box;
    for (int i = 0; i < 3; ++i) box.setList(i, QString::number(i));
    // With three entries, start and set are tried against rows 0 to 2.
    box.setListIndex(start);
    QCOMPARE(errorOf([&] { box.setListIndex(set); }), error);
    QCOMPARE(int(box.listIndex()), after);
    // Whatever happened, no more than one entry may be selected.
    QVERIFY(box.selectedItems().size() <= 1);
}

void TstListBox::clickComesFromTheUserOnly() {
    ListBox box;
    box.resize(200, 200);
    for (int i = 0; i < 3; ++i) box.setList(i, QStringLiteral("entry %1").arg(i));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QStringList events;
    box.onClick = [&] { events << QStringLiteral("click %1").arg(box.listIndex()); };
    box.onMouseDown = [&] { events << QStringLiteral("down %1").arg(box.listIndex()); };

    box.setListIndex(0);  // from code: no event
    QCOMPARE(events, QStringList());

    // The centre of entry 1, where the clicks below land.
    const QPoint second = box.visualItemRect(box.item(1)).center();
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, second);
    // The press handler already sees index 1, so the selection moves before onMouseDown runs.
    QCOMPARE(events, QStringList({"down 1", "click 1"}));

    events.clear();
    QTest::keyClick(&box, Qt::Key_Down);  // a keyboard move raises one click
    QCOMPARE(events, QStringList({"click 2"}));

    events.clear();
    QTest::keyClick(&box, Qt::Key_Down);  // already at the end: nothing moved
    QCOMPARE(events, QStringList());

    events.clear();
    QTest::mouseClick(box.viewport(), Qt::RightButton, {}, second);
    QCOMPARE(events.first(), QStringLiteral("down 1"));  // every button is a press
    // A right button raises the press but never the click.
    QVERIFY(!events.contains(QStringLiteral("click 1")));
}

// Appending at the end and replacing another entry both leave the selection on index 1; only
// clearEntries resets it to -1 and the count to 0.
void TstListBox::appendKeepsSelection() {
    ListBox box;
    box.setList(0, QStringLiteral("a"));
    box.setList(1, QStringLiteral("b"));
    box.setListIndex(1);
    box.setList(2, QStringLiteral("c"));
    box.setList(0, QStringLiteral("A"));
    QCOMPARE(int(box.listIndex()), 1);
    box.clearEntries();
    QCOMPARE(int(box.listIndex()), -1);
    QCOMPARE(int(box.listCount()), 0);
}

// Gestures that could clear or toggle the selection leave entry 1 selected; the mouse still raises
// its press, but no click follows unless the selection moved.
void TstListBox::userNeverEmptiesSelection_data() {
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<int>("after");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("click below the last entry") << "empty" << 1 << QStringList{"down 1"};
    QTest::newRow("Ctrl+click on the selected entry") << "ctrl-click" << 1 << QStringList{"down 1"};
    QTest::newRow("Ctrl+Space on the selected entry") << "ctrl-space" << 1 << QStringList();
    QTest::newRow("click on another entry moves it")
        << "click-0" << 0 << QStringList{"down 0", "click 0"};
    QTest::newRow("Ctrl+click on another entry moves it")
        << "ctrl-click-0" << 0 << QStringList{"down 0", "click 0"};
}

void TstListBox::userNeverEmptiesSelection() {
    QFETCH(QString, gesture);
    QFETCH(int, after);
    QFETCH(QStringList, events);
    ListBox box;
    box.resize(200, 200);
    for (int i = 0; i < 3; ++i) box.setList(i, QStringLiteral("entry %1").arg(i));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setFocus();
    box.setListIndex(1);
    QStringList seen;
    box.onClick = [&] { seen << QStringLiteral("click %1").arg(box.listIndex()); };
    box.onMouseDown = [&] { seen << QStringLiteral("down %1").arg(box.listIndex()); };
    const QPoint second = box.visualItemRect(box.item(1)).center();
    const QPoint first = box.visualItemRect(box.item(0)).center();
    // A point 5 pixels above the bottom of the viewport, which the next line checks lies below the
    // last of the three entries.
    const QPoint below(10, box.viewport()->height() - 5);
    QVERIFY(!box.itemAt(below));

    if (gesture == QLatin1String("empty"))
        QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, below);
    else if (gesture == QLatin1String("ctrl-click"))
        QTest::mouseClick(box.viewport(), Qt::LeftButton, Qt::ControlModifier, second);
    else if (gesture == QLatin1String("ctrl-space"))
        QTest::keyClick(&box, Qt::Key_Space, Qt::ControlModifier);
    else if (gesture == QLatin1String("click-0"))
        QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, first);
    else if (gesture == QLatin1String("ctrl-click-0"))
        QTest::mouseClick(box.viewport(), Qt::LeftButton, Qt::ControlModifier, first);

    // Checks the index, the events seen and that exactly one entry stays selected.
    QCOMPARE(int(box.listIndex()), after);
    QCOMPARE(seen, events);
    QCOMPARE(box.selectedItems().size(), 1);
    // The program's own setting, -1 included, works as before.
    box.setListIndex(-1);
    QCOMPARE(int(box.listIndex()), -1);
    box.setListIndex(2);
    QCOMPARE(int(box.listIndex()), 2);
}

void TstListBox::keyMovePastRow32767IsTheHandlersError() {
    // Row 32,768 has no 16-bit index: the click handler fails with 6 inside
    // the error frame, and the key event itself returns normally.
    ErrorRecorder<QWidget> window;
    // Created on the heap with the window as parent, so the window deletes it.
    auto& box = *new ListBox(&window);
    box.resize(200, 200);
    QStringList many;
    // 32,800 entries, enough to put the last row past 32,767.
    for (int i = 0; i < 32800; ++i) many << QString::number(i);
    box.addItems(many);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The handler only reads listIndex; at row 32,799 that read is what fails.
    box.onClick = [&] { (void)box.listIndex(); };
    box.setListIndex(0);
    box.setFocus();
    // End jumps to the last row, 32,799, and so raises the click handler.
    QTest::keyClick(&box, Qt::Key_End);
    // The overflow is reported once through the window's recorder.
    QCOMPARE(window.reported, QList<int>{err::kOverflow});
    QCOMPARE(box.currentRow(), 32799);  // the list moved as the user asked
    // Read outside any event, the same index raises the overflow directly to the caller.
    QCOMPARE(errorOf([&] { (void)box.listIndex(); }), int(err::kOverflow));
}

// Names that look like markup, each of which must show exactly as written.
void TstListBox::toolTipShowsTextAsItIs_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("bold tags") << QStringLiteral("<b>x</b>.mp3");
    QTest::newRow("image tag") << QStringLiteral("<img src=x>.mp3");
    QTest::newRow("entity") << QStringLiteral("a &amp; b.mp3");
    QTest::newRow("plain") << QStringLiteral("song.mp3");
}

void TstListBox::toolTipShowsTextAsItIs() {
    QFETCH(QString, name);
    ListBox box;
    box.setToolTipText(name);
    // The stored text comes back unchanged.
    QCOMPARE(box.toolTipText(), name);
    // What a tooltip shows: rich text when Qt takes the text for it.
    const QString tip = box.toolTip();
    QTextDocument shown;
    if (Qt::mightBeRichText(tip))
        shown.setHtml(tip);
    else
        shown.setPlainText(tip);
    // The shown text must equal the name: tags are not rendered, so "a &amp; b.mp3" shows "&amp;"
    // as written.
    QCOMPARE(shown.toPlainText(), name);
}

// Each row is a script for runSteps, with text always a single word.
void TstListBox::standInFollowsTheSameRules_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("append, replace, refuse a gap")
        << QStringList{"set 0 a", "set 1 b", "set 0 x", "set 3 y", "set -1 z", "read 0", "read 1"};
    QTest::newRow("reads around the ends")
        << QStringList{"set 0 a", "read -1", "read 1", "read -2", "select 0", "read 0"};
    QTest::newRow("selection refuses impossible indices") << QStringList{
        "select 0", "set 0 a", "set 1 b", "select 1", "select 2", "select -2", "select -1"};
    QTest::newRow("clear takes the selection")
        << QStringList{"set 0 a", "select 0", "clear", "read 0", "set 0 b", "read 0"};
}

// The policy tests use a plain stand-in for the list box: it keeps the same rules.
void TstListBox::standInFollowsTheSameRules() {
    QFETCH(QStringList, steps);
    ListBox box;
    stand_in::List standIn;
    // The whole logs must match, so every step's error, read text, count and selection agree
    // between the two.
    QCOMPARE(runSteps(standIn, steps), runSteps(box, steps));
}

QTEST_MAIN(TstListBox)
#include "tst_listbox.moc"
