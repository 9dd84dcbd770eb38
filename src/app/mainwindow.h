// The one window: builds every control from the layout table, owns the
// handlers' state, and routes each control event to its handler.
#pragma once

#include "browser/browser.h"
#include "controls/browserlists.h"
#include "controls/labels_options_timer.h"
#include "end_failure.h"
#include "help/help_launcher.h"
#include "mpris/mpris.h"
#include "player/player_model.h"
#include "player/player_widget.h"
#include "playlist/playlist.h"
#include "playthrough/awake.h"
#include "playthrough/end_action.h"
#include "playthrough/end_chance.h"
#include "playthrough/monitor.h"

#include <QHash>
#include <QWidget>

#include <memory>

namespace dorvella::app {

class MainWindow : public QWidget, public UntrappedErrorSink {
    Q_OBJECT
public:
    // `engine` chooses the player's audio output: tests play without a sound card.
    explicit MainWindow(const FileSystem& fs = FileSystem::real(),
                        const player::EngineOptions& engine = {}, QWidget* parent = nullptr);

    // Every control by its name, for the handlers' tests.
    QWidget* control(const QString& name) const { return controls_.value(name); }
    template <typename T>
    T* control(const QString& name) const {
        return qobject_cast<T*>(control(name));
    }

    Timer& timer1() { return *Timer1; }
    // Where the browser's lists read storage, off the user-interface thread.
    StorageReader& reader() { return *reader_; }
    playlist::Playlist& playlist() { return *playlist_; }
    browser::Browser& browser() { return *browser_; }
    player::PlayerModel& player() { return *player_; }
    playthrough::Monitor& monitor() { return *monitor_; }
    playthrough::EndAction& endAction() { return *endAction_; }
    // Beside the end options: why the action chosen will not happen by
    // itself; hidden while there is nothing to say.
    NoticeLine& endLine() { return *EndLine; }
    help::HelpLauncher& help() { return *help_; }

    // Handlers of the window's own events.
    void Form_QueryUnload();
    void Timer1_Timer();

protected:
    // Shows an error that no handler trapped, and goes on.
    void reportUntrapped(const RuntimeError& error) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void buildControls();
    void wireEvents();
    QList<QWidget*> focusChain() const;
    // The end line takes room below the end options while it shows: what is
    // below moves down, and the window grows.
    void makeRoomForEndLine();

    const FileSystem& fs_;
    player::EngineOptions engineOptions_;
    // Shared by the three lists and the browser's handlers; reads not
    // answered within the engine's open limit fail as an unreachable drive.
    std::unique_ptr<StorageReader> reader_;
    QHash<QString, QWidget*> controls_;

    ListBox* List2 = nullptr;
    ListBox* List1 = nullptr;
    OptionButton* Option3 = nullptr;
    OptionButton* Option2 = nullptr;
    OptionButton* Option1 = nullptr;
    Timer* Timer1 = nullptr;
    DirListBox* Dir1 = nullptr;
    FileListBox* File1 = nullptr;
    DriveListBox* Drive1 = nullptr;
    Label* Label5 = nullptr;
    Image* Image3 = nullptr;
    Label* Label1 = nullptr;
    Label* LblPS = nullptr;
    NoticeLine* EndLine = nullptr;

    std::unique_ptr<browser::Browser> browser_;
    std::unique_ptr<playlist::Playlist> playlist_;
    // The player itself; `wmp` shows it. Outlives the policies that
    // drive it.
    std::unique_ptr<player::PlayerModel> player_;
    std::unique_ptr<playthrough::Monitor> monitor_;
    std::unique_ptr<help::HelpLauncher> help_;
    // Keeps the computer awake while an item plays; the policy goes before
    // the inhibitor it uses.
    std::unique_ptr<platform::SleepInhibitor> inhibitor_;
    std::unique_ptr<playthrough::StayAwake> stayAwake_;
    // The end action goes before the policy and the notice it uses.
    EndFailureBox endFailure_{*this};
    std::unique_ptr<playthrough::EndAction> endAction_;
    // Whether the system will carry the end action out, asked before the night.
    std::unique_ptr<platform::PowerChanceQuestion> powerChance_;
    std::unique_ptr<playthrough::EndChance> endChance_;
    // The desktop's media controls (MPRIS), following the player.
    std::unique_ptr<mpris::MediaControls> mediaControls_;
    // The context of every connection from a control to the objects above.
    // Declared last, it goes first, taking those connections with it: the
    // controls, children of the window, go only after every member, and a
    // signal on their way out must not reach a policy already gone.
    QObject wiring_;
};

}  // namespace dorvella::app
