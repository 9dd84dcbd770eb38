#include "browserlists.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace dorvella {

namespace {

// Alphabetical, ignoring letter case, the same in every locale.
bool nameOrder(const QString& a, const QString& b) {
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

QString joinPath(const QString& folder, const QString& name) {
    const QString sep = platform::separator();
    return folder.endsWith(sep) ? folder + name : folder + sep + name;
}

}  // namespace

// ---------------------------------------------------------------- drive list

DriveListBox::DriveListBox(const FileSystem& fs, QWidget* parent) : QComboBox(parent), fs_(fs) {
    current_ = fs_.driveOf(QDir::currentPath());
    refresh();
    // A pick by mouse, keyboard or wheel.
    connect(this, &QComboBox::activated, this,
            [this](int index) { dispatch(this, [this, index] { pickDrive(itemText(index)); }); });
    watch_ = fs_.watchDrives([this] { dispatch(this, [this] { refresh(); }); });
}

DriveListBox::~DriveListBox() = default;

QString DriveListBox::drive() const {
    return current_;
}

void DriveListBox::refresh() {
    QStringList drives;
    for (const QString& d : fs_.listDrives()) drives << d;
    // The selected drive stays until the user picks another, even once it
    // has gone: reading it then fails as for any drive that cannot be reached.
    if (!drives.contains(current_)) {
        drives << current_;
        drives.sort();
    }
    QStringList shown;
    for (int i = 0; i < count(); ++i) shown << itemText(i);
    if (drives == shown) return;  // an open drop-down stays as it is
    const QSignalBlocker quiet(this);
    clear();
    addItems(drives);
    setCurrentText(current_);
}

void DriveListBox::showPopup() {
    dispatch(this, [this] { refresh(); });
    QComboBox::showPopup();
}

void DriveListBox::pickDrive(const QString& drive) {
    if (findText(drive) < 0) addItem(drive);
    setCurrentText(drive);
    if (drive == current_) return;
    current_ = drive;
    if (onChange) dispatch(this, onChange);
}

// --------------------------------------------------------------- folder list

DirListBox::DirListBox(const FileSystem& fs, QWidget* parent) : QListWidget(parent), fs_(fs) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(kIconSize + kMaxIndentLevel * kIndent, kIconSize));
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { dispatch(this, [this, item] { open(row(item)); }); });
    const QString start = platform::cleanFolder(QDir::currentPath());
    dispatch(this, [this, start] { setPath(start); });
}

QString DirListBox::folderAt(int r) const {
    return r >= 0 && r < folders_.size() ? folders_.at(r) : QString();
}

void DirListBox::setPath(const QString& folder) {
    const QString target = platform::cleanFolder(folder);
    std::vector<platform::FolderEntry> entries = fs_.listFolder(target);

    QStringList above;
    for (QString f = target; !f.isEmpty(); f = platform::parentFolder(f)) above.prepend(f);
    QStringList inside;
    for (const auto& e : entries)
        if (e.isFolder) inside << e.name;
    std::sort(inside.begin(), inside.end(), nameOrder);

    clear();
    folders_.clear();
    int depth = 0;
    for (const QString& f : above) {
        const QString name =
            platform::parentFolder(f).isEmpty() ? f : f.section(platform::separator(), -1);
        addFolder(name, f, depth++, true);
    }
    for (const QString& name : inside) addFolder(name, joinPath(target, name), depth, false);
    setCurrentRow(static_cast<int>(above.size()) - 1);

    const bool changed = target != path_;
    path_ = target;
    if (changed && onChange) onChange();
}

QIcon DirListBox::folderIcon(int depth, bool open) const {
    // The icon carries the indent, so that deeper folders stand further right.
    // Made once per depth: a folder of thousands of subfolders shares one icon.
    const int level = std::min(depth, kMaxIndentLevel);
    QIcon& cached = icons_[open ? 1 : 0][level];
    if (!cached.isNull()) return cached;
    const QIcon base = style()->standardIcon(open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirIcon);
    const int indent = level * kIndent;
    QIcon& icon = cached;
    for (const qreal scale : {1.0, 2.0}) {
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
    auto* item = new QListWidgetItem(folderIcon(depth, open), name, this);
    item->setData(Qt::UserRole, depth);
    item->setToolTip(plainToolTip(folder));
    folders_ << folder;
}

void DirListBox::open(int r) {
    const QString folder = folderAt(r);
    if (folder.isEmpty()) return;
    dispatch(this, [this, folder] { setPath(folder); });
}

void DirListBox::keyPressEvent(QKeyEvent* event) {
    dispatch(this, [&] {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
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

FileListBox::FileListBox(const FileSystem& fs, QWidget* parent) : ListBox(parent), fs_(fs) {
    const QString start = platform::cleanFolder(QDir::currentPath());
    dispatch(this, [this, start] { setPath(start); });
}

void FileListBox::setPath(const QString& folder) {
    const QString target = platform::cleanFolder(folder);
    static const QStringList suffixes = [] {
        QStringList s;
        for (const QString& p : kPattern.split(QLatin1Char(';'))) s << p.mid(1);  // ".mp3"
        return s;
    }();
    std::vector<platform::FolderEntry> entries = fs_.listFolder(target);
    QStringList names;
    names.reserve(static_cast<qsizetype>(entries.size()));
    for (const auto& e : entries) {
        if (e.isFolder) continue;
        for (const QString& suffix : suffixes) {
            if (e.name.endsWith(suffix, Qt::CaseInsensitive) && e.name.size() > 0) {
                names << e.name;
                break;
            }
        }
    }
    std::sort(names.begin(), names.end(), nameOrder);
    setUpdatesEnabled(false);
    clear();
    addItems(names);
    setUpdatesEnabled(true);
    path_ = target;
}

}  // namespace dorvella
