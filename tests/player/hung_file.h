// A media file on storage that does not answer: a symbolic link, named like a
// media file, to a FIFO. Opening it blocks until a writer comes, as an open on
// a hung drive blocks; reading it blocks once what was fed has been read, as a
// drive that stops answering mid-item does.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

class HungFile {
public:
    explicit HungFile(const QString& name = QStringLiteral("song.wav")) {
        fifo_ = QFile::encodeName(dir_.filePath(QStringLiteral("fifo")));
        link_ = dir_.filePath(name);
        ok_ = dir_.isValid() && ::mkfifo(fifo_.constData(), 0600) == 0 &&
              QFile::link(QFile::decodeName(fifo_), link_) && ::pipe(stop_) == 0;
    }
    ~HungFile() {
        release();
        pulse();  // lets a reader still stuck in its open go on
        if (stop_[0] >= 0) ::close(stop_[0]);
        if (stop_[1] >= 0) ::close(stop_[1]);
    }
    HungFile(const HungFile&) = delete;
    HungFile& operator=(const HungFile&) = delete;

    bool ok() const { return ok_; }
    QString path() const { return link_; }

    // How many threads of this process wait in an open of a path under
    // `under`, as a reader of a hung file does until its storage answers: a
    // test waits for this before it says that the open limit has passed, so
    // that what it gives up on is really stuck. The path is read from the
    // open's own argument (through /proc/self/mem, which never faults), so
    // that other threads opening plug-ins or fonts meanwhile do not count.
    static int opensWaiting(const QString& under) {
        const QByteArray openCall = QByteArray::number(SYS_openat);
        const QByteArray prefix = QFile::encodeName(under);
        int waiting = 0;
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile call(tasks.filePath(task + QStringLiteral("/syscall")));
            if (!call.open(QIODevice::ReadOnly)) continue;
            const QList<QByteArray> fields = call.readAll().trimmed().split(' ');
            if (fields.size() < 3 || fields[0] != openCall) continue;
            bool ok = false;
            const quint64 address = fields[2].toULongLong(&ok, 16);
            if (ok && stringAt(address).startsWith(prefix)) ++waiting;
        }
        return waiting;
    }

    // Whether a reader waits in its open of this file.
    bool readerWaiting() const { return opensWaiting(link_) > 0; }

    // Storage that wakes up: serves `data` to each reader that opens the file
    // (a file source opens it more than once), then keeps it open without
    // more to read, until released. A reader that goes early is not an error:
    // the next one is served from the start.
    void feed(const QByteArray& data) {
        writer_ = std::thread([this, data] { serve(data); });
    }

    // The storage answers again: whatever was fed ends there, and a reader
    // waiting for more finds the end of the file.
    void release() {
        if (!writer_.joinable()) return;
        stopping_ = true;
        const char wake = 1;
        [[maybe_unused]] const ssize_t n = ::write(stop_[1], &wake, 1);
        // A writer waiting for its next reader in open() is let go by one.
        const int fd = ::open(fifo_.constData(), O_RDONLY | O_NONBLOCK);
        writer_.join();
        if (fd >= 0) ::close(fd);
    }

    // Storage that answers "nothing here": lets one open that is waiting
    // return, after which its reads find the end at once. Returns true.
    bool pulse() const {
        const int fd = ::open(fifo_.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        return true;
    }

private:
    // The NUL-terminated string at `address` in this process, read without
    // touching the memory directly: empty where nothing is mapped.
    static QByteArray stringAt(quint64 address) {
        const int fd = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return {};
        QByteArray text;
        char page[4096];
        while (text.size() < 4096) {
            const size_t toPageEnd = sizeof page - (address + quint64(text.size())) % sizeof page;
            const ssize_t n = ::pread(fd, page, toPageEnd, off_t(address + quint64(text.size())));
            if (n <= 0) break;
            const qsizetype end = QByteArray::fromRawData(page, n).indexOf('\0');
            text.append(page, end < 0 ? n : end);
            if (end >= 0) break;
        }
        ::close(fd);
        return text;
    }

    // On the writer's thread: SIGPIPE is blocked there, so that a reader that
    // goes shows as EPIPE, never as a signal that ends the test.
    void serve(const QByteArray& data) {
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        while (!stopping_) {
            const int fd = ::open(fifo_.constData(), O_WRONLY);  // waits for a reader
            if (fd < 0) {
                if (errno == EINTR) continue;
                return;
            }
            const bool served = !stopping_ && write(fd, data) && holdOpen(fd);
            ::close(fd);
            if (served) return;
        }
    }

    // Whether the whole of `data` was written before the reader went or the
    // stop came.
    bool write(int fd, const QByteArray& data) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        for (qsizetype done = 0; done < data.size();) {
            const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
            if (n > 0) {
                done += n;
            } else if (n < 0 && errno == EAGAIN) {
                if (!waitFor(fd, POLLOUT)) return false;
            } else if (!(n < 0 && errno == EINTR)) {
                return false;  // EPIPE: the reader went
            }
        }
        return true;
    }

    // Keeps the file open with nothing more to read. True once released;
    // false when the reader went first (the next one is served afresh).
    bool holdOpen(int fd) {
        while (!stopping_) {
            pollfd both[2] = {{fd, 0, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(both, 2, -1) < 0 && errno != EINTR) return true;
            if (both[0].revents & (POLLERR | POLLHUP)) return stopping_;
        }
        return true;
    }

    // Waits until `fd` is ready for `events`; false on a stop or a reader gone.
    bool waitFor(int fd, short events) {
        pollfd both[2] = {{fd, events, 0}, {stop_[0], POLLIN, 0}};
        while (::poll(both, 2, -1) < 0) {
            if (errno != EINTR) return false;
        }
        return !stopping_ && !(both[0].revents & (POLLERR | POLLHUP)) && (both[0].revents & events);
    }

    QTemporaryDir dir_;
    QByteArray fifo_;
    QString link_;
    bool ok_ = false;
    int stop_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::thread writer_;
};
