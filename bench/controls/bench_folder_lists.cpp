// The file list and the folder list of the real window (offscreen) listing big
// folders, each against a plain read of the same folder in the same round:
//   - 10,000 files, half of them media, in the file list (File1);
//   - 2,000 subfolders in the folder list (Dir1), alone and with the file list
//     following it as the program does on every change of folder.
// The plain read is opendir/readdir collecting every name, no filter, no
// sort; QDir::entryList without a filter and the program's own read
// (platform::listFolder, which both lists start with) are shown beside it. The folders are
// made once in a temporary folder; the first round only warms the caches.
//   bench_folder_lists [rounds]      (median of the rounds, default 9)
#include "app/mainwindow.h"
#include "platform/drives.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <dirent.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 10000;
constexpr int kFolders = 2000;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double millisecondsOf(const std::function<void()>& work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e6;
}

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// Every name in the folder, as the system gives them.
std::size_t plainRead(const QByteArray& folder) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.constData()));
    if (!dir) return 0;
    while (const dirent* e = ::readdir(dir.get())) names.emplace_back(e->d_name);
    return names.size();
}

qsizetype qdirRead(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort).size();
}

// Names as people give them, in no particular order, so that sorting has work to do.
QString someName(QRandomGenerator& random, int i) {
    static const char* const words[] = {"Morning", "river",     "Blue",   "live at the hall",
                                        "Demo",    "suite",     "Encore", "rain",
                                        "Ölund",   "take",      "Summer", "night",
                                        "remix",   "Interlude", "échos"};
    const auto pick = [&] { return QString::fromUtf8(words[random.bounded(15)]); };
    return QStringLiteral("%1 %2 - %3 %4")
        .arg(random.bounded(100), 2, 10, QLatin1Char('0'))
        .arg(pick(), pick())
        .arg(i);
}

void makeFolders(const QString& files, const QString& folders) {
    QDir().mkpath(files);
    QDir().mkpath(folders);
    QRandomGenerator random(20261212);
    // Half media in every extension of the filter, in both letter cases; half other files.
    static const char* const media[] = {".mp3", ".mp4", ".wav", ".m4a", ".avi",
                                        ".mid", ".au",  ".snd", ".MP3", ".Mp4"};
    static const char* const other[] = {".txt", ".jpg",      ".pdf", ".m3u",
                                        ".nfo", ".mp3.part", ".png"};
    for (int i = 0; i < kFiles; ++i) {
        const QString ext =
            QString::fromLatin1(i % 2 == 0 ? media[(i / 2) % 10] : other[(i / 2) % 7]);
        QFile f(files + QLatin1Char('/') + someName(random, i) + ext);
        if (!f.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(f.fileName()));
            std::exit(2);
        }
    }
    for (int i = 0; i < kFolders; ++i)
        QDir().mkdir(folders + QLatin1Char('/') + someName(random, i));
}

// The window's lists read storage off the UI thread: a listing is timed from
// the request to the list showing it, as the user waits for it.
template <typename List>
void openAndWait(dorvella::StorageReader& reader, List* list, const QString& folder) {
    dorvella::inErrorFrame(list, [list, folder] { list->setPath(folder); });
    while (reader.inFlight() > 0 || !reader.waitingFor().isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = std::max(3, argc > 1 ? std::atoi(argv[1]) : 9);

    QTemporaryDir tmp;
    const QString files = tmp.filePath(QStringLiteral("files"));
    const QString folders = tmp.filePath(QStringLiteral("folders"));
    makeFolders(files, folders);
    QDir::setCurrent(tmp.path());  // the window starts in a small folder

    dorvella::app::MainWindow w(dorvella::FileSystem::real(),
                                {dorvella::player::AudioOutput::Clocked});
    w.show();
    dorvella::StorageReader& reader = w.reader();
    while (reader.inFlight() > 0) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    auto* file1 = w.control<dorvella::FileListBox>(QStringLiteral("File1"));
    auto* dir1 = w.control<dorvella::DirListBox>(QStringLiteral("Dir1"));
    const dorvella::Handler followDir = dir1->onChange;

    std::map<std::string, std::vector<double>> ms;
    std::size_t plainFiles = 0, plainFolders = 0;
    qsizetype listed = 0, shown = 0;
    std::error_code listError;
    for (int round = 0; round <= rounds; ++round) {
        std::map<std::string, double> now;
        now["read files"] =
            millisecondsOf([&] { plainFiles = plainRead(QFile::encodeName(files)); });
        now["qdir files"] = millisecondsOf([&] { qdirRead(files); });
        now["listFolder files"] =
            millisecondsOf([&] { dorvella::platform::listFolder(files, listError); });
        // Each timed listing starts from the small folder, as a move from one folder to another.
        openAndWait(reader, file1, tmp.path());
        QApplication::processEvents();
        now["File1"] = millisecondsOf([&] { openAndWait(reader, file1, files); });
        listed = file1->count();
        // What the user waits for: the list laid out and drawn once.
        openAndWait(reader, file1, tmp.path());
        QApplication::processEvents();
        now["File1 painted"] = millisecondsOf([&] {
            openAndWait(reader, file1, files);
            file1->repaint();
        });

        now["read folders"] =
            millisecondsOf([&] { plainFolders = plainRead(QFile::encodeName(folders)); });
        now["qdir folders"] = millisecondsOf([&] { qdirRead(folders); });
        now["listFolder folders"] =
            millisecondsOf([&] { dorvella::platform::listFolder(folders, listError); });
        dir1->onChange = nullptr;
        openAndWait(reader, dir1, tmp.path());
        now["Dir1"] = millisecondsOf([&] { openAndWait(reader, dir1, folders); });
        shown = dir1->count();
        openAndWait(reader, dir1, tmp.path());
        QApplication::processEvents();
        now["Dir1 painted"] = millisecondsOf([&] {
            openAndWait(reader, dir1, folders);
            dir1->repaint();
        });
        dir1->onChange = followDir;
        openAndWait(reader, dir1, tmp.path());
        QApplication::processEvents();
        now["Dir1 + File1"] = millisecondsOf([&] { openAndWait(reader, dir1, folders); });
        openAndWait(reader, dir1, tmp.path());
        QApplication::processEvents();

        if (round == 0) continue;  // warming the caches
        for (const auto& [name, value] : now) ms[name].push_back(value);
    }

    const auto m = [&](const char* name) { return median(ms[name]); };
    std::printf("Folder lists, median of %d rounds (ms)\n", rounds);
    std::printf("  folder of %d files (%zu entries read, %lld listed)\n", kFiles, plainFiles,
                static_cast<long long>(listed));
    std::printf("    plain read (readdir)        %8.2f\n", m("read files"));
    std::printf("    QDir::entryList, no filter  %8.2f\n", m("qdir files"));
    std::printf("    the program's read (listFolder) %4.2f  %.2fx readdir\n", m("listFolder files"),
                m("listFolder files") / m("read files"));
    std::printf(
        "    File1 setPath               %8.2f  %.2fx readdir, %.2fx QDir  (goal < 2x, < 50 ms)\n",
        m("File1"), m("File1") / m("read files"), m("File1") / m("qdir files"));
    std::printf("    File1 setPath + paint       %8.2f  %.2fx readdir\n", m("File1 painted"),
                m("File1 painted") / m("read files"));
    std::printf("  folder of %d subfolders (%zu entries read, %lld rows shown)\n", kFolders,
                plainFolders, static_cast<long long>(shown));
    std::printf("    plain read (readdir)        %8.2f\n", m("read folders"));
    std::printf("    QDir::entryList, no filter  %8.2f\n", m("qdir folders"));
    std::printf("    the program's read (listFolder) %4.2f  %.2fx readdir\n",
                m("listFolder folders"), m("listFolder folders") / m("read folders"));
    std::printf("    Dir1 setPath                %8.2f  %.2fx readdir, %.2fx QDir\n", m("Dir1"),
                m("Dir1") / m("read folders"), m("Dir1") / m("qdir folders"));
    std::printf("    Dir1 setPath + paint        %8.2f  %.2fx readdir\n", m("Dir1 painted"),
                m("Dir1 painted") / m("read folders"));
    std::printf("    Dir1 setPath, File1 follows %8.2f  %.2fx readdir\n", m("Dir1 + File1"),
                m("Dir1 + File1") / m("read folders"));

    // Rows for the summary table of run_all.sh.
    const double f = m("File1"), fr = f / m("read files");
    std::printf(
        "| file list, %d files (File1 setPath) | %.1f ms | readdir %.1f ms | %.2fx | < 2x and < 50 "
        "ms | %s |\n",
        kFiles, f, m("read files"), fr, fr < 2.0 && f < 50.0 ? "met" : "MISSED");
    std::printf(
        "| folder list, %d subfolders (Dir1 setPath) | %.1f ms | readdir %.1f ms | %.2fx | - | - "
        "|\n",
        kFolders, m("Dir1"), m("read folders"), m("Dir1") / m("read folders"));
    return 0;
}
