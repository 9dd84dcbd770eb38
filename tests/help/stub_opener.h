// A stand-in for xdg-open, put first on PATH by the tests so that no real
// viewer is ever started.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace help_test {

// Writes `folder`/xdg-open. When run, it writes the folder it runs in and then
// its arguments, one a line, to `record` (complete, or not at all), then exits
// with `exitCode`. Returns false when it cannot be written.
inline bool writeStubOpener(const QString& folder, const QString& record, int exitCode = 0) {
    QFile stub(folder + QStringLiteral("/xdg-open"));
    if (!stub.open(QIODevice::WriteOnly)) return false;
    const QByteArray target = "'" + QFile::encodeName(record).replace("'", "'\\''") + "'";
    QByteArray script = "#!/bin/sh\n";
    script += "{ pwd; printf '%s\\n' \"$@\"; } > " + target + ".part\n";
    script += "/bin/mv " + target + ".part " + target + "\n";
    script += "exit " + QByteArray::number(exitCode) + "\n";
    stub.write(script);
    stub.close();
    return stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ExeOwner);
}

}  // namespace help_test
