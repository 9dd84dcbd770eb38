// The browser's reads of storage, off the user-interface thread: a drive may
// stop answering at any moment, and the window must never wait for it. Each
// read runs on a thread of its own and its answer comes back to the UI thread.
// The three lists share one reader.
//
// Handlers read through it as through any FileSystem. A read that has
// answered gives its answer (or raises its error); one that has not throws
// Pending: the handler stops at that statement and runs again from its start
// once the answer is in (core/error_frame.h). Within that run every read of the
// same folder gets the same answer, so handlers see what they would have seen
// had storage answered at once, in the same order. One handler waits at a
// time: one that has to wait replaces the one waiting before it, whose answer
// is dropped when it comes.
//
// What no handler asks for (the lists at start, the drive list) is loaded: its
// answer goes to a callback.
//
// A read that has not answered within the limit fails with 68, as a drive that
// cannot be reached does. Its thread is let go of; until that thread returns,
// every read on the same drive fails with 68 at once, so that a dead drive
// holds one thread, not one per attempt. The drive of a read is the one its
// path really lives on, links resolved (FileSystem::driveOf). A folder's link
// into a drive that may hang is not followed by the folder's listing: its kind
// is read from that drive on its own, and left out of the listing when that
// drive does not answer, so the folder and its siblings list as usual.
#pragma once

#include "core/timer_source.h"
#include "filesystem.h"

#include <QObject>

#include <functional>
#include <memory>

namespace dorvella {

class StorageReader : public QObject, public FileSystem {
    Q_OBJECT
public:
    // Runs a read's work away from the caller; by default on a thread of its
    // own. `what` says which read it is, in words ("list FOLDER", "enter
    // DRIVE", "drives"): tests hold the work and run it when they choose.
    using Launch = std::function<void(const QString& what, std::function<void()> work)>;

    struct Answer {
        int error = 0;  // the run-time error the read raised; 0 when it succeeded
        std::vector<platform::FolderEntry> entries;  // a folder's
        std::vector<QString> drives;                 // the drive list's
        QString currentDrive;                        // the drive of the current folder
        bool isFolder = false;                       // a link's target's kind
    };

    // `storage` does the reading on other threads and must outlive them
    // (FileSystem::real() does). `limitMs`: how long a read may take, on
    // `timers` (the system's clock by default; a test's own).
    StorageReader(const FileSystem& storage, int limitMs, Launch launch = {},
                  std::shared_ptr<TimerSource> timers = {}, QObject* parent = nullptr);
    ~StorageReader() override;

    // For handlers, as described above.
    std::vector<platform::FolderEntry> listFolder(const QString& folder) const override;
    void changeDrive(const QString& drive) const override;
    bool isFolder(const QString& path) const override;
    // Answered from the system's own tables, never by a drive: asked at once.
    std::vector<QString> listDrives() const override;
    QString driveOf(const QString& folder) const override;
    std::unique_ptr<QObject> watchDrives(std::function<void()> changed) const override;

    // Loads: `done` runs on the UI thread with the answer (a listing once its
    // links' kinds are in), unless `receiver` has gone or forget() was called
    // since.
    void loadFolder(const QString& folder, QObject* receiver,
                    std::function<void(const Answer&)> done);
    void loadDrives(QObject* receiver, std::function<void(const Answer&)> done);

    // Drops the waiting handler and every load: nothing more runs from the
    // reads asked for so far (the window is closing).
    void forget();

    // The folder or drive the waiting handler waits for; empty when none waits.
    QString waitingFor() const;
    // Reads asked for and not answered yet, those let go of left out.
    int inFlight() const;
    // Reads let go of after the limit whose threads have not returned yet.
    int abandoned() const;

Q_SIGNALS:
    // waitingFor(), inFlight() or abandoned() may have changed.
    void changed();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace dorvella
