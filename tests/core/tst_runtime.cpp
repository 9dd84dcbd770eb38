// Checked 16/32-bit arithmetic, rounding to whole seconds, and the three ways
// handlers treat a failure.
#include "core/error_frame.h"
#include "error_recorder.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

using namespace dorvella;

// Registering std::optional<int> as a metatype lets it be a data column, so one row can hold
// either the value an operation returns or the fact that it raises instead.
Q_DECLARE_METATYPE(std::optional<int>)

class TstRuntime : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checkedArithmetic_data();
    void checkedArithmetic();
    void roundSeconds_data();
    void roundSeconds();
    void skipOnFailureGoesOn();
    void errorFrameReportsUntrappedErrors();
    void descriptions_data();
    void descriptions();
};

void TstRuntime::checkedArithmetic_data() {
    // The operands are 64-bit so that every row can hold its bound and one past it; the test
    // narrows them to the width the operation takes.
    QTest::addColumn<QString>("op");
    QTest::addColumn<qlonglong>("a");
    QTest::addColumn<qlonglong>("b");
    QTest::addColumn<std::optional<int>>("expected");  // nullopt: error 6
    QTest::newRow("16 add") << "add16" << 1LL << 2LL << std::optional<int>(3);
    QTest::newRow("16 add to max") << "add16" << 32766LL << 1LL << std::optional<int>(32767);
    // 32767 + 1 is one past the 16-bit maximum, so the call must raise, not wrap to -32768.
    QTest::newRow("16 add past max") << "add16" << 32767LL << 1LL << std::optional<int>();
    QTest::newRow("16 add past min") << "add16" << -32768LL << -1LL << std::optional<int>();
    QTest::newRow("16 sub -1 - 0") << "sub16" << -1LL << 0LL << std::optional<int>(-1);
    QTest::newRow("16 sub 0 - 1") << "sub16" << 0LL << 1LL << std::optional<int>(-1);
    QTest::newRow("16 sub past min") << "sub16" << -32768LL << 1LL << std::optional<int>();
    QTest::newRow("16 sub past max") << "sub16" << 32767LL << -1LL << std::optional<int>();
    QTest::newRow("32 add") << "add32" << 2147483646LL << 1LL << std::optional<int>(2147483647);
    QTest::newRow("32 add past max") << "add32" << 2147483647LL << 1LL << std::optional<int>();
    QTest::newRow("32 sub") << "sub32" << 244LL << 245LL << std::optional<int>(-1);
    // -2147483648 is the 32-bit minimum, so subtracting 1 must raise, while 0 - 2147483647 in the
    // next row still fits.
    QTest::newRow("32 sub past min") << "sub32" << -2147483648LL << 1LL << std::optional<int>();
    QTest::newRow("32 sub 0 - max")
        << "sub32" << 0LL << 2147483647LL << std::optional<int>(-2147483647);
}

// The operation is picked by its name in the row, and any raise is caught. This leaves result
// empty and error holding the raised number, so both compares below judge the same row.
void TstRuntime::checkedArithmetic() {
    QFETCH(QString, op);
    QFETCH(qlonglong, a);
    QFETCH(qlonglong, b);
    QFETCH(std::optional<int>, expected);
    std::optional<int> result;
    int error = 0;
    try {
        // Any name other than add16, sub16 or add32 runs sub32; the rows use only these four
        // names.
        if (op == QLatin1String("add16"))
            result = add16(static_cast<std::int16_t>(a), static_cast<std::int16_t>(b));
        else if (op == QLatin1String("sub16"))
            result = sub16(static_cast<std::int16_t>(a), static_cast<std::int16_t>(b));
        else if (op == QLatin1String("add32"))
            result = add32(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b));
        else
            result = sub32(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b));
    } catch (const RuntimeError& e) {
        error = e.number();
    }
    QCOMPARE(result, expected);
    // A row that expects a value must raise nothing, and a row that expects none must raise
    // exactly the overflow number, not some other error.
    QCOMPARE(error, expected ? 0 : err::kOverflow);
}

void TstRuntime::roundSeconds_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<std::optional<int>>("expected");
    const auto ok = [](int v) { return std::optional<int>(v); };
    QTest::newRow("245.4") << 245.4 << ok(245);
    QTest::newRow("245.5 up to even") << 245.5 << ok(246);
    QTest::newRow("244.5 down to even") << 244.5 << ok(244);
    QTest::newRow("0.5") << 0.5 << ok(0);
    QTest::newRow("1.5") << 1.5 << ok(2);
    QTest::newRow("59.5") << 59.5 << ok(60);
    QTest::newRow("60.5") << 60.5 << ok(60);
    QTest::newRow("61.5") << 61.5 << ok(62);
    QTest::newRow("1.994") << 1.994 << ok(2);
    QTest::newRow("0") << 0.0 << ok(0);
    // -0.5 ties to the even 0, and -1.5 to the even -2.
    QTest::newRow("-0.5") << -0.5 << ok(0);
    QTest::newRow("-1.5") << -1.5 << ok(-2);
    QTest::newRow("largest") << 2147483647.4 << ok(2147483647);
    QTest::newRow("halfway past largest") << 2147483647.5 << std::optional<int>();
    QTest::newRow("smallest") << -2147483648.5 << ok(std::numeric_limits<int>::min());
    QTest::newRow("below smallest") << -2147483649.0 << std::optional<int>();
    // NaN and infinity have no whole value and raise like any overflow.
    QTest::newRow("NaN") << std::nan("") << std::optional<int>();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << std::optional<int>();
}

void TstRuntime::roundSeconds() {
    QFETCH(double, seconds);
    QFETCH(std::optional<int>, expected);
    std::optional<int> result;
    int error = 0;
    try {
        // The name is qualified because, unqualified, it would find this test slot of the same
        // name.
        result = dorvella::roundSeconds(seconds);
    } catch (const RuntimeError& e) {
        error = e.number();
    }
    QCOMPARE(result, expected);
    QCOMPARE(error, expected ? 0 : err::kOverflow);
}

// step abandons its body at the first raise and lets the next step run, so "not reached" is never
// recorded. trapped hands the raised error to its handler instead.
void TstRuntime::skipOnFailureGoesOn() {
    QStringList trace;
    step([&] {
        trace << QStringLiteral("1");
        raiseError(err::kOverflow);
        trace << QStringLiteral("not reached");
    });
    step([&] { trace << QStringLiteral("2"); });
    QCOMPARE(trace, QStringList({QStringLiteral("1"), QStringLiteral("2")}));

    QList<int> trapped68;
    trapped([] { raiseError(err::kDeviceUnavailable); },
            [&](const RuntimeError& e) { trapped68 << e.number(); });
    QCOMPARE(trapped68, QList<int>({68}));
}

void TstRuntime::errorFrameReportsUntrappedErrors() {
    // Two windows in one process, each with a control: each window hears of
    // its own controls' errors only, and a window going leaves the other's.
    ErrorRecorder<> first;
    auto second = std::make_unique<ErrorRecorder<>>();
    QObject control1(&first);
    QObject inner(&control1);
    QObject control2(second.get());

    // Each error reaches the nearest recorder among the object's ancestors, here first through
    // control1. std::bad_alloc reports as 7 and any other exception as 51. A body that raises
    // nothing reports nothing.
    inErrorFrame(&inner, [] { raiseError(err::kPathNotFound); });
    inErrorFrame(&control2, [] { throw std::bad_alloc(); });
    inErrorFrame(&control1, [] {});
    QCOMPARE(first.reported, QList<int>({76}));
    QCOMPARE(second->reported, QList<int>({7}));

    // control2 is detached first because second, as its parent, would otherwise delete it, and
    // control2 lives on the stack.
    control2.setParent(nullptr);
    second.reset();
    inErrorFrame(&control1, [] { throw std::runtime_error("unexpected"); });
    QCOMPARE(first.reported, QList<int>({76, 51}));

    QCOMPARE(RuntimeError(6).description(), QStringLiteral("Overflow"));
    QCOMPARE(RuntimeError(68).description(), QStringLiteral("Device unavailable"));
    // With no recorder among its ancestors, or no object at all, an untrapped error is dropped.
    inErrorFrame(&control2, [] { raiseError(err::kOverflow); });  // no window: dropped, no crash
    inErrorFrame(nullptr, [] { raiseError(err::kOverflow); });
}

// Every number the program raises has its usual description; any other
// number the generic one.
void TstRuntime::descriptions_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("description");
    QTest::newRow("6") << int(err::kOverflow) << "Overflow";
    QTest::newRow("7") << int(err::kOutOfMemory) << "Out of memory";
    QTest::newRow("51") << int(err::kInternalError) << "Internal error";
    QTest::newRow("53") << int(err::kFileNotFound) << "File not found";
    QTest::newRow("68") << int(err::kDeviceUnavailable) << "Device unavailable";
    QTest::newRow("70") << int(err::kPermissionDenied) << "Permission denied";
    QTest::newRow("75") << int(err::kPathFileAccessError) << "Path/File access error";
    QTest::newRow("76") << int(err::kPathNotFound) << "Path not found";
    QTest::newRow("91") << int(err::kObjectNotSet)
                        << "Object variable or With block variable not set";
    QTest::newRow("380") << int(err::kInvalidPropertyValue) << "Invalid property value";
    QTest::newRow("381") << int(err::kInvalidPropertyArrayIndex) << "Invalid property array index";
    QTest::newRow("453") << int(err::kDllFunctionNotFound) << "Specified DLL function not found";
    // 57 is raised nowhere in the program, so it gets the generic description.
    QTest::newRow("not raised") << 57 << "Application-defined or object-defined error";
}

void TstRuntime::descriptions() {
    QFETCH(int, number);
    QFETCH(QString, description);
    // The description comes from the number alone, with no error raised.
    QCOMPARE(RuntimeError(number).description(), description);
}

// The tests need no windows, so a core application runs them.
QTEST_GUILESS_MAIN(TstRuntime)
#include "tst_runtime.moc"
