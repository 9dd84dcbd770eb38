// Stands in for the window that shows untrapped errors: keeps their numbers.
// Give the controls under test this object as their parent (or an ancestor).
#pragma once

#include "core/error_frame.h"

#include <QList>
#include <QObject>

template <typename Base = QObject>
class ErrorRecorder : public Base, public dorvella::UntrappedErrorSink {
public:
    using Base::Base;
    void reportUntrapped(const dorvella::RuntimeError& error) override {
        reported << error.number();
    }
    QList<int> reported;
};
