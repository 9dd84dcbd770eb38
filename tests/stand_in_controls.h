// Plain stand-ins for the controls, for the policy tests: no widgets. Each
// raises the same errors as the control it stands for (the list box's are
// checked against the real one in tests/controls/tst_listbox.cpp).
#pragma once

#include "core/faces.h"
#include "core/runtime.h"

#include <QStringList>

namespace stand_in {

// Keeps the entries and the selected index (-1 for none) in plain fields that tests can read and
// set directly, checking the same index ranges the list box checks.
class List : public dorvella::ListFace {
public:
    int listCount() const override { return int(entries.size()); }
    std::int16_t listIndex() const override { return dorvella::to16(selected); }
    void setListIndex(int index) override {
        // Valid indexes run from -1, which clears the selection, to listCount() - 1; with three
        // entries, 3 is rejected.
        if (index < -1 || index >= listCount())
            dorvella::raiseError(dorvella::err::kInvalidPropertyValue);
        selected = index;
    }
    QString list(int index) const override {
        // Index -1 gives empty text before the range check, so asking for the unselected entry
        // raises no error.
        if (index == -1) return {};
        if (index < -1 || index >= listCount())
            dorvella::raiseError(dorvella::err::kInvalidPropertyArrayIndex);
        return entries.at(index);
    }
    void setList(int index, const QString& text) override {
        // One past the end appends: with two entries, setList(2, "c") adds a third, while
        // setList(3, ...) raises an error.
        if (index == listCount()) {
            entries.append(text);
        } else if (index >= 0 && index < listCount()) {
            entries[index] = text;
        } else {
            dorvella::raiseError(dorvella::err::kInvalidPropertyArrayIndex);
        }
    }
    void clearEntries() override {
        // The selection is reset too, so it can never point past the emptied list.
        entries.clear();
        selected = -1;
    }
    void setToolTipText(const QString& text) override { toolTipText = text; }

    QStringList entries;
    int selected = -1;
    QString toolTipText;
};

class Caption : public dorvella::CaptionFace {
public:
    explicit Caption(const QString& text = {}) : caption(text) {}
    void setCaption(const QString& text) override { caption = text; }
    QString caption;
};

class Option : public dorvella::OptionFace {
public:
    explicit Option(bool isChosen = false) : chosen(isChosen) {}
    bool value() const override { return chosen; }
    bool chosen;
};

class Timer : public dorvella::IntervalFace {
public:
    void setInterval(int milliseconds) override {
        // Accepts 0 through 65535 milliseconds inclusive.
        if (milliseconds < 0 || milliseconds > 65535)
            dorvella::raiseError(dorvella::err::kInvalidPropertyValue);
        interval = milliseconds;
    }
    bool isRunning() const { return interval != 0; }
    int interval = 0;
};

class Folder : public dorvella::FolderFace {
public:
    QString path() const override { return folder; }
    QString folder;
};

}  // namespace stand_in
