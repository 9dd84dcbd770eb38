// Storage that answers when the test says so: a StorageReader's reads are
// held here, by what they read ("list FOLDER", "enter DRIVE", "drives"),
// and each runs on the test's thread when answered. Its answer then reaches
// the reader as it would from a thread of its own: queued, with the next
// turn of the event loop (deliver() takes that turn at once).
#pragma once

#include "controls/storage_reader.h"

#include <QCoreApplication>
#include <QList>
#include <QStringList>

#include <functional>
#include <utility>

class HeldReads {
public:
    dorvella::StorageReader::Launch launch() {
        return [this](const QString& what, std::function<void()> work) {
            held_.append({what, std::move(work)});
        };
    }

    // What is held, oldest first.
    QStringList waiting() const {
        QStringList out;
        for (const auto& [what, work] : held_) out << what;
        return out;
    }

    // Lets the oldest held read of `what` run; false when none is held.
    bool answer(const QString& what) {
        for (qsizetype i = 0; i < held_.size(); ++i) {
            if (held_.at(i).first != what) continue;
            const std::function<void()> work = held_.takeAt(i).second;
            work();
            return true;
        }
        return false;
    }

    // Answers and hands the answer over now.
    bool answerNow(const QString& what) {
        const bool found = answer(what);
        deliver();
        return found;
    }

    static void deliver() { QCoreApplication::sendPostedEvents(); }

private:
    QList<std::pair<QString, std::function<void()>>> held_;
};
