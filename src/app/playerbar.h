#pragma once

#include <QByteArray>
#include <QIcon>
#include <QString>
#include <QToolBar>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QSlider;
class QToolButton;

namespace chiplore {

class TrackPlayer;

// The player's bar below the list: Play/Pause, Stop, the track before and
// after, "3 of 12: Title — Author", the time played and the track's whole
// time, a seek slider (Left and Right move it 5 s while it has the keys),
// the voices to mute or play alone, the volume, and what plays after a
// file's last track. It shows while a track plays, or once asked to.
class PlayerBar final : public QToolBar {
    Q_OBJECT

public:
    // What "Go on to" may say after a file's last track.
    enum class GoesOnTo { Stop, File, List };

    // play(path, track) starts a track (counted from 1) as the window does;
    // nextFile(path) gives the file of the row after path's, or nothing.
    PlayerBar(TrackPlayer& player, std::function<void(const QByteArray&, int)> play,
              std::function<QByteArray(const QByteArray&)> nextFile, QWidget* parent = nullptr);

    // Shows the bar even while nothing plays ("Show player"), or no longer.
    void SetPinned(bool pinned);
    bool IsPinned() const { return m_pinned; }

    void SetGoesOnTo(GoesOnTo goesOn);
    GoesOnTo goesOnTo() const { return m_goesOnTo; }
    // "stop", "file", "list"; a name it does not know is "list".
    static QString GoesOnToName(GoesOnTo goesOn);
    static GoesOnTo GoesOnToFromName(const QString& name);

    void SetVolume(int percent);
    int Volume() const;

    // The speaker the playing row shows, and the pause and play pictures
    // the toolbar's Play takes.
    static QIcon SpeakerIcon();
    static QIcon PlayIcon();
    static QIcon PauseIcon();

    // The bar's text: "3 of 12: Title — Author", empty while nothing plays.
    QString TrackText() const;
    QString TimeText() const;

    // What plays after a track ended (the rule of Go on to), so that the
    // window and the tests use one rule.
    void GoOn();

signals:
    // The bar showed or hid; the window redraws the playing row's mark.
    void playingChanged();

private:
    void BuildVoicesMenu();
    void Refresh();
    void SeekTo(int ms);

    TrackPlayer& m_player;
    std::function<void(const QByteArray&, int)> m_play;
    std::function<QByteArray(const QByteArray&)> m_nextFile;
    bool m_pinned = false;
    GoesOnTo m_goesOnTo = GoesOnTo::List;
    QAction* m_playPause = nullptr;
    QAction* m_stop = nullptr;
    QAction* m_previous = nullptr;
    QAction* m_next = nullptr;
    QLabel* m_track = nullptr;
    QLabel* m_time = nullptr;
    QSlider* m_seek = nullptr;
    QSlider* m_volume = nullptr;
    QToolButton* m_voices = nullptr;
    QMenu* m_voicesMenu = nullptr;
    QToolButton* m_goesOn = nullptr;
    QList<QAction*> m_goesOnActions;
    QByteArray m_lastPath;
    int m_lastTrack = 0;
    int m_lastCount = 0;
};

}  // namespace chiplore
