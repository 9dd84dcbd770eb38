/*
 * Builds the main window from the design table, then the objects that do its work, each holding
 * references to the controls, the player and one another, and routes control events and player
 * signals to them. The storage reader and the player model come before the controls because the
 * list boxes and the player widget take them; the controls come before the browser, playlist,
 * monitor and end objects because those take the controls. Most handlers run inside inErrorFrame.
 * Tab and Backtab follow the table's keyboard order through focusChain rather than Qt's own chain.
 */
#include "mainwindow.h"

#include "layout.h"
#include "pictures.h"

#include "core/version.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QMessageBox>

#include <algorithm>

namespace dorvella::app {

namespace {

// Between the end line and the frame above it, and the labels below it.
constexpr int kEndLineGap = 4;

}  // namespace

MainWindow::MainWindow(const FileSystem& fs, const player::EngineOptions& engine, QWidget* parent)
    : QWidget(parent), fs_(fs), engineOptions_(engine) {
    setObjectName(QStringLiteral("Dorvella"));
    setWindowTitle(QString::fromUtf8(kTitle));
    setWindowIcon(applicationIcon());
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(px(kClientWidth), px(kClientHeight));

    // Made before buildControls: the drive, folder and file lists are built on *reader_.
    reader_ = std::make_unique<StorageReader>(fs_, engineOptions_.openLimitMs,
                                              StorageReader::Launch{}, engineOptions_.timers);
    // Made before buildControls: the player widget is built on *player_.
    player_ = std::make_unique<player::PlayerModel>(engineOptions_);
    buildControls();
    browser_ = std::make_unique<browser::Browser>(*reader_, *Drive1, *Dir1, *File1);
    playlist_ = std::make_unique<playlist::Playlist>(*File1, *Dir1, *List1, *List2);
    help_ = std::make_unique<help::HelpLauncher>(this);
    inhibitor_ = platform::makeSleepInhibitor();
    stayAwake_ = std::make_unique<playthrough::StayAwake>(*inhibitor_);
    endAction_ = std::make_unique<playthrough::EndAction>(*Option1, *Option2, *Timer1, *stayAwake_,
                                                          endFailure_, *this);
    monitor_ =
        std::make_unique<playthrough::Monitor>(*player_, *List1, *List2, *LblPS, *endAction_);
    powerChance_ = std::make_unique<platform::PowerChanceQuestion>();
    // The end chance puts its question through powerChance_, whose answer comes back through the
    // `answered` connection made in wireEvents.
    endChance_ = std::make_unique<playthrough::EndChance>(
        *Option1, *Option2, *EndLine,
        [this](platform::PowerAction action) { powerChance_->ask(action); });
    // The callback brings the window back up: out of minimised, to the front and active.
    mediaControls_ = std::make_unique<mpris::MediaControls>(
        *player_,
        [this] {
            showNormal();
            raise();
            activateWindow();
        },
        QString::fromUtf8(kAppId), this);
    wireEvents();
    Drive1->setFocus();  // the first control in the keyboard order
    Timer1->setInterval(kTimerInterval);
}

void MainWindow::buildControls() {
    const QCursor hand = handCursor();
    // Walks the table in creation order. A contained control finds its container by name among
    // those already made, so Frame1 must precede its option buttons.
    for (const ControlDesign& c : kControls) {
        const QString name = QString::fromUtf8(c.name);
        // An empty container string means the window itself.
        QWidget* container = *c.container ? controls_.value(QString::fromUtf8(c.container)) : this;
        QWidget* w = nullptr;
        switch (c.kind) {
            case Kind::ListBox:
                w = new ListBox(container);
                break;
            case Kind::Frame:
                w = new QGroupBox(startCaption(c), container);
                break;
            case Kind::OptionButton:
                w = new OptionButton(startCaption(c), container);
                break;
            // The timer is no widget: it is parented to the window, never entered in controls_,
            // and skips the geometry and visibility steps below.
            case Kind::Timer: {
                auto* timer = new Timer(this);
                timer->setObjectName(name);
                Timer1 = timer;
                continue;
            }
            case Kind::FolderList:
                w = new DirListBox(*reader_, container);
                break;
            case Kind::FileList:
                w = new FileListBox(*reader_, container);
                break;
            case Kind::DriveList:
                w = new DriveListBox(*reader_, container);
                break;
            case Kind::Player:
                w = new player::PlayerWidget(*player_, container);
                break;
            case Kind::Label:
                w = new Label(startCaption(c), container);
                break;
            case Kind::Image:
                // The picture is loaded at the design size: Image3's 480 twips give 32 × 32 px.
                w = new Image(picture(QString::fromUtf8(c.caption), pixelRect(c).size()),
                              container);
                break;
        }
        w->setObjectName(name);
        if (*c.toolTip) w->setToolTip(QString::fromUtf8(c.toolTip));
        // Captioned controls are named by their caption; the others by their role.
        if (*c.accessibleName) w->setAccessibleName(QString::fromUtf8(c.accessibleName));
        if (c.kind == Kind::Label || c.kind == Kind::Image) {
            w->move(px(c.left), px(c.top));  // labels and pictures take their own size
        } else {
            // Option1's 1095 × 210 twips give (1095 + 7) / 15 = 73 by (210 + 7) / 15 = 14 px
            // before the style's minimum height and, for option buttons, the text's width are
            // allowed for.
            QRect r = pixelRect(c);
            // A control the style cannot draw in so little height grows just enough.
            r.setHeight(std::max(r.height(), w->minimumSizeHint().height()));
            if (c.kind == Kind::OptionButton)
                r.setWidth(std::max(r.width(), w->sizeHint().width()));
            w->setGeometry(r);
        }
        if (c.pointer == Pointer::Hand) w->setCursor(hand);
        if (c.kind == Kind::Label || c.kind == Kind::Image || c.kind == Kind::Frame)
            w->setFocusPolicy(Qt::NoFocus);
        // Only List2 starts hidden.
        w->setVisible(c.visible);
        controls_.insert(name, w);
    }

    List2 = control<ListBox>(QStringLiteral("List2"));
    List1 = control<ListBox>(QStringLiteral("List1"));
    Option3 = control<OptionButton>(QStringLiteral("Option3"));
    Option2 = control<OptionButton>(QStringLiteral("Option2"));
    Option1 = control<OptionButton>(QStringLiteral("Option1"));
    Dir1 = control<DirListBox>(QStringLiteral("Dir1"));
    File1 = control<FileListBox>(QStringLiteral("File1"));
    Drive1 = control<DriveListBox>(QStringLiteral("Drive1"));
    Label5 = control<Label>(QStringLiteral("Label5"));
    Image3 = control<Image>(QStringLiteral("Image3"));
    Label1 = control<Label>(QStringLiteral("Label1"));
    LblPS = control<Label>(QStringLiteral("LblPS"));

    List2->setFocusPolicy(Qt::NoFocus);
    // "Do nothing" is the start choice of end action.
    Option3->setChecked(true);
    QPalette red = Option1->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    red.setColor(QPalette::ButtonText, QColor(255, 0, 0));
    // Shutdown is shown in red, in both the text roles a radio button may draw with.
    Option1->setPalette(red);
    Label1->setAlignment(Qt::AlignCenter);
    LblPS->setAlignment(Qt::AlignCenter);
    // The status is written on every tick: keep it readable in front of the
    // playlist, while a press on the rows beneath it still selects them.
    LblPS->setAutoFillBackground(true);
    LblPS->raise();
    LblPS->letMouseThroughTo(List1->viewport());

    // The end line sits below Frame1 with no height: Frame1's top px(8730) = 582 and height
    // px(735) = 49 give a last row of 630, so the line starts at 630 + 1 + 4 = 635.
    EndLine = new NoticeLine(this);
    EndLine->setObjectName(QStringLiteral("EndLine"));
    const QRect frame = pixelRect(design("Frame1"));
    EndLine->setGeometry(frame.left(), frame.bottom() + 1 + kEndLineGap, frame.width(), 0);
    EndLine->onChanged = [this] { makeRoomForEndLine(); };
}

// Sizes the end line to its text when it is visible and moves the contact labels down from their
// design places, so repeated calls do not add up. A 16 px line gives room 16 + 8 = 24: Label2 goes
// from 634 to 658 px and the window from 654 to 678 px. A hidden line gives room 0 and restores
// the design layout.
void MainWindow::makeRoomForEndLine() {
    const int height = EndLine->isVisibleTo(this) ? EndLine->heightForWidth(EndLine->width()) : 0;
    EndLine->resize(EndLine->width(), height);
    const int room = height > 0 ? height + 2 * kEndLineGap : 0;
    for (const char* name : {"Label2", "Label3"}) {
        const ControlDesign& c = design(name);
        control(QString::fromUtf8(name))->move(px(c.left), px(c.top) + room);
    }
    setFixedSize(px(kClientWidth), px(kClientHeight) + room);
}

void MainWindow::wireEvents() {
    Drive1->onChange = [this] { browser_->Drive1_Change(); };
    Dir1->onChange = [this] { browser_->Dir1_Change(); };
    File1->onClick = [this] { playlist_->File1_Click(); };
    Label1->onDblClick = [this] { playlist_->Label1_DblClick(); };
    List1->onMouseDown = [this] { playlist_->List1_MouseDown(); };
    List1->onClick = [this] {
        monitor_->List1_Click();
        endChance_->playlistStarts();
    };
    // `toggled` also fires on the button being cleared; acting only when `chosen` gives one call
    // per change of choice.
    for (OptionButton* option : {Option1, Option2, Option3})
        connect(option, &QRadioButton::toggled, &wiring_, [this](bool chosen) {
            if (chosen) inErrorFrame(this, [this] { endChance_->optionChosen(); });
        });
    connect(powerChance_.get(), &platform::PowerChanceQuestion::answered, &wiring_,
            [this](platform::PowerAction action, platform::PowerChance chance) {
                // Capturing by reference is enough: `action` and `chance` are used before this
                // handler returns.
                inErrorFrame(this, [&] { endChance_->answered(action, chance); });
            });
    Timer1->onTimer = [this] { Timer1_Timer(); };
    Image3->onClick = [this] { help_->Image3_Click(); };
    Label5->onClick = [this] { help_->Label5_Click(); };
    // Two handlers take `changed`: stay-awake inside an error frame and the media controls outside
    // one.
    connect(player_.get(), &player::PlayerModel::changed, &wiring_,
            [this](const player::PlayerState& now) {
                inErrorFrame(
                    this, [&] { stayAwake_->playerChanged(now.playingOrOpening(), now.hasVideo); });
            });
    connect(player_.get(), &player::PlayerModel::changed, &wiring_,
            [this] { mediaControls_->playerChanged(); });
    connect(player_.get(), &player::PlayerModel::seeked, &wiring_,
            [this](double seconds) { mediaControls_->playerSeeked(seconds); });
    // The monitor learns that the entry it started failed or ended.
    connect(player_.get(), &player::PlayerModel::itemFinished, &wiring_,
            [this] { inErrorFrame(this, [this] { monitor_->itemFinished(); }); });
}

void MainWindow::Timer1_Timer() {
    monitor_->Timer1_Timer();
}

// The reader forgets its pending listings, then the timer and the player are stopped, each through
// step, before the event loop is told to exit with status 0.
void MainWindow::Form_QueryUnload() {
    // Any close request ends the program at once; nothing is kept, and no
    // listing still on its way is shown.
    reader_->forget();
    step([&] { Timer1->setInterval(0); });
    step([&] { player_->setUrl(QString()); });
    QCoreApplication::exit(0);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    inErrorFrame(this, [this] { Form_QueryUnload(); });
    // The close is always accepted; Form_QueryUnload has already asked the program to end.
    event->accept();
}

void MainWindow::reportUntrapped(const RuntimeError& error) {
    // Shows the error's number and description in a modal box and waits until it is closed.
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kTitle),
                    tr("Run-time error '%1':\n\n%2").arg(error.number()).arg(error.description()),
                    QMessageBox::Ok, this);
    box.exec();
}

QList<QWidget*> MainWindow::focusChain() const {
    // Keyboard order from the table; in the option group only the selected
    // button takes part, and the player offers each of its own controls.
    QList<const ControlDesign*> ordered;
    for (const ControlDesign& c : kControls)
        if (c.tabIndex >= 0) ordered << &c;
    std::sort(ordered.begin(), ordered.end(), [](const ControlDesign* a, const ControlDesign* b) {
        return a->tabIndex < b->tabIndex;
    });
    QList<QWidget*> chain;
    for (const ControlDesign* c : ordered) {
        QWidget* w = control(QString::fromUtf8(c->name));
        // The hidden List2 drops out here, as does any disabled control.
        if (!w || !w->isVisibleTo(this) || !w->isEnabled()) continue;
        if (c->kind == Kind::OptionButton && !static_cast<OptionButton*>(w)->value()) continue;
        if (c->kind == Kind::Player) {
            for (QWidget* inner : w->findChildren<QWidget*>())
                if ((inner->focusPolicy() & Qt::TabFocus) && inner->isVisibleTo(w) &&
                    inner->isEnabled())
                    chain << inner;
            continue;
        }
        if (w->focusPolicy() & Qt::TabFocus) chain << w;
    }
    return chain;
}

bool MainWindow::focusNextPrevChild(bool next) {
    bool moved = false;
    inErrorFrame(this, [&] {
        const QList<QWidget*> chain = focusChain();
        if (chain.isEmpty()) return;
        const qsizetype here = chain.indexOf(QApplication::focusWidget());
        const qsizetype n = chain.size();
        // With no focused control in the chain focus goes to its first entry; otherwise it moves
        // by one, backwards as + (n - 1) mod n so it wraps without going negative: with n = 5,
        // Backtab from 0 gives 4.
        const qsizetype to = here < 0 ? 0 : (here + (next ? 1 : n - 1)) % n;
        chain.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        moved = true;
    });
    // False when the chain is empty or the frame caught an error, so focus stays where it is.
    return moved;
}

}  // namespace dorvella::app
