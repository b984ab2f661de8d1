/*
 * Shows the player's state in a tool bar and turns clicks, keys and slider moves into calls on it.
 * Refresh is the way back: it runs on the player's statusChanged and four times a second while a
 * track plays, and reads the state anew each time. The play button and GoOn start tracks through
 * the callback given at construction, while the step buttons ask the player directly. When a track
 * ends, GoOn picks the file's next track or, after the last, follows the go-on choice.
 */
#include "app/playerbar.h"

#include "app/player.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QToolButton>

namespace chiplore {

namespace {

constexpr int SeekStepMs = 5000;

// Takes anything below zero as 0 and drops the rest of a second: 65900 gives 1:05.
QString Clock(int ms)
{
    const int seconds = std::max(0, ms) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QIcon Themed(const char* name, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QLatin1String(name), QApplication::style()->standardIcon(fallback));
}

// A slider that goes straight to where it is clicked, as media players'
// do, instead of a page at a time.
class SeekSlider final : public QSlider {
public:
    using QSlider::QSlider;

protected:
    // A press on the handle or with another button is left to QSlider. Elsewhere the handle's
    // middle is put under the pointer: with a groove 200 wide and a handle 20 wide, span is 180,
    // and a press 100 from the groove's left gives 90, half the range.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            QStyleOptionSlider option;
            initStyleOption(&option);
            const QRect handle =
                style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
            if (!handle.contains(event->position().toPoint())) {
                const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option,
                                                             QStyle::SC_SliderGroove, this);
                const int span = std::max(1, groove.width() - handle.width());
                const int at = int(event->position().x()) - groove.x() - handle.width() / 2;
                setSliderPosition(QStyle::sliderValueFromPosition(minimum(), maximum(), at, span,
                                                                  option.upsideDown));
                triggerAction(SliderMove);
                setRepeatAction(SliderNoAction);
                event->accept();
                // Sent by hand, because this press does not put the slider down and no release
                // would follow. This signal is what seeks; the bar passes over the move action
                // above.
                emit sliderReleased();
                return;
            }
        }
        QSlider::mousePressEvent(event);
    }
};

}  // namespace

PlayerBar::PlayerBar(TrackPlayer& player, std::function<void(const QByteArray&, int)> play,
                     std::function<QByteArray(const QByteArray&)> nextFile, QWidget* parent)
    : QToolBar(tr("Player"), parent), m_player(player), m_play(std::move(play)),
      m_nextFile(std::move(nextFile))
{
    setObjectName(QStringLiteral("PlayerBar"));
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(16, 16));
    setToolButtonStyle(Qt::ToolButtonIconOnly);

    m_previous = addAction(Themed("media-skip-backward", QStyle::SP_MediaSkipBackward),
                           tr("Previous track"));
    m_previous->setToolTip(tr("Previous track (Page Up)"));
    m_playPause = addAction(PlayIcon(), tr("Play"));
    m_playPause->setObjectName(QStringLiteral("PlayerPlayPause"));
    m_stop = addAction(Themed("media-playback-stop", QStyle::SP_MediaStop), tr("Stop"));
    m_stop->setObjectName(QStringLiteral("PlayerStop"));
    m_next = addAction(Themed("media-skip-forward", QStyle::SP_MediaSkipForward), tr("Next track"));
    m_next->setToolTip(tr("Next track (Page Down)"));
    connect(m_previous, &QAction::triggered, this, [this] { m_player.Step(-1); });
    connect(m_next, &QAction::triggered, this, [this] { m_player.Step(1); });
    connect(m_stop, &QAction::triggered, this, [this] { m_player.Stop(); });
    // A playing track is paused or resumed. With nothing playing, the last track Refresh noted is
    // started again through the callback.
    connect(m_playPause, &QAction::triggered, this, [this] {
        if (m_player.IsPlaying())
            m_player.SetPaused(!m_player.IsPaused());
        else if (!m_lastPath.isEmpty())
            m_play(m_lastPath, m_lastTrack);
    });

    m_track = new QLabel(this);
    m_track->setObjectName(QStringLiteral("PlayerTrack"));
    m_track->setTextFormat(Qt::PlainText);
    m_track->setMinimumWidth(120);
    m_track->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(m_track);
    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("PlayerTime"));
    addWidget(m_time);

    m_seek = new SeekSlider(Qt::Horizontal, this);
    m_seek->setObjectName(QStringLiteral("PlayerSeek"));
    m_seek->setAccessibleName(tr("Position"));
    m_seek->setToolTip(tr("Position (Left and Right: 5 seconds)"));
    m_seek->setSingleStep(SeekStepMs);
    m_seek->setPageStep(SeekStepMs);
    m_seek->setMinimumWidth(160);
    m_seek->setFocusPolicy(Qt::StrongFocus);
    addWidget(m_seek);
    // A drag seeks where it is let go; a key or a click at once.
    connect(m_seek, &QSlider::sliderReleased, this, [this] { SeekTo(m_seek->sliderPosition()); });
    // Key steps seek from here. SliderMove, which drags and SeekSlider's own press send, is left
    // out, since those end in sliderReleased and would otherwise seek twice.
    connect(m_seek, &QSlider::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderMove || m_seek->isSliderDown())
            return;
        // The slider takes the action's position after this signal.
        QTimer::singleShot(0, this, [this] { SeekTo(m_seek->value()); });
    });

    m_voices = new QToolButton(this);
    m_voices->setObjectName(QStringLiteral("PlayerVoices"));
    m_voices->setText(tr("Voices"));
    m_voices->setToolTip(tr("Mute voices or play one alone"));
    m_voices->setPopupMode(QToolButton::InstantPopup);
    m_voicesMenu = new QMenu(m_voices);
    m_voicesMenu->setObjectName(QStringLiteral("VoicesMenu"));
    m_voices->setMenu(m_voicesMenu);
    // Built at each opening, since the voices differ from tune to tune and the mask may have
    // changed.
    connect(m_voicesMenu, &QMenu::aboutToShow, this, &PlayerBar::BuildVoicesMenu);
    addWidget(m_voices);

    auto* speaker = new QLabel(this);
    speaker->setPixmap(SpeakerIcon().pixmap(16, 16));
    addWidget(speaker);
    m_volume = new QSlider(Qt::Horizontal, this);
    m_volume->setObjectName(QStringLiteral("PlayerVolume"));
    m_volume->setAccessibleName(tr("Volume"));
    m_volume->setToolTip(tr("Volume"));
    m_volume->setRange(0, 100);
    m_volume->setSingleStep(5);
    m_volume->setPageStep(10);
    m_volume->setFixedWidth(90);
    // Set before the connection is made, so that showing the player's level does not send it back.
    m_volume->setValue(m_player.Volume());
    connect(m_volume, &QSlider::valueChanged, this,
            [this](int value) { m_player.SetVolume(value); });
    addWidget(m_volume);

    m_goesOn = new QToolButton(this);
    m_goesOn->setObjectName(QStringLiteral("PlayerGoesOnTo"));
    m_goesOn->setText(tr("Go on to"));
    m_goesOn->setToolTip(tr("What plays after a file's last track"));
    m_goesOn->setPopupMode(QToolButton::InstantPopup);
    auto* goesOnMenu = new QMenu(m_goesOn);
    auto* group = new QActionGroup(goesOnMenu);
    // SetGoesOnTo compares an action's index with the enumerator's number, so these entries must
    // stand in the order of the enumerators.
    const std::pair<GoesOnTo, const char*> choices[] = {
        {GoesOnTo::Stop, QT_TR_NOOP("Stop")},
        {GoesOnTo::File, QT_TR_NOOP("This file's first track")},
        {GoesOnTo::List, QT_TR_NOOP("The next file in the list")},
    };
    for (const auto& [value, text] : choices) {
        QAction* action = goesOnMenu->addAction(tr(text));
        action->setCheckable(true);
        action->setChecked(value == m_goesOnTo);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, value = value] { SetGoesOnTo(value); });
        m_goesOnActions.append(action);
    }
    m_goesOn->setMenu(goesOnMenu);
    addWidget(m_goesOn);

    connect(&m_player, &TrackPlayer::statusChanged, this, &PlayerBar::Refresh);
    // After the player has left its own call: the next track's sink is
    // made once the last one has gone.
    connect(&m_player, &TrackPlayer::trackFinished, this, &PlayerBar::GoOn, Qt::QueuedConnection);
    // The time moves on while a track plays.
    auto* clock = new QTimer(this);
    clock->setInterval(250);
    connect(clock, &QTimer::timeout, this, [this] {
        if (m_player.IsPlaying())
            Refresh();
    });
    clock->start();
    setVisible(false);
    Refresh();
}

QIcon PlayerBar::SpeakerIcon()
{
    return Themed("audio-volume-high", QStyle::SP_MediaVolume);
}

QIcon PlayerBar::PlayIcon()
{
    return Themed("media-playback-start", QStyle::SP_MediaPlay);
}

QIcon PlayerBar::PauseIcon()
{
    return Themed("media-playback-pause", QStyle::SP_MediaPause);
}

void PlayerBar::SetPinned(bool pinned)
{
    m_pinned = pinned;
    Refresh();
}

// Goes together with GoesOnToFromName: a stop or file name changed only here would be read back as
// List.
QString PlayerBar::GoesOnToName(GoesOnTo goesOn)
{
    switch (goesOn) {
    case GoesOnTo::Stop: return QStringLiteral("stop");
    case GoesOnTo::File: return QStringLiteral("file");
    case GoesOnTo::List: break;
    }
    return QStringLiteral("list");
}

// Any name but stop and file, the empty one included, gives List.
PlayerBar::GoesOnTo PlayerBar::GoesOnToFromName(const QString& name)
{
    if (name == QLatin1String("stop"))
        return GoesOnTo::Stop;
    if (name == QLatin1String("file"))
        return GoesOnTo::File;
    return GoesOnTo::List;
}

void PlayerBar::SetGoesOnTo(GoesOnTo goesOn)
{
    m_goesOnTo = goesOn;
    // setChecked does not send triggered, so this does not come back here through the menu's
    // connections.
    for (int i = 0; i < m_goesOnActions.size(); ++i)
        m_goesOnActions[i]->setChecked(i == int(goesOn));
}

void PlayerBar::SetVolume(int percent)
{
    m_volume->setValue(std::clamp(percent, 0, 100));
    // The slider signals only a changed value, so the level is also handed over directly, for when
    // the slider already stood there.
    m_player.SetVolume(m_volume->value());
}

int PlayerBar::Volume() const
{
    return m_volume->value();
}

// Empty until the track count is known. A count lower than the track is raised to it, so track 3
// with a count of 2 reads 3 of 3.
QString PlayerBar::TrackText() const
{
    if (!m_player.IsPlaying() || m_player.TrackCount() <= 0)
        return QString();
    const int track = m_player.Track();
    QString text = tr("%1 of %2: %3")
                       .arg(track)
                       .arg(std::max(track, m_player.TrackCount()))
                       .arg(m_player.TrackTitle());
    const QString author = m_player.TrackAuthor();
    if (!author.isEmpty())
        text += QStringLiteral(" \u2014 ") + author;
    return text;
}

QString PlayerBar::TimeText() const
{
    if (!m_player.IsPlaying())
        return QString();
    return Clock(m_player.PositionMs()) + QStringLiteral(" / ") + Clock(m_player.LengthMs());
}

void PlayerBar::Refresh()
{
    const bool playing = m_player.IsPlaying();
    // Noted only while playing, so that Play can start the same track again after a stop.
    if (playing) {
        m_lastPath = m_player.Path();
        m_lastTrack = m_player.Track();
        m_lastCount = m_player.TrackCount();
    }
    const bool shown = playing || m_pinned;
    // Without a parent the bar would open as a window of its own, so its visibility is then left
    // alone.
    if (isVisible() != shown && parentWidget())
        setVisible(shown);
    const bool paused = m_player.IsPaused();
    m_playPause->setIcon(playing && !paused ? PauseIcon() : PlayIcon());
    m_playPause->setText(playing && !paused ? tr("Pause") : tr("Play"));
    m_playPause->setToolTip(tr("%1 (Space)").arg(m_playPause->text()));
    m_playPause->setEnabled(playing || !m_lastPath.isEmpty());
    m_stop->setEnabled(playing);
    // Both are off at the ends, where Step would change nothing. Next is also off while the count
    // is still 0.
    m_previous->setEnabled(playing && m_player.Track() > 1);
    m_next->setEnabled(playing && m_player.Track() < m_player.TrackCount());
    m_voices->setEnabled(playing && !m_player.Voices().isEmpty());
    m_track->setText(playing ? TrackText() : QString());
    m_time->setText(TimeText());
    m_seek->setEnabled(playing);
    // Left alone while the handle is held, or each refresh would pull it back to the playing
    // position.
    if (!m_seek->isSliderDown()) {
        const QSignalBlocker quiet(m_seek);
        // The range comes before the value, which would otherwise be clamped to the range of the
        // track before.
        m_seek->setRange(0, playing ? std::max(0, m_player.LengthMs()) : 0);
        m_seek->setValue(playing ? m_player.PositionMs() : 0);
    }
    emit playingChanged();
}

// A seek from a key arrives by a timer, and the track may have ended by then.
void PlayerBar::SeekTo(int ms)
{
    if (m_player.IsPlaying())
        m_player.Seek(ms);
}

void PlayerBar::BuildVoicesMenu()
{
    m_voicesMenu->clear();
    const QStringList voices = m_player.Voices();
    const quint32 muted = m_player.MuteMask();
    // One bit for each voice, so 5 voices give 31. Shifting a 32-bit value by 32 is undefined, so
    // 32 voices or more take all bits directly.
    const quint32 all = voices.size() >= 32 ? ~0u : (1u << voices.size()) - 1;
    for (int i = 0; i < voices.size(); ++i) {
        QAction* action = m_voicesMenu->addAction(voices[i]);
        action->setCheckable(true);
        // Ticks and bits are opposites: a tick means the voice sounds, a set bit silences it. This
        // comes before toggled is connected, so building the menu changes no mask.
        action->setChecked(!(muted & (1u << i)));
        connect(action, &QAction::toggled, this, [this, i](bool sounds) {
            // Read when the tick changes and not when the menu was built, so only this voice's bit
            // differs. With a mask of 1, unticking index 2 gives 5 and ticking it gives 1 again.
            const quint32 mask = m_player.MuteMask();
            m_player.SetMuteMask(sounds ? mask & ~(1u << i) : mask | (1u << i));
        });
    }
    m_voicesMenu->addSeparator();
    QMenu* solo = m_voicesMenu->addMenu(tr("Play alone"));
    for (int i = 0; i < voices.size(); ++i) {
        QAction* action = solo->addAction(voices[i]);
        // Silences the other voices: with 5 of them, index 2 alone is 31 without 4, so 27.
        connect(action, &QAction::triggered, this,
                [this, i, all] { m_player.SetMuteMask(all & ~(1u << i)); });
    }
    QAction* every = m_voicesMenu->addAction(tr("All voices"));
    // Bits beyond this tune's voices, kept from another tune, do not enable the action, though
    // choosing it clears them as well.
    every->setEnabled(muted & all);
    connect(every, &QAction::triggered, this, [this] { m_player.SetMuteMask(0); });
}

// Runs once the player has stopped, and relies on its path, track and count outliving the stop.
// Track 3 of 12 leads to 4; the go-on choice counts only after the last track or when the count is
// not known.
void PlayerBar::GoOn()
{
    const QByteArray path = m_player.Path();
    const int track = m_player.Track();
    const int count = m_player.TrackCount();
    if (path.isEmpty())
        return;
    if (track >= 1 && track < count) {
        m_play(path, track + 1);
        return;
    }
    switch (m_goesOnTo) {
    case GoesOnTo::Stop: break;
    case GoesOnTo::File: m_play(path, 1); break;
    case GoesOnTo::List: {
        // An empty answer means there is no next file, and playing ends here.
        const QByteArray next = m_nextFile(path);
        if (!next.isEmpty())
            m_play(next, 1);
        break;
    }
    }
    Refresh();
}

}  // namespace chiplore
