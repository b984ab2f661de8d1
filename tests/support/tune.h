#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

namespace chiplore::test {

// The pitch of the first pulse channel at a timer period, on an NTSC
// console (1,789,773 Hz processor clock).
double PulsePitch(int period);

// A tiny NSF file whose init routine sets the first pulse channel to a
// steady square wave: song N (counted from 1) plays at periods[N - 1]. Its
// play routine does nothing, so the tone holds for as long as it plays.
QByteArray ToneNsf(const QList<int>& periods, const QByteArray& title = "Tone",
                   unsigned char chips = 0);

// The same tune as an NSFe file: INFO, DATA, the chunks given, NEND.
QByteArray ToneNsfe(const QList<int>& periods, const QList<QByteArray>& chunks);

// A tune whose pitch steps on every 256 frames (about 4.26 s): periods[0],
// periods[1], ... and round again, on the first pulse channel.
QByteArray SteppedToneNsf(const QList<int>& periods);
// Which of those periods sounds at a time into the tune.
int SteppedPeriodAt(const QList<int>& periods, double seconds);

// A tune that keeps the emulator busy: both pulse channels, the triangle
// and the noise channel sound, and the play routine gives them new pitches
// every frame.
QByteArray BusyNsf();

// Tunes made of frames of register writes, replayed by a small 6502
// driver: each play call writes one frame's registers, in order.
struct RegisterWrite {
    int address = 0;
    int value = 0;
};
using Frame = QList<RegisterWrite>;

struct DriverSong {
    QList<Frame> frames;
    // The frame the song goes back to after its last, for good; -1: after
    // its last frame the driver writes nothing more.
    int loopFrame = -1;
};

struct DriverTune {
    QList<DriverSong> songs;
    int speedUs = 16639;  // between play calls
    bool pal = false;     // a PAL tune (the PAL speed field holds speedUs)
    unsigned char chips = 0;
    // The driver in bank 0 at $8000, each song's frames in a bank of their
    // own (2, 3, ...) that init maps at $9000.
    bool banked = false;
    QByteArray title = "Driver";
};

// The tune as an NSF file; version 2 gives an NSF2 file, with the chunks
// given after its program data.
QByteArray DriverNsf(const DriverTune& tune, int version = 1, const QList<QByteArray>& chunks = {});
// The tune as an NSFe file: INFO, DATA (and BANK), the chunks given, NEND.
QByteArray DriverNsfe(const DriverTune& tune, const QList<QByteArray>& chunks = {});

// A frame of one note on a pulse channel (0 or 1) at a steady volume:
// four register writes. Different periods make frames that differ.
Frame PulseNote(int channel, int period, int volume = 15);
// count frames, each unlike the others and unlike those of other seeds.
QList<Frame> Phrase(int seed, int count);

// A song of an intro and a loop it goes back to for good, and one that
// ends after its frames.
DriverSong Looping(const QList<Frame>& intro, const QList<Frame>& loop);
DriverSong Ending(const QList<Frame>& frames);

// Two songs the length tests share: 45 calls of intro and a loop of 70
// (3.078 s with two loops at the default speed), and a jingle that falls
// silent after 90 calls (1.498 s).
DriverTune LoopAndJingle();

// A tune whose init hangs (a jump to itself), and one whose play does.
QByteArray HangingInitNsf();
QByteArray HangingPlayNsf();
// A tune whose play routine writes a 16-bit count of its calls to the
// pulse channels' periods: it sounds and repeats only after 65,536 calls.
QByteArray CountingNsf();

// An audio file as libsndfile decodes it: its format, its left channel and
// its tags.
struct Audio {
    bool ok = false;
    int format = 0;  // libsndfile's SF_FORMAT_* major and minor kinds
    int channels = 0;
    int rate = 0;
    qint64 frames = 0;
    std::vector<qint16> left;
    QString title, artist, album, track, date, comment;
};
Audio ReadAudio(const QString& path);

// The left channel of interleaved 16-bit stereo little-endian samples.
std::vector<qint16> LeftChannel(const QByteArray& pcm);

// The frequency of a steady tone, from the times its rising edges cross
// the mean level (interpolated between samples): the mean of the periods
// within 5 % of their median, so that a gap does not count; 0 when there
// is no tone.
double MeasurePitch(const std::vector<qint16>& samples, int rate, size_t from = 0,
                    size_t count = size_t(-1));
// The root-mean-square level around the mean.
double Level(const std::vector<qint16>& samples, size_t from = 0, size_t count = size_t(-1));

}  // namespace chiplore::test
