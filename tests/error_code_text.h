// Error codes in test failure messages: category, number and message.
#pragma once

#include <QByteArray>
#include <QTest>

#include <system_error>

namespace QTest {
template <>
inline char* toString(const std::error_code& error) {
    if (!error) return qstrdup("no error");
    const QByteArray text = QByteArray(error.category().name()) + ' ' +
                            QByteArray::number(error.value()) + " (" +
                            QByteArray::fromStdString(error.message()) + ')';
    return qstrdup(text.constData());
}
}  // namespace QTest
