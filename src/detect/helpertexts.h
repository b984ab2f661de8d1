#pragma once

// The reasons the player helper (chiplore-play) and the length finder give,
// as forms with %1, %2, ... for their values. The helper, plain C++, fills
// them in and sends them in English; the program finds the form again in
// what it was told and says it in the user's language
// (play/playhelper.h, HelperReasonText). One list for both sides, so that
// the two never drift apart.

#include <cstddef>
#include <initializer_list>
#include <string>

#if __has_include(<QtCore/qglobal.h>)
#include <QtCore/qglobal.h>
#else
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace chiplore::detect::helper {

// The player's.
inline const char* const FileNotRead =
    QT_TRANSLATE_NOOP("chiplore::PlayHelper", "the file could not be read: %1");
inline const char* const FileTooLarge =
    QT_TRANSLATE_NOOP("chiplore::PlayHelper", "the file is too large to be a tune");
inline const char* const NotRestricted =
    QT_TRANSLATE_NOOP("chiplore::PlayHelper", "the player could not restrict itself: %1");
inline const char* const NotListenable =
    QT_TRANSLATE_NOOP("chiplore::PlayHelper", "it is not a tune the program can listen to: %1");
inline const char* const NoTrack =
    QT_TRANSLATE_NOOP("chiplore::PlayHelper", "it has no track %1 (it has %2)");
inline const char* const TooShort =
    QT_TRANSLATE_NOOP("chiplore::PlayHelper", "it is not a tune (too short)");
inline const char* const NotNsf =
    QT_TRANSLATE_NOOP("chiplore::PlayHelper", "it is not an NSF or NSFe file");
inline const char* const OutOfMemory = QT_TRANSLATE_NOOP("chiplore::PlayHelper", "out of memory");
inline const char* const NotPlayable =
    QT_TRANSLATE_NOOP("chiplore::PlayHelper", "it is not a playable tune: %1");
inline const char* const NoTracks = QT_TRANSLATE_NOOP("chiplore::PlayHelper", "it holds no tracks");
inline const char* const NotStarted =
    QT_TRANSLATE_NOOP("chiplore::PlayHelper", "the track could not be started: %1");
inline const char* const EmulatorStopped =
    QT_TRANSLATE_NOOP("chiplore::PlayHelper", "the emulator stopped: %1");

// The tune's reading (NsfMachine).
inline const char* const ChunkPastEnd =
    QT_TRANSLATE_NOOP("chiplore::PlayHelper", "a chunk runs past the end of the file");
inline const char* const InfoTooShort =
    QT_TRANSLATE_NOOP("chiplore::PlayHelper", "its INFO chunk is too short");
inline const char* const NoData = QT_TRANSLATE_NOOP("chiplore::PlayHelper", "it has no DATA chunk");
inline const char* const NoInfo = QT_TRANSLATE_NOOP("chiplore::PlayHelper", "it has no INFO chunk");
inline const char* const NoSongs = QT_TRANSLATE_NOOP("chiplore::PlayHelper", "it holds no songs");
inline const char* const LoadsLow =
    QT_TRANSLATE_NOOP("chiplore::PlayHelper", "its code would load below $6000");
inline const char* const NoProgram =
    QT_TRANSLATE_NOOP("chiplore::PlayHelper", "it holds no program data");

// The length finder's.
inline const char* const NoSong = QT_TRANSLATE_NOOP("chiplore::PlayHelper", "there is no song %1");
inline const char* const InitTooLong =
    QT_TRANSLATE_NOOP("chiplore::PlayHelper", "the init routine did not return within %1 cycles");
inline const char* const InitBadInstruction =
    QT_TRANSLATE_NOOP("chiplore::PlayHelper",
                      "the init routine ran an instruction the processor cannot run (%1 at %2)");
inline const char* const PlayTooLong =
    QT_TRANSLATE_NOOP("chiplore::PlayHelper", "play call %1 did not return within %2 cycles");
inline const char* const PlayBadInstruction = QT_TRANSLATE_NOOP(
    "chiplore::PlayHelper", "play call %1 ran an instruction the processor cannot run (%2 at %3)");
inline const char* const OverBudget = QT_TRANSLATE_NOOP(
    "chiplore::PlayHelper", "its play calls use more processor time than the console has");
inline const char* const NoSound = QT_TRANSLATE_NOOP("chiplore::PlayHelper", "it makes no sound");
// A search that reached its horizon: the program tells this one apart.
inline const char* const NoEndWithin =
    QT_TRANSLATE_NOOP("chiplore::PlayHelper", "it neither repeats nor falls silent within %1");

inline const char* const Forms[] = {
    FileNotRead,   FileTooLarge,
    NotRestricted, NotListenable,
    NoTrack,       TooShort,
    NotNsf,        OutOfMemory,
    NotPlayable,   NoTracks,
    NotStarted,    EmulatorStopped,
    ChunkPastEnd,  InfoTooShort,
    NoData,        NoInfo,
    NoSongs,       LoadsLow,
    NoProgram,     NoSong,
    InitTooLong,   InitBadInstruction,
    PlayTooLong,   PlayBadInstruction,
    OverBudget,    NoSound,
    NoEndWithin,
};

// The form with %1, %2, ... replaced by the values in turn (at most nine).
inline std::string Fill(const char* form, std::initializer_list<std::string> values)
{
    std::string text;
    for (const char* at = form; *at; ++at) {
        if (at[0] == '%' && at[1] >= '1' && at[1] <= '9'
            && std::size_t(at[1] - '1') < values.size()) {
            text += *(values.begin() + (at[1] - '1'));
            ++at;
        } else {
            text += *at;
        }
    }
    return text;
}

}  // namespace chiplore::detect::helper
