// Writing a small file for a test; fails the test when it cannot.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

inline void touch(const QString& path, const QByteArray& bytes = {}) {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QVERIFY2(f.write(bytes) == bytes.size(), qPrintable(path));
}
