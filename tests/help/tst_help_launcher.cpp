// The help launcher: the warning when the document is missing, the document
// handed to the opener from the application folder, the run-time error when
// the opener cannot be bound, silence on other results.
#include "core/runtime.h"
#include "error_of.h"
#include "help/help_launcher.h"
#include "platform/document.h"
#include "stub_opener.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

using dorvella::help::HelpLauncher;

namespace {

// What one warning box showed.
struct Box {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    int buttonCount = 0;
    bool modal = false;
    Qt::TextFormat format = Qt::AutoText;
};

// Watches for modal message boxes while armed, records each and closes it
// with its OK button, as a user would.
class BoxCloser : public QObject {
public:
    BoxCloser() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start();
    }
    std::vector<Box> boxes;

private:
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        Box seen;
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.buttonCount = int(box->buttons().size());
        seen.modal = box->isModal();
        seen.format = box->textFormat();
        boxes.push_back(seen);
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
        } else {
            box->reject();
        }
    }
    QTimer timer_;
};

enum class Click { Picture, Label };

void click(HelpLauncher& launcher, Click which) {
    if (which == Click::Picture) {
        launcher.Image3_Click();
    } else {
        launcher.Label5_Click();
    }
}

void addClickRows() {
    QTest::addColumn<Click>("which");
    QTest::addColumn<int>("clicks");
    QTest::newRow("picture, once") << Click::Picture << 1;
    QTest::newRow("picture, three times") << Click::Picture << 3;
    QTest::newRow("label, once") << Click::Label << 1;
    QTest::newRow("label, three times") << Click::Label << 3;
}

}  // namespace

Q_DECLARE_METATYPE(Click)
Q_DECLARE_METATYPE(std::error_code)

class TstHelpLauncher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void missingDocumentWarnsOncePerClick_data();
    void missingDocumentWarnsOncePerClick();
    void presentDocumentHandedToOpener_data();
    void presentDocumentHandedToOpener();
    void onlyFileNotFoundWarns_data();
    void onlyFileNotFoundWarns();
    void bindingFailureRaises_data();
    void bindingFailureRaises();
    void documentOpenedFromApplicationFolderWhateverTheCurrentFolder_data();
    void documentOpenedFromApplicationFolderWhateverTheCurrentFolder();
    void defaultFolderIsApplicationFolder();

private:
    QString startFolder_;
    QByteArray startPath_;
};

void TstHelpLauncher::initTestCase() {
    startFolder_ = QDir::currentPath();
    startPath_ = qgetenv("PATH");
}

void TstHelpLauncher::cleanup() {
    QDir::setCurrent(startFolder_);
    qputenv("PATH", startPath_);
}

// The document missing from the application folder: the real platform opener
// answers no_such_file_or_directory and each click shows one warning box.
void TstHelpLauncher::missingDocumentWarnsOncePerClick_data() {
    addClickRows();
}

void TstHelpLauncher::missingDocumentWarnsOncePerClick() {
    QFETCH(Click, which);
    QFETCH(int, clicks);
    // A folder name that looks like HTML shows as it is.
    QTemporaryDir appFolder(QDir::tempPath() + QStringLiteral("/<b>help-XXXXXX"));
    QVERIFY(appFolder.isValid());
    QWidget window;
    HelpLauncher launcher(&window, {}, [&] { return appFolder.path(); });

    BoxCloser closer;
    for (int i = 0; i < clicks; ++i) {
        click(launcher, which);
        QCOMPARE(int(closer.boxes.size()), i + 1);  // shown and closed before the click returned
    }
    for (const Box& box : closer.boxes) {
        QCOMPARE(box.caption, QStringLiteral("Dorvella"));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.buttonCount, 1);
        QVERIFY(box.modal);
        QVERIFY2(box.text.contains(QStringLiteral("\"Dorvella.pdf\"")), qPrintable(box.text));
        QVERIFY2(box.text.contains(QStringLiteral("not found")), qPrintable(box.text));
        QVERIFY2(box.text.contains(QDir::toNativeSeparators(appFolder.path())),
                 qPrintable(box.text));
        QCOMPARE(box.format, Qt::PlainText);
    }
}

// The document present: each click hands "Dorvella.pdf" and the application
// folder to the opener, and nothing is shown.
void TstHelpLauncher::presentDocumentHandedToOpener_data() {
    addClickRows();
}

void TstHelpLauncher::presentDocumentHandedToOpener() {
    QFETCH(Click, which);
    QFETCH(int, clicks);
    const QString appFolder = QStringLiteral("/opt/stand-in/app");
    QStringList calls;
    HelpLauncher launcher(
        nullptr,
        [&](const QString& file, const QString& folder) {
            calls << file + QLatin1Char('|') + folder;
            return std::error_code();
        },
        [&] { return appFolder; });

    BoxCloser closer;
    for (int i = 0; i < clicks; ++i) click(launcher, which);
    QCoreApplication::processEvents();
    QStringList expected;
    for (int i = 0; i < clicks; ++i) expected << QStringLiteral("Dorvella.pdf|/opt/stand-in/app");
    QCOMPARE(calls, expected);
    QVERIFY(closer.boxes.empty());
}

// Every result but the platform's missing file, success or another failure,
// passes without a word.
void TstHelpLauncher::onlyFileNotFoundWarns_data() {
    using dorvella::platform::Error;
    QTest::addColumn<std::error_code>("result");
    QTest::addColumn<int>("boxes");
    QTest::newRow("out of resources") << std::make_error_code(std::errc::not_enough_memory) << 0;
    QTest::newRow("file not found")
        << std::make_error_code(std::errc::no_such_file_or_directory) << 1;
    // Windows' "path not found" stays a system error; a C++ library may still
    // count it as the missing-file condition.
    QTest::newRow("path not found") << std::error_code(3, std::system_category()) << 0;
    QTest::newRow("a system error of the missing-file condition")
        << std::error_code(ENOENT, std::system_category()) << 0;
    QTest::newRow("access denied") << std::make_error_code(std::errc::permission_denied) << 0;
    QTest::newRow("no association") << std::error_code(Error::noApplication) << 0;
    QTest::newRow("another failure of the shell") << std::error_code(Error::openFailed) << 0;
    QTest::newRow("started") << std::error_code() << 0;
}

void TstHelpLauncher::onlyFileNotFoundWarns() {
    QFETCH(std::error_code, result);
    QFETCH(int, boxes);
    HelpLauncher launcher(
        nullptr, [&](const QString&, const QString&) { return result; },
        [] { return QStringLiteral("/opt/stand-in/app"); });
    BoxCloser closer;
    QCOMPARE(errorOf([&] { launcher.Image3_Click(); }), 0);
    QCoreApplication::processEvents();
    QCOMPARE(int(closer.boxes.size()), boxes);
}

// The shell's function bound by name (Windows): a library that cannot be
// loaded raises 53, a function not in it 453, and nothing is shown.
void TstHelpLauncher::bindingFailureRaises_data() {
    using dorvella::platform::Error;
    QTest::addColumn<std::error_code>("result");
    QTest::addColumn<int>("error");
    QTest::newRow("library missing")
        << std::error_code(Error::libraryMissing) << int(dorvella::err::kFileNotFound);
    QTest::newRow("function missing")
        << std::error_code(Error::functionMissing) << int(dorvella::err::kDllFunctionNotFound);
}

void TstHelpLauncher::bindingFailureRaises() {
    QFETCH(std::error_code, result);
    QFETCH(int, error);
    HelpLauncher launcher(
        nullptr, [&](const QString&, const QString&) { return result; },
        [] { return QStringLiteral("/opt/stand-in/app"); });
    BoxCloser closer;
    QCOMPARE(errorOf([&] { launcher.Label5_Click(); }), error);
    QCoreApplication::processEvents();
    QVERIFY(closer.boxes.empty());
}

// With the real platform opener and a stand-in xdg-open first on PATH: the
// stand-in is handed the document of the application folder, also after the
// current folder moved elsewhere (as the drive list does).
void TstHelpLauncher::documentOpenedFromApplicationFolderWhateverTheCurrentFolder_data() {
    QTest::addColumn<Click>("which");
    QTest::addColumn<bool>("moveCurrentFolder");
    QTest::newRow("picture") << Click::Picture << false;
    QTest::newRow("picture, current folder moved") << Click::Picture << true;
    QTest::newRow("label, current folder moved") << Click::Label << true;
}

void TstHelpLauncher::documentOpenedFromApplicationFolderWhateverTheCurrentFolder() {
    QFETCH(Click, which);
    QFETCH(bool, moveCurrentFolder);
    QTemporaryDir appFolder, elsewhere, stubs;
    QVERIFY(appFolder.isValid() && elsewhere.isValid() && stubs.isValid());
    QFile document(appFolder.filePath(QStringLiteral("Dorvella.pdf")));
    QVERIFY(document.open(QIODevice::WriteOnly));
    document.write("%PDF-1.4\n");
    document.close();
    const QString record = stubs.filePath(QStringLiteral("record"));
    QVERIFY(help_test::writeStubOpener(stubs.path(), record));
    qputenv("PATH", QFile::encodeName(stubs.path()) + ":/usr/bin:/bin");
    if (moveCurrentFolder) QVERIFY(QDir::setCurrent(elsewhere.path()));

    HelpLauncher launcher(nullptr, {}, [&] { return appFolder.path(); });
    BoxCloser closer;
    click(launcher, which);

    QTRY_VERIFY(QFile::exists(record));
    QFile recorded(record);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLocal8Bit(recorded.readAll()).split(QLatin1Char('\n'));
    // pwd, then one argument: the document in the application folder.
    QCOMPARE(lines.value(1),
             QDir(appFolder.path()).absoluteFilePath(QStringLiteral("Dorvella.pdf")));
    QCOMPARE(lines.value(2), QString());
    QVERIFY(closer.boxes.empty());
}

// Without a stand-in folder the launcher looks in the folder of the running executable.
void TstHelpLauncher::defaultFolderIsApplicationFolder() {
    QTemporaryDir elsewhere;
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    QString seenFolder;
    HelpLauncher launcher(nullptr, [&](const QString&, const QString& folder) {
        seenFolder = folder;
        return std::error_code();
    });
    launcher.Label5_Click();
    QCOMPARE(seenFolder, QDir(QCoreApplication::applicationDirPath()).canonicalPath());
}

QTEST_MAIN(TstHelpLauncher)
#include "tst_help_launcher.moc"
