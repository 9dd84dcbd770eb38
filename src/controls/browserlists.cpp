/*
 * Drive, folder and file lists over a FileSystem. Each one either reads it directly or, when given
 * a StorageReader, asks the reader and shows the answer when it arrives. The drive list keeps
 * current_ as the chosen drive, even after that drive has gone from the listing, and runs onChange
 * only when a pick differs. The folder list shows the chain from the root down to the folder, then
 * its subfolders, with folders_ holding each row's path, plus an unselectable "Opening…" row for
 * the folder the reader is waiting on. The file list keeps only the files that match kPattern's
 * suffixes. The counter shown_ lets a late start-up answer be dropped once another listing has
 * been shown.
 */
#include "browserlists.h"

#include "platform/filename.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace dorvella {

namespace {

// Alphabetical, ignoring letter case, the same in every locale.
bool nameOrder(const QString& a, const QString& b) {
    // Ties are broken case-sensitively so that the order is total: "beta", "alpha", "Alpha" sort
    // to "Alpha", "alpha", "beta".
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

QString joinPath(const QString& folder, const QString& name) {
    const QString sep = platform::separator();
    // No second separator after a folder that already ends in one, such as a root.
    return folder.endsWith(sep) ? folder + name : folder + sep + name;
}

// The pointer over a list says that storage is being read; the list still
// takes clicks and keys.
void showBusy(QAbstractItemView* view, bool busy) {
    if (busy)
        view->viewport()->setCursor(Qt::BusyCursor);
    else
        view->viewport()->unsetCursor();
}

}  // namespace

// ---------------------------------------------------------------- drive list

DriveListBox::DriveListBox(const FileSystem& fs, QWidget* parent)
    : DriveListBox(fs, nullptr, parent) {}

DriveListBox::DriveListBox(StorageReader& reader, QWidget* parent)
    : DriveListBox(reader, &reader, parent) {}

DriveListBox::DriveListBox(const FileSystem& fs, StorageReader* reader, QWidget* parent)
    : QComboBox(parent), fs_(fs), reader_(reader) {
    // Without a reader the current drive is known at once; with one it comes from the first
    // answer.
    if (!reader_) current_ = fs_.driveOf(platform::currentFolder());
    refresh();
    // A pick by mouse, keyboard or wheel.
    connect(this, &QComboBox::activated, this, [this](int index) {
        // The text of the row chosen is the drive picked.
        inErrorFrame(this, [this, index] { pickDrive(itemText(index)); });
    });
    // watch_ holds what watchDrives returns; each notification lists the drives again.
    watch_ = fs_.watchDrives([this] { inErrorFrame(this, [this] { refresh(); }); });
}

DriveListBox::~DriveListBox() = default;

QString DriveListBox::drive() const {
    return current_;
}

void DriveListBox::refresh() {
    if (!reader_) {
        showDrives(fs_.listDrives());
        return;
    }
    reader_->loadDrives(this, [this](const StorageReader::Answer& answer) {
        inErrorFrame(this, [&] {
            // Only an empty current_ is filled from the answer, so a drive the user picked is
            // never overwritten.
            if (current_.isEmpty()) current_ = answer.currentDrive;  // the start
            // A failed read leaves the list as it was.
            if (!answer.error) showDrives(answer.drives);
        });
    });
}

void DriveListBox::showDrives(std::vector<QString> listed) {
    QStringList drives;
    for (QString& d : listed) drives << std::move(d);
    // The selected drive stays until the user picks another, even once it
    // has gone: reading it then fails as for any drive that cannot be reached.
    if (!current_.isEmpty() && !drives.contains(current_)) {
        drives << current_;
        // Sorted only when the gone drive was appended, to put it in its place.
        drives.sort();
    }
    QStringList shown;
    for (int i = 0; i < count(); ++i) shown << itemText(i);
    // An unchanged listing touches nothing, so an open drop-down keeps its scroll and highlight.
    if (drives == shown) return;  // an open drop-down stays as it is
    // Signals are quieted while the items are replaced and the current drive is reselected.
    const QSignalBlocker quiet(this);
    clear();
    addItems(drives);
    setCurrentText(current_);
}

void DriveListBox::showPopup() {
    // With a reader the fresh listing arrives after the popup has opened; showDrives then replaces
    // the items only if they differ.
    inErrorFrame(this, [this] { refresh(); });
    QComboBox::showPopup();
}

void DriveListBox::pickDrive(const QString& drive) {
    // A drive not listed is added first, so that setCurrentText has a row to select.
    if (findText(drive) < 0) addItem(drive);
    setCurrentText(drive);
    // Picking the drive already chosen runs no handler.
    if (drive == current_) return;
    current_ = drive;
    if (onChange) inErrorFrame(this, onChange);
}

// --------------------------------------------------------------- folder list

DirListBox::DirListBox(const FileSystem& fs, QWidget* parent) : DirListBox(fs, nullptr, parent) {}

DirListBox::DirListBox(StorageReader& reader, QWidget* parent)
    : DirListBox(reader, &reader, parent) {}

DirListBox::DirListBox(const FileSystem& fs, StorageReader* reader, QWidget* parent)
    : QListWidget(parent), fs_(fs), reader_(reader) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Every icon is as wide as the deepest indent, so the names line up whatever the depth.
    setIconSize(QSize(kIconSize + kMaxIndentLevel * kIndent, kIconSize));
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        inErrorFrame(this, [this, item] { open(row(item)); });
    });
    // Without a reader the listing is read now, inside the error frame; with one it is requested
    // below.
    const QString start = platform::cleanFolder(platform::currentFolder());
    if (!reader_) {
        inErrorFrame(this, [this, start] { setPath(start); });
        return;
    }
    // Each change in what the reader waits for updates the busy cursor and the opening row.
    connect(reader_, &StorageReader::changed, this, &DirListBox::showOpening);
    // At start no handler runs: the listing is shown as it comes, unless the
    // user has opened a folder first.
    reader_->loadFolder(start, this, [this, start, before = shown_](const auto& answer) {
        inErrorFrame(this, [&] {
            if (shown_ != before) return;
            if (answer.error) raiseError(answer.error);
            showListing(start, answer.entries);
        });
    });
}

QString DirListBox::folderAt(int r) const {
    // The opening row and rows out of range give an empty path, which open treats as nothing to
    // open.
    return r >= 0 && r < folders_.size() ? folders_.at(r) : QString();
}

void DirListBox::setPath(const QString& folder) {
    const QString target = platform::cleanFolder(folder);
    // Listing the current folder again refreshes the rows but runs no handler.
    const bool changed = showListing(target, fs_.listFolder(target));
    if (changed && onChange) onChange();
}

bool DirListBox::showListing(const QString& target,
                             const std::vector<platform::FolderEntry>& entries) {
    QStringList above;
    // Walks parentFolder up from the target until it is empty, prepending, so the root comes first
    // and the target last.
    for (QString f = target; !f.isEmpty(); f = platform::parentFolder(f)) above.prepend(f);
    QStringList inside;
    for (const auto& e : entries)
        if (e.isFolder) inside << e.name;
    std::sort(inside.begin(), inside.end(), nameOrder);

    clear();
    openingEntry_ = nullptr;
    folders_.clear();
    int depth = 0;
    for (const QString& f : above) {
        const QString name =
            platform::parentFolder(f).isEmpty() ? f : f.section(platform::separator(), -1);
        addFolder(name, f, depth++, true);
    }
    // Subfolders sit one level deeper than the target and use closed icons.
    for (const QString& name : inside) addFolder(name, joinPath(target, name), depth, false);
    // Selects the target, the last of the chain.
    setCurrentRow(static_cast<int>(above.size()) - 1);
    // Raising shown_ makes any pending start-up answer stale.
    ++shown_;
    // clear() deleted the opening row, so it is rebuilt here when the reader is still waiting.
    showOpening();

    const bool changed = target != path_;
    path_ = target;
    return changed;
}

void DirListBox::showOpening() {
    const QString folder = reader_ ? reader_->waitingFor() : QString();
    showBusy(this, !folder.isEmpty());
    // Nothing to do when the folder is unchanged and the row's presence already matches; after
    // clear() the row is missing, so it is added again even for the same folder.
    if (folder == opening_ && (openingEntry_ != nullptr) == !folder.isEmpty()) return;
    opening_ = folder;
    // Deleting the item also removes it from the list.
    delete openingEntry_;
    openingEntry_ = nullptr;
    if (folder.isEmpty()) return;
    // Below the folders, never selectable: it stands for no folder yet.
    const QString name = platform::parentFolder(folder).isEmpty()
                             ? folder
                             : folder.section(platform::separator(), -1);
    openingEntry_ =
        new QListWidgetItem(tr("Opening %1\u2026").arg(platform::visibleName(name)), this);
    openingEntry_->setFlags(Qt::NoItemFlags);
    QFont italic = openingEntry_->font();
    italic.setItalic(true);
    openingEntry_->setFont(italic);
    openingEntry_->setToolTip(plainToolTip(folder));
}

QIcon DirListBox::folderIcon(int depth, bool open) const {
    // The icon carries the indent, so that deeper folders stand further right.
    // Made once per depth: a folder of thousands of subfolders shares one icon.
    const int level = std::min(depth, kMaxIndentLevel);
    // Indexed by open or closed and by level; levels past kMaxIndentLevel share the deepest icon.
    QIcon& cached = icons_[open ? 1 : 0][level];
    if (!cached.isNull()) return cached;
    const QIcon base = style()->standardIcon(open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirIcon);
    const int indent = level * kIndent;
    QIcon& icon = cached;
    // A 1x and a 2x pixmap, so the icon stays sharp on a doubled screen.
    for (const qreal scale : {1.0, 2.0}) {
        // The canvas is the indent plus the icon wide; the folder picture is painted at the
        // indent's offset.
        QPixmap canvas(QSize(indent + kIconSize, kIconSize) * scale);
        canvas.setDevicePixelRatio(scale);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        base.paint(&painter, QRect(indent, 0, kIconSize, kIconSize));
        icon.addPixmap(canvas);
    }
    return icon;
}

void DirListBox::addFolder(const QString& name, const QString& folder, int depth, bool open) {
    auto* item = new QListWidgetItem(folderIcon(depth, open), platform::visibleName(name), this);
    item->setData(Qt::UserRole, depth);
    item->setToolTip(plainToolTip(folder));
    // folders_[r] is the path of row r. The opening row comes after the last folder, outside
    // folders_.
    folders_ << folder;
}

void DirListBox::open(int r) {
    const QString folder = folderAt(r);
    if (folder.isEmpty()) return;
    inErrorFrame(this, [this, folder] { setPath(folder); });
}

void DirListBox::keyPressEvent(QKeyEvent* event) {
    inErrorFrame(this, [&] {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Enter opens the current row, as a double-click does.
            open(currentRow());
            return;
        }
        QListWidget::keyPressEvent(event);
    });
}

QItemSelectionModel::SelectionFlags DirListBox::selectionCommand(const QModelIndex& index,
                                                                 const QEvent* event) const {
    return keepingSelection(QListWidget::selectionCommand(index, event), index, event);
}

// ----------------------------------------------------------------- file list

const QString FileListBox::kPattern =
    QStringLiteral("*.mp3;*.mp4;*.wav;*.m4a;*.avi;*.mid;*.au;*.snd");

FileListBox::FileListBox(const FileSystem& fs, QWidget* parent)
    : FileListBox(fs, nullptr, parent) {}

FileListBox::FileListBox(StorageReader& reader, QWidget* parent)
    : FileListBox(reader, &reader, parent) {}

FileListBox::FileListBox(const FileSystem& fs, StorageReader* reader, QWidget* parent)
    : ListBox(parent), fs_(fs), reader_(reader) {
    const QString start = platform::cleanFolder(platform::currentFolder());
    if (!reader_) {
        inErrorFrame(this, [this, start] { setPath(start); });
        return;
    }
    connect(reader_, &StorageReader::changed, this,
            [this] { showBusy(this, !reader_->waitingFor().isEmpty()); });
    // Same start-up rule as the folder list: dropped when a listing was shown first.
    reader_->loadFolder(start, this, [this, start, before = shown_](const auto& answer) {
        inErrorFrame(this, [&] {
            if (shown_ != before) return;
            if (answer.error) raiseError(answer.error);
            showListing(start, answer.entries);
        });
    });
}

void FileListBox::setPath(const QString& folder) {
    const QString target = platform::cleanFolder(folder);
    showListing(target, fs_.listFolder(target));
}

void FileListBox::showListing(const QString& target,
                              const std::vector<platform::FolderEntry>& entries) {
    static const QStringList suffixes = [] {
        QStringList s;
        // Drops the leading "*": "*.mp3" gives ".mp3", built once for every list.
        for (const QString& p : kPattern.split(QLatin1Char(';'))) s << p.mid(1);  // ".mp3"
        return s;
    }();
    QStringList names;
    names.reserve(static_cast<qsizetype>(entries.size()));
    for (const auto& e : entries) {
        if (e.isFolder) continue;
        for (const QString& suffix : suffixes) {
            // Case is ignored, so "Song.MP3" is kept.
            if (e.name.endsWith(suffix, Qt::CaseInsensitive) && e.name.size() > 0) {
                names << e.name;
                break;
            }
        }
    }
    std::sort(names.begin(), names.end(), nameOrder);
    // Updates are off while the rows are replaced, so the list repaints once.
    setUpdatesEnabled(false);
    setEntries(names);
    setUpdatesEnabled(true);
    path_ = target;
    // Raising shown_ makes a pending start-up answer stale.
    ++shown_;
}

}  // namespace dorvella
