#include "storage_reader.h"

#include "core/error_frame.h"
#include "platform/filename.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace dorvella {

namespace {

// Kind: whether a link's target on another drive is a folder (FolderEntry::leadsTo).
enum class Op { ListFolder, ChangeDrive, ListDrives, Kind };

struct Key {
    Op op;
    QString path;
    bool operator<(const Key& other) const {
        return op != other.op ? op < other.op : path < other.path;
    }
    bool operator==(const Key& other) const { return op == other.op && path == other.path; }
};

using Answer = StorageReader::Answer;
using Done = std::function<void(const Answer&)>;

// On a reading thread: the read itself, its failure as a run-time error number.
Answer run(const FileSystem& storage, const Key& key) {
    Answer answer;
    try {
        switch (key.op) {
            case Op::ListFolder:
                answer.entries = storage.listFolder(key.path);
                break;
            case Op::ChangeDrive:
                storage.changeDrive(key.path);
                break;
            case Op::ListDrives:
                answer.drives = storage.listDrives();
                answer.currentDrive = storage.driveOf(platform::currentFolder());
                break;
            case Op::Kind:
                answer.isFolder = storage.isFolder(key.path);
                break;
        }
    } catch (const RuntimeError& error) {
        answer.error = error.number();
    } catch (const std::bad_alloc&) {
        answer.error = err::kOutOfMemory;
    } catch (...) {
        answer.error = err::kInternalError;
    }
    return answer;
}

QString describe(const Key& key) {
    switch (key.op) {
        case Op::ListFolder:
            return QStringLiteral("list ") + key.path;
        case Op::ChangeDrive:
            return QStringLiteral("enter ") + key.path;
        case Op::Kind:
            return QStringLiteral("kind ") + key.path;
        case Op::ListDrives:
            break;
    }
    return QStringLiteral("drives");
}

Answer failure(int number) {
    Answer answer;
    answer.error = number;
    return answer;
}

// Where reading threads hand their answers over: queued to the UI thread for
// as long as the reader lives, and into nothing after.
class Outbox {
public:
    explicit Outbox(QObject* context) : context_(context) {}
    void close() {
        const std::lock_guard lock(mutex_);
        context_ = nullptr;
    }
    void post(std::function<void()> deliver) {
        const std::lock_guard lock(mutex_);
        if (context_) QMetaObject::invokeMethod(context_, std::move(deliver), Qt::QueuedConnection);
    }

private:
    std::mutex mutex_;
    QObject* context_;
};

}  // namespace

struct StorageReader::Impl {
    Impl(StorageReader* owner, const FileSystem& fs, int limit, Launch start,
         std::shared_ptr<TimerSource> clock)
        : q(owner),
          storage(fs),
          limitMs(limit),
          launch(start ? std::move(start)
                       : [](const QString&,
                            std::function<void()> work) { std::thread(std::move(work)).detach(); }),
          outbox(std::make_shared<Outbox>(owner)),
          timers(clock ? std::move(clock) : systemTimers()),
          limitTimer(timers->timer([this] { limitPassed(); })) {}

    struct Read {
        Key key;
        std::vector<std::pair<QPointer<QObject>, Done>> loads;
        std::int64_t dueAt = 0;  // when it has taken too long, on `timers`
    };

    // The handler stopped by a read that has not answered, with what the
    // reads of its runs so far answered.
    struct Waiting {
        std::uint64_t event = 0;
        Handler again;
        Key awaited;
        std::uint64_t read = 0;  // the read of `awaited` it waits for
        std::map<Key, Answer> answers;
    };

    StorageReader* const q;
    const FileSystem& storage;
    const int limitMs;
    const Launch launch;
    const std::shared_ptr<Outbox> outbox;
    const std::shared_ptr<TimerSource> timers;
    const std::unique_ptr<LimitTimer> limitTimer;  // set for the first read due

    std::map<std::uint64_t, Read> reads;     // asked for, not answered, by id
    std::map<std::uint64_t, QString> letGo;  // read id -> the drive it reads
    std::optional<Waiting> waiting;
    Waiting* replaying = nullptr;  // the handler running again now
    std::uint64_t lastRead = 0;
    std::uint64_t lastEvent = 0;

    QString driveOf(const Key& key) const {
        return key.op == Op::ListDrives ? QString() : storage.driveOf(key.path);
    }

    // A drive with a read let go of that has not returned does not answer.
    std::optional<Answer> refusedAtOnce(const Key& key) const {
        if (key.op == Op::ListDrives || letGo.empty()) return std::nullopt;
        const QString drive = driveOf(key);
        for (const auto& [id, stuck] : letGo)
            if (!stuck.isEmpty() && stuck == drive) return failure(err::kDeviceUnavailable);
        return std::nullopt;
    }

    // Starts a read: its id, or the failure to start one.
    std::variant<std::uint64_t, Answer> start(const Key& key) {
        const std::uint64_t id = ++lastRead;
        reads.emplace(id, Read{key, {}, timers->nowMs() + limitMs});
        try {
            launch(describe(key), [fs = &storage, key, id, box = outbox, self = this] {
                Answer answer = run(*fs, key);
                box->post([self, id, answer = std::move(answer)] { self->arrived(id, answer); });
            });
        } catch (...) {
            // No thread to read on (no memory, or the system's limit on threads).
            reads.erase(id);
            return failure(err::kOutOfMemory);
        }
        setLimit();
        Q_EMIT q->changed();
        return id;
    }

    // A read of `key` begun, or the answer at once for a drive that is refused.
    std::variant<std::uint64_t, Answer> begin(const Key& key) {
        if (const std::optional<Answer> refused = refusedAtOnce(key)) return *refused;
        return start(key);
    }

    // For handlers: the answer, or Pending. A handler's read is its own, begun
    // after it asked: it never takes the answer of a read begun before.
    Answer answerFor(const Key& key) {
        if (replaying) {
            const auto it = replaying->answers.find(key);
            if (it != replaying->answers.end()) return it->second;
        }
        const std::variant<std::uint64_t, Answer> read = begin(key);
        if (const Answer* now = std::get_if<Answer>(&read)) {
            // Runs again see the same answer, whatever the drive does meanwhile.
            if (replaying) replaying->answers[key] = *now;
            return *now;
        }
        const std::uint64_t id = std::get<std::uint64_t>(read);
        const std::uint64_t event = replaying ? replaying->event : ++lastEvent;
        throw Pending(
            [this, key, id, event](Handler again) { park(event, key, id, std::move(again)); });
    }

    void park(std::uint64_t event, const Key& key, std::uint64_t read, Handler again) {
        Waiting next;
        next.event = event;
        next.again = std::move(again);
        next.awaited = key;
        next.read = read;
        if (replaying && replaying->event == event) next.answers = std::move(replaying->answers);
        waiting = std::move(next);  // the one waiting before is dropped
        Q_EMIT q->changed();
    }

    // Loads share a read of the same thing that is under way.
    void load(const Key& key, QObject* receiver, Done done) {
        for (auto& [id, read] : reads) {
            if (read.key == key) {
                read.loads.emplace_back(receiver, std::move(done));
                return;
            }
        }
        const std::variant<std::uint64_t, Answer> read = begin(key);
        if (const Answer* now = std::get_if<Answer>(&read)) {
            QMetaObject::invokeMethod(
                receiver, [done = std::move(done), answer = *now] { done(answer); },
                Qt::QueuedConnection);
            return;
        }
        reads.at(std::get<std::uint64_t>(read)).loads.emplace_back(receiver, std::move(done));
    }

    // A listing's links into other drives, their kinds asked of those drives
    // one by one: a link whose drive does not answer is left out, and holds
    // up neither the rest of its folder nor the folder's own drive.
    std::vector<platform::FolderEntry> settled(std::vector<platform::FolderEntry> entries) {
        std::vector<platform::FolderEntry> out;
        out.reserve(entries.size());
        for (platform::FolderEntry& e : entries) {
            if (!e.leadsTo.isEmpty()) {
                const Answer kind = answerFor({Op::Kind, e.leadsTo});
                if (kind.error) continue;
                e.isFolder = kind.isFolder;
                e.leadsTo.clear();
            }
            out.push_back(std::move(e));
        }
        return out;
    }

    // The same for a load: `done` has the listing once every kind is in.
    void loadSettled(const Key& key, QObject* receiver, Done done) {
        load(key, receiver,
             [this, receiver = QPointer<QObject>(receiver),
              done = std::move(done)](const Answer& answer) {
                 std::vector<std::size_t> unsure;
                 for (std::size_t i = 0; i < answer.entries.size(); ++i)
                     if (!answer.entries[i].leadsTo.isEmpty()) unsure.push_back(i);
                 if (answer.error || unsure.empty() || !receiver) {
                     done(answer);
                     return;
                 }
                 struct Gathering {
                     Answer answer;
                     std::vector<bool> dropped;
                     std::size_t left;
                     Done done;
                 };
                 auto gathering = std::make_shared<Gathering>(Gathering{
                     answer, std::vector<bool>(answer.entries.size()), unsure.size(), done});
                 for (const std::size_t i : unsure) {
                     load({Op::Kind, answer.entries[i].leadsTo}, receiver,
                          [gathering, i](const Answer& kind) {
                              Gathering& g = *gathering;
                              platform::FolderEntry& e = g.answer.entries[i];
                              g.dropped[i] = kind.error != 0;
                              e.isFolder = kind.isFolder;
                              e.leadsTo.clear();
                              if (--g.left > 0) return;
                              std::vector<platform::FolderEntry> kept;
                              for (std::size_t j = 0; j < g.answer.entries.size(); ++j)
                                  if (!g.dropped[j]) kept.push_back(std::move(g.answer.entries[j]));
                              g.answer.entries = std::move(kept);
                              g.done(g.answer);
                          });
                 }
             });
    }

    void arrived(std::uint64_t id, const Answer& answer) {
        if (reads.count(id)) {
            finish(id, answer);
        } else if (letGo.erase(id)) {
            Q_EMIT q->changed();  // the drive answers again
        }
    }

    // The limit timer waits for the first read due.
    void setLimit() {
        std::optional<std::int64_t> first;
        for (const auto& [id, read] : reads)
            if (!first || read.dueAt < *first) first = read.dueAt;
        if (first)
            limitTimer->start(int(std::max<std::int64_t>(*first - timers->nowMs(), 0)));
        else
            limitTimer->stop();
    }

    void limitPassed() {
        const std::int64_t now = timers->nowMs();
        std::vector<std::uint64_t> due;
        for (const auto& [id, read] : reads)
            if (read.dueAt <= now) due.push_back(id);
        for (const std::uint64_t id : due) expired(id);
        setLimit();
    }

    void expired(std::uint64_t id) {
        const auto it = reads.find(id);
        if (it == reads.end()) return;
        letGo.emplace(id, driveOf(it->second.key));
        finish(id, failure(err::kDeviceUnavailable));
    }

    void finish(std::uint64_t id, const Answer& answer) {
        auto node = reads.extract(id);
        for (auto& [receiver, done] : node.mapped().loads)
            if (receiver) done(answer);
        if (waiting && waiting->read == id) {
            waiting->answers[node.mapped().key] = answer;
            resume();
        }
        Q_EMIT q->changed();
    }

    void resume() {
        Waiting run = std::move(*waiting);
        waiting.reset();
        Q_EMIT q->changed();  // nothing waits while it runs, and may show a box
        Waiting* const outer = replaying;
        replaying = &run;
        run.again();  // never throws: it goes through the error frame
        replaying = outer;
    }
};

StorageReader::StorageReader(const FileSystem& storage, int limitMs, Launch launch,
                             std::shared_ptr<TimerSource> timers, QObject* parent)
    : QObject(parent),
      d_(std::make_unique<Impl>(this, storage, limitMs, std::move(launch), std::move(timers))) {}

StorageReader::~StorageReader() {
    d_->outbox->close();
}

std::vector<platform::FolderEntry> StorageReader::listFolder(const QString& folder) const {
    const Answer answer = d_->answerFor({Op::ListFolder, folder});
    if (answer.error) raiseError(answer.error);
    return d_->settled(answer.entries);
}

void StorageReader::changeDrive(const QString& drive) const {
    const Answer answer = d_->answerFor({Op::ChangeDrive, drive});
    if (answer.error) raiseError(answer.error);
}

bool StorageReader::isFolder(const QString& path) const {
    const Answer answer = d_->answerFor({Op::Kind, path});
    if (answer.error) raiseError(answer.error);
    return answer.isFolder;
}

std::vector<QString> StorageReader::listDrives() const {
    return d_->storage.listDrives();
}

QString StorageReader::driveOf(const QString& folder) const {
    return d_->storage.driveOf(folder);
}

std::unique_ptr<QObject> StorageReader::watchDrives(std::function<void()> changed) const {
    return d_->storage.watchDrives(std::move(changed));
}

void StorageReader::loadFolder(const QString& folder, QObject* receiver,
                               std::function<void(const Answer&)> done) {
    d_->loadSettled({Op::ListFolder, folder}, receiver, std::move(done));
}

void StorageReader::loadDrives(QObject* receiver, std::function<void(const Answer&)> done) {
    d_->load({Op::ListDrives, QString()}, receiver, std::move(done));
}

void StorageReader::forget() {
    d_->waiting.reset();
    for (auto& [id, read] : d_->reads) read.loads.clear();
    Q_EMIT changed();
}

QString StorageReader::waitingFor() const {
    return d_->waiting ? d_->waiting->awaited.path : QString();
}

int StorageReader::inFlight() const {
    return static_cast<int>(d_->reads.size());
}

int StorageReader::abandoned() const {
    return static_cast<int>(d_->letGo.size());
}

}  // namespace dorvella
