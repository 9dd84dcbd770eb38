// Stub programs for the process tests: small scripts in a temporary folder
// that record how they were called, and PATH pointed at that folder alone so
// that no real program is ever reached.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace stub {

// The environment variable that tells a recording stub where to write.
inline constexpr char kRecordVariable[] = "DORVELLA_STUB_RECORD";

// Writes a script named `name` into `folder`; executable unless told otherwise.
inline bool writeScript(const QString& folder, const QString& name, const QByteArray& body,
                        bool executable = true) {
    QFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    if (file.write(body) != body.size()) return false;
    file.close();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable) permissions |= QFile::ExeOwner;
    return file.setPermissions(permissions);
}

// A stub that appends its arguments, joined by blanks, as one line to the record.
inline const QByteArray kRecordLine =
    "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$DORVELLA_STUB_RECORD\"\n";
// A stub that appends each argument as one line "[argument]" to the record.
inline const QByteArray kRecordEach =
    "#!/bin/sh\nprintf '[%s]\\n' \"$@\" >> \"$DORVELLA_STUB_RECORD\"\n";

// The record's lines so far (empty while nothing was written).
inline QStringList recordedLines(const QString& record) {
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(file.readAll());
    QStringList lines = text.split(QLatin1Char('\n'));
    // Only complete lines: a line still being written has no newline yet.
    lines.removeLast();
    return lines;
}

// Sets an environment variable for the guard's lifetime and then puts the
// old value back.
class EnvironmentGuard {
public:
    EnvironmentGuard(const char* name, const QByteArray& value)
        : name_(name), hadValue_(qEnvironmentVariableIsSet(name)), saved_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~EnvironmentGuard() {
        if (hadValue_) {
            qputenv(name_, saved_);
        } else {
            qunsetenv(name_);
        }
    }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    const char* name_;
    bool hadValue_;
    QByteArray saved_;
};

}  // namespace stub
