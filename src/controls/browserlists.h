// The drive, folder and file lists of the media browser.
#pragma once

#include "filesystem.h"
#include "listbox.h"
#include "storage_reader.h"

#include <QComboBox>
#include <QIcon>
#include <QStringList>

#include <array>

namespace dorvella {

// Each list reads storage either at once, through a FileSystem, or off the
// user-interface thread, through a StorageReader: then a list shows what it
// last read until the next answer is in, the folder list shows the folder the
// waiting handler opens, and both lists stay usable meanwhile.

// Lists the drives; `drive()` is the selected one. Raises its change event
// when the user picks another drive. The list follows the drives: it is read
// again when the drop-down opens and whenever the platform says the drives
// changed. A drive that has gone stays listed while it is the selected one.
class DriveListBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveListBox(const FileSystem& fs, QWidget* parent = nullptr);
    // The drives come once the reader has them; `drive()` is empty until then.
    explicit DriveListBox(StorageReader& reader, QWidget* parent = nullptr);
    ~DriveListBox() override;

    QString drive() const;
    // Selects a drive as the user would, raising the change event if it differs.
    void pickDrive(const QString& drive);
    void refresh();
    void showPopup() override;

    Handler onChange;

private:
    DriveListBox(const FileSystem& fs, StorageReader* reader, QWidget* parent);
    void showDrives(std::vector<QString> drives);

    const FileSystem& fs_;
    StorageReader* const reader_;
    QString current_;
    std::unique_ptr<QObject> watch_;
};

// Shows the folders above the current one, the current one and the folders
// inside it. Opening a folder (double click or Enter) sets `Path`; every change
// of `Path` raises the change event inside the call that set it.
class DirListBox : public QListWidget, public FolderFace {
    Q_OBJECT
public:
    explicit DirListBox(const FileSystem& fs, QWidget* parent = nullptr);
    explicit DirListBox(StorageReader& reader, QWidget* parent = nullptr);

    QString path() const override { return path_; }
    // Moves to the folder; raises 76, 70 or 68 and stays where it was when it
    // cannot be listed.
    void setPath(const QString& folder);
    // The folder an entry stands for.
    QString folderAt(int row) const;
    // The folder being opened, shown below the entries; empty when none is.
    QString opening() const { return opening_; }

    // A raw callback, run inside setPath: errors go to whoever set the path.
    Handler onChange;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    static constexpr int kIconSize = 16;
    static constexpr int kIndent = 10;
    static constexpr int kMaxIndentLevel = 12;
    DirListBox(const FileSystem& fs, StorageReader* reader, QWidget* parent);
    // Shows a folder's listing; whether the path changed.
    bool showListing(const QString& folder, const std::vector<platform::FolderEntry>& entries);
    void showOpening();
    void open(int row);
    QIcon folderIcon(int depth, bool open) const;
    void addFolder(const QString& name, const QString& folder, int depth, bool open);

    const FileSystem& fs_;
    StorageReader* const reader_;
    QString path_;
    QStringList folders_;
    QString opening_;
    QListWidgetItem* openingEntry_ = nullptr;
    int shown_ = 0;  // listings shown so far: a load answered late is not shown
    mutable std::array<std::array<QIcon, kMaxIndentLevel + 1>, 2> icons_;  // closed, open
};

// Lists the files of `Path` that match the pattern, ignoring letter case.
class FileListBox : public ListBox {
    Q_OBJECT
public:
    static const QString kPattern;

    explicit FileListBox(const FileSystem& fs, QWidget* parent = nullptr);
    explicit FileListBox(StorageReader& reader, QWidget* parent = nullptr);

    QString path() const { return path_; }
    // Re-reads the folder; raises 76, 70 or 68 and keeps the old list on failure.
    void setPath(const QString& folder);

private:
    FileListBox(const FileSystem& fs, StorageReader* reader, QWidget* parent);
    void showListing(const QString& folder, const std::vector<platform::FolderEntry>& entries);

    const FileSystem& fs_;
    StorageReader* const reader_;
    QString path_;
    int shown_ = 0;
};

}  // namespace dorvella
