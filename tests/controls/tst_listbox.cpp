// The list box rules the handlers rely on: writing by index, reading at -1,
// a selection that refuses impossible indices, and a click event that only
// the user raises.
#include "controls/listbox.h"

#include "error_of.h"

#include <QTest>

using namespace dorvella;

namespace {
QStringList texts(const ListBox& box) {
    QStringList out;
    for (int i = 0; i < box.count(); ++i) out << box.item(i)->text();
    return out;
}
}  // namespace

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
};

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

void TstListBox::writeByIndex() {
    QFETCH(int, index);
    QFETCH(int, error);
    QFETCH(QStringList, after);
    ListBox box;
    box.setList(0, QStringLiteral("a"));
    box.setList(1, QStringLiteral("b"));
    QCOMPARE(errorOf([&] { box.setList(index, QStringLiteral("x")); }), error);
    QCOMPARE(texts(box), after);
}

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
    QCOMPARE(errorOf([&] { got = box.list(index); }), error);
    QCOMPARE(got, text);
}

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
    box.setListIndex(start);
    QCOMPARE(errorOf([&] { box.setListIndex(set); }), error);
    QCOMPARE(int(box.listIndex()), after);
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

    const QPoint second = box.visualItemRect(box.item(1)).center();
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, second);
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
    QVERIFY(!events.contains(QStringLiteral("click 1")));
}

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

QTEST_MAIN(TstListBox)
#include "tst_listbox.moc"
