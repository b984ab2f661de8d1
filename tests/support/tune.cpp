#include "support/tune.h"

#include <QFile>

#include <sndfile.h>

#include "support/chunkwriter.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace chiplore::test {

double PulsePitch(int period)
{
    return 1789773.0 / (16.0 * (period + 1));
}

namespace {

// An NSF file loaded at $8000 with code from there: init at $8000, play at
// $8080, a period table at $8100.
QByteArray NsfFile(const QByteArray& init, const QByteArray& play, const QList<int>& table,
                   const QByteArray& title, unsigned char chips)
{
    QByteArray code(0x200, '\0');
    code.replace(0, init.size(), init);
    code.replace(0x80, play.size(), play);
    for (int i = 0; i < table.size(); ++i)
        code[0x100 + i] = char(table[i]);

    QByteArray header(128, '\0');
    header.replace(0, 5, QByteArray("NESM\x1a", 5));
    header[5] = 1;
    header[6] = char(std::max<qsizetype>(table.size(), 1));
    header[7] = 1;
    const auto put16 = [&header](int at, int value) {
        header[at] = char(value & 0xFF);
        header[at + 1] = char(value >> 8);
    };
    put16(8, 0x8000);   // load
    put16(10, 0x8000);  // init
    put16(12, 0x8080);  // play
    header.replace(0x0E, std::min<qsizetype>(title.size(), 31), title.left(31));
    put16(0x6E, 16639);  // NTSC play speed, 1/60 s
    header[0x7B] = char(chips);
    return header + code;
}

QByteArray Bytes(std::initializer_list<int> bytes)
{
    QByteArray out;
    for (int b : bytes)
        out.append(char(b));
    return out;
}

}  // namespace

QByteArray BusyNsf()
{
    const QByteArray init = Bytes({
        0xA9, 0x0F, 0x8D, 0x15, 0x40,  // the pulse, triangle and noise channels on
        0xA9, 0xBF, 0x8D, 0x00, 0x40, 0xA9, 0x08, 0x8D, 0x01, 0x40,  // pulse 1
        0xA9, 0xFD, 0x8D, 0x02, 0x40, 0xA9, 0x00, 0x8D, 0x03, 0x40,  //
        0xA9, 0x7F, 0x8D, 0x04, 0x40, 0xA9, 0x08, 0x8D, 0x05, 0x40,  // pulse 2
        0xA9, 0x80, 0x8D, 0x06, 0x40, 0xA9, 0x00, 0x8D, 0x07, 0x40,  //
        0xA9, 0xFF, 0x8D, 0x08, 0x40, 0xA9, 0x40, 0x8D, 0x0A, 0x40,  // triangle
        0xA9, 0x08, 0x8D, 0x0B, 0x40,                                //
        0xA9, 0x3F, 0x8D, 0x0C, 0x40, 0xA9, 0x03, 0x8D, 0x0E, 0x40,  // noise
        0xA9, 0x08, 0x8D, 0x0F, 0x40,                                //
        0x60,                                                        // RTS
    });
    const QByteArray play = Bytes({
        0xE6, 0x00, 0xA5, 0x00,  // INC $00, LDA $00: a count of frames
        0x8D, 0x02, 0x40,        // STA $4002: pulse 1's period
        0x49, 0xFF,              // EOR #$FF
        0x8D, 0x06, 0x40,        // STA $4006: pulse 2's
        0x8D, 0x0A, 0x40,        // STA $400A: the triangle's
        0x29, 0x0F,              // AND #$0F
        0x8D, 0x0E, 0x40,        // STA $400E: the noise's
        0x60,                    // RTS
    });
    return NsfFile(init, play, {}, "Busy", 0);
}

QByteArray SteppedToneNsf(const QList<int>& periods)
{
    const QByteArray init = Bytes({
        0xA9, 0x00, 0x85, 0x00, 0x85, 0x01,  // LDA #0, STA $00, STA $01: the frame count
        0xA9, 0x01, 0x8D, 0x15, 0x40,        // the first pulse channel on
        0xA9, 0xBF, 0x8D, 0x00, 0x40,        // half duty, steady volume 15
        0xA9, 0x08, 0x8D, 0x01, 0x40,        // no sweep
        0xAD, 0x00, 0x81, 0x8D, 0x02, 0x40,  // LDA $8100, STA $4002: the first period
        0xA9, 0x00, 0x8D, 0x03, 0x40,        // its high bits, start
        0x60,                                // RTS
    });
    const int mask = int(periods.size()) - 1;  // a power of two
    const QByteArray play = Bytes({
        0xE6, 0x00, 0xD0, 0x02, 0xE6, 0x01,  // INC $00, BNE +2, INC $01
        0xA5, 0x01, 0x29, mask,              // LDA $01, AND #mask
        0xAA,                                // TAX
        0xBD, 0x00, 0x81, 0x8D, 0x02, 0x40,  // LDA $8100,X, STA $4002
        0x60,                                // RTS
    });
    return NsfFile(init, play, periods, "Steps", 0);
}

int SteppedPeriodAt(const QList<int>& periods, double seconds)
{
    const qint64 frames = qint64(seconds * 1e6 / 16639.0);
    return periods[int((frames / 256) % periods.size())];
}

QByteArray ToneNsfe(const QList<int>& periods, const QList<QByteArray>& chunks)
{
    // The NSF file's music data, after its header, at the same addresses.
    const QByteArray program = ToneNsf(periods).mid(128);
    QByteArray info;
    info.append("\x00\x80\x00\x80\x80\x80", 6);  // load, init, play
    info.append(char(0));                        // NTSC
    info.append(char(0));                        // no extra chips
    info.append(char(periods.size()));
    info.append(char(0));  // the first song
    QList<QByteArray> all{ChunkBytes("INFO", info), ChunkBytes("DATA", program)};
    all += chunks;
    all.append(ChunkBytes("NEND", QByteArray()));
    return MakeNsfe(all);
}

QByteArray ToneNsf(const QList<int>& periods, const QByteArray& title, unsigned char chips)
{
    // Loaded at $8000. init ($8000) is called with the song (from 0) in A.
    const unsigned char init[] = {
        0xAA,                                // TAX
        0xA9, 0x01, 0x8D, 0x15, 0x40,        // LDA #$01, STA $4015: the first pulse channel on
        0xA9, 0xBF, 0x8D, 0x00, 0x40,        // LDA #$BF, STA $4000: half duty, steady volume 15
        0xA9, 0x08, 0x8D, 0x01, 0x40,        // LDA #$08, STA $4001: no sweep
        0xBD, 0x00, 0x81, 0x8D, 0x02, 0x40,  // LDA $8100,X, STA $4002: the period's low byte
        0xA9, 0x00, 0x8D, 0x03, 0x40,        // LDA #$00, STA $4003: its high bits, start
        0x60,                                // RTS
    };
    return NsfFile(QByteArray(reinterpret_cast<const char*>(init), sizeof init), Bytes({0x60}),
                   periods, title, chips);
}

namespace {

// A small 6502 assembler: bytes, labels, and the branches and jumps to them.
class Assembler {
public:
    explicit Assembler(int origin) : m_origin(origin) {}
    Assembler& Op(std::initializer_list<int> bytes)
    {
        for (int b : bytes)
            m_code.append(char(b));
        return *this;
    }
    Assembler& Label(const QByteArray& name)
    {
        m_labels[name] = m_origin + int(m_code.size());
        return *this;
    }
    // A relative branch (BEQ, BNE, BCC...) to a label.
    Assembler& Branch(int opcode, const QByteArray& name)
    {
        Op({opcode, 0});
        m_fixups.append({int(m_code.size()) - 1, name, true});
        return *this;
    }
    // An instruction with an absolute address (JMP, JSR...) of a label.
    Assembler& Absolute(int opcode, const QByteArray& name)
    {
        Op({opcode, 0, 0});
        m_fixups.append({int(m_code.size()) - 2, name, false});
        return *this;
    }
    QByteArray Code() const
    {
        QByteArray code = m_code;
        for (const Fixup& fixup : m_fixups) {
            const int target = m_labels.value(fixup.label, -1);
            Q_ASSERT(target >= 0);
            if (fixup.relative) {
                const int offset = target - (m_origin + fixup.at + 1);
                Q_ASSERT(offset >= -128 && offset <= 127);
                code[fixup.at] = char(offset);
            } else {
                code[fixup.at] = char(target & 0xFF);
                code[fixup.at + 1] = char(target >> 8);
            }
        }
        return code;
    }

private:
    struct Fixup {
        int at;
        QByteArray label;
        bool relative;
    };
    int m_origin;
    QByteArray m_code;
    QHash<QByteArray, int> m_labels;
    QList<Fixup> m_fixups;
};

// The frames of a song as the driver reads them: high byte, low byte and
// value of each write; a 0 ends a frame; $FF and an address goes on at that
// address; $FE stops.
QByteArray SongStream(const DriverSong& song, int base)
{
    QByteArray stream;
    int loopAt = -1;
    for (int i = 0; i < song.frames.size(); ++i) {
        if (i == song.loopFrame)
            loopAt = base + int(stream.size());
        for (const RegisterWrite& write : song.frames[i]) {
            stream.append(char(write.address >> 8));
            stream.append(char(write.address & 0xFF));
            stream.append(char(write.value));
        }
        stream.append('\0');
    }
    if (loopAt >= 0) {
        stream.append(char(0xFF));
        stream.append(char(loopAt & 0xFF));
        stream.append(char(loopAt >> 8));
    } else {
        stream.append(char(0xFE));
    }
    return stream;
}

// The driver, at $8000: init takes the song's stream address from the
// table at $8100 (and maps its bank at $9000 in a banked tune); play writes
// one frame. Its stream pointer lives at $00, the write's address at $02.
QByteArray DriverCode(bool banked)
{
    Assembler a(0x8000);
    // init
    a.Op({0xAA});  // TAX
    if (banked) {
        a.Op({0x18, 0x69, 0x02});  // CLC, ADC #2: the song's bank
        a.Op({0x8D, 0xF9, 0x5F});  // STA $5FF9: at $9000
    }
    a.Op({0x8A, 0x0A, 0xAA});              // TXA, ASL A, TAX
    a.Op({0xBD, 0x00, 0x81, 0x85, 0x00});  // LDA $8100,X; STA $00
    a.Op({0xBD, 0x01, 0x81, 0x85, 0x01});  // LDA $8101,X; STA $01
    a.Op({0x60});                          // RTS
    // play, at $8040
    Assembler p(0x8040);
    p.Label("next").Op({0xA0, 0x00, 0xB1, 0x00});      // LDY #0; LDA ($00),Y
    p.Branch(0xF0, "frame");                           // BEQ frame
    p.Op({0xC9, 0xFF}).Branch(0xF0, "jump");           // CMP #$FF; BEQ jump
    p.Op({0xC9, 0xFE}).Branch(0xF0, "stop");           // CMP #$FE; BEQ stop
    p.Op({0x85, 0x03, 0xC8, 0xB1, 0x00, 0x85, 0x02});  // STA $03; INY; LDA ($00),Y; STA $02
    p.Op({0xC8, 0xB1, 0x00, 0xA0, 0x00, 0x91, 0x02});  // INY; LDA ($00),Y; LDY #0; STA ($02),Y
    p.Op({0x18, 0xA5, 0x00, 0x69, 0x03, 0x85, 0x00});  // CLC; LDA $00; ADC #3; STA $00
    p.Branch(0x90, "next").Op({0xE6, 0x01});           // BCC next; INC $01
    p.Absolute(0x4C, "next");                          // JMP next
    p.Label("frame").Op({0xE6, 0x00});                 // INC $00
    p.Branch(0xD0, "done").Op({0xE6, 0x01});           // BNE done; INC $01
    p.Label("done").Label("stop").Op({0x60});          // RTS
    p.Label("jump").Op({0xC8, 0xB1, 0x00, 0xAA});      // INY; LDA ($00),Y; TAX
    p.Op({0xC8, 0xB1, 0x00, 0x85, 0x01, 0x86, 0x00});  // INY; LDA ($00),Y; STA $01; STX $00
    p.Absolute(0x4C, "next");                          // JMP next
    QByteArray code(0x100, '\0');
    const QByteArray init = a.Code(), play = p.Code();
    code.replace(0, init.size(), init);
    code.replace(0x40, play.size(), play);
    return code;
}

// The program data: the driver, its table of songs, and the songs' frames
// (after the table, or each in its own 4 KiB bank).
QByteArray DriverProgram(const DriverTune& tune)
{
    QByteArray program = DriverCode(tune.banked);
    QByteArray table;
    QByteArray streams;
    for (int i = 0; i < tune.songs.size(); ++i) {
        int base = 0;
        if (tune.banked) {
            base = 0x9000;
        } else {
            base = 0x8200 + int(streams.size());
        }
        const QByteArray stream = SongStream(tune.songs[i], base);
        table.append(char(base & 0xFF));
        table.append(char(base >> 8));
        if (tune.banked) {
            QByteArray bank = stream;
            bank.resize(0x1000, '\0');
            streams += bank;
        } else {
            streams += stream;
        }
    }
    table.resize(0x100, '\0');
    program += table;
    if (tune.banked) {
        program.resize(0x2000, '\0');  // banks 0 and 1; the songs from bank 2
    }
    program += streams;
    return program;
}

}  // namespace

QByteArray DriverNsf(const DriverTune& tune, int version, const QList<QByteArray>& chunks)
{
    const QByteArray program = DriverProgram(tune);
    QByteArray header(128, '\0');
    header.replace(0, 5, QByteArray("NESM\x1a", 5));
    header[5] = char(version);
    header[6] = char(tune.songs.size());
    header[7] = 1;
    const auto put16 = [&header](int at, int value) {
        header[at] = char(value & 0xFF);
        header[at + 1] = char((value >> 8) & 0xFF);
    };
    put16(8, 0x8000);
    put16(10, 0x8000);
    put16(12, 0x8040);
    header.replace(0x0E, std::min<qsizetype>(tune.title.size(), 31), tune.title.left(31));
    put16(0x6E, tune.pal ? 16639 : tune.speedUs);
    put16(0x78, tune.pal ? tune.speedUs : 19997);
    if (tune.banked) {
        header[0x70] = 0;  // the driver at $8000
        header[0x71] = 1;  // an empty bank at $9000 until init maps the song's
    }
    header[0x7A] = char(tune.pal ? 1 : 0);
    header[0x7B] = char(tune.chips);
    QByteArray tail;
    for (const QByteArray& chunk : chunks)
        tail += chunk;
    if (version >= 2 && !chunks.isEmpty()) {
        header[0x7D] = char(program.size() & 0xFF);
        header[0x7E] = char((program.size() >> 8) & 0xFF);
        header[0x7F] = char((program.size() >> 16) & 0xFF);
    }
    return header + program + tail;
}

QByteArray DriverNsfe(const DriverTune& tune, const QList<QByteArray>& chunks)
{
    QByteArray info;
    info.append("\x00\x80\x00\x80\x40\x80", 6);  // load, init, play
    info.append(char(tune.pal ? 1 : 0));
    info.append(char(tune.chips));
    info.append(char(tune.songs.size()));
    info.append(char(0));
    QList<QByteArray> all{ChunkBytes("INFO", info), ChunkBytes("DATA", DriverProgram(tune))};
    if (tune.banked)
        all.append(ChunkBytes("BANK", QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00", 8)));
    if (tune.speedUs != (tune.pal ? 19997 : 16639)) {
        QByteArray rate;
        const int ntsc = tune.pal ? 16639 : tune.speedUs, pal = tune.pal ? tune.speedUs : 19997;
        rate.append(char(ntsc & 0xFF)).append(char(ntsc >> 8));
        rate.append(char(pal & 0xFF)).append(char(pal >> 8));
        all.append(ChunkBytes("RATE", rate));
    }
    all += chunks;
    all.append(ChunkBytes("NEND", QByteArray()));
    return MakeNsfe(all);
}

Frame PulseNote(int channel, int period, int volume)
{
    const int base = 0x4000 + 4 * channel;
    return {{base, 0xB0 | (volume & 15)},
            {base + 1, 0x08},
            {base + 2, period & 0xFF},
            {base + 3, (period >> 8) & 7}};
}

DriverSong Looping(const QList<Frame>& intro, const QList<Frame>& loop)
{
    DriverSong song;
    song.frames = intro + loop;
    song.loopFrame = int(intro.size());
    return song;
}

DriverSong Ending(const QList<Frame>& frames)
{
    DriverSong song;
    song.frames = frames;
    return song;
}

DriverTune LoopAndJingle()
{
    DriverTune tune;
    tune.songs = {Looping(Phrase(1, 45), Phrase(2, 70)),
                  Ending(Phrase(3, 90) + QList<Frame>{Frame{{0x4015, 0}}})};
    return tune;
}

QList<Frame> Phrase(int seed, int count)
{
    QList<Frame> frames;
    for (int i = 0; i < count; ++i) {
        // Periods from 0x100 up, one a frame, a different run for each seed.
        const int period = 0x100 + ((seed * 97 + i) % 0x600);
        frames.append(PulseNote(seed % 2, period, 8 + (i % 8)));
    }
    return frames;
}

QByteArray HangingInitNsf()
{
    return NsfFile(Bytes({0x4C, 0x00, 0x80}), Bytes({0x60}), {}, "Hangs in init", 0);
}

QByteArray HangingPlayNsf()
{
    // init turns a tone on; play jumps to itself
    const QByteArray init = Bytes({0xA9, 0xBF, 0x8D, 0x00, 0x40, 0xA9, 0x40, 0x8D, 0x02, 0x40, 0xA9,
                                   0x00, 0x8D, 0x03, 0x40, 0x60});
    return NsfFile(init, Bytes({0x4C, 0x80, 0x80}), {}, "Hangs in play", 0);
}

QByteArray CountingNsf()
{
    const QByteArray init = Bytes({0xA9, 0xBF, 0x8D, 0x00, 0x40, 0x8D, 0x04, 0x40,  // both pulses
                                   0xA9, 0x00, 0x8D, 0x03, 0x40, 0x8D, 0x07, 0x40, 0x60});
    const QByteArray play = Bytes({
        0xE6, 0x00, 0xD0, 0x02, 0xE6, 0x01,                          // INC $00; BNE +2; INC $01
        0xA5, 0x00, 0x09, 0x10, 0x8D, 0x02, 0x40,                    // LDA $00; ORA #$10; STA $4002
        0xA5, 0x01, 0x8D, 0x06, 0x40, 0xA9, 0x01, 0x8D, 0x07, 0x40,  // LDA $01; STA $4006; ...
        0x60,
    });
    return NsfFile(init, play, {}, "Counting", 0);
}

static quint32 Le(const QByteArray& bytes, qsizetype at, int size)
{
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | quint8(bytes[at + i]);
    return value;
}

Audio ReadAudio(const QString& path)
{
    Audio audio;
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return audio;
    audio.format = info.format;
    audio.channels = info.channels;
    audio.rate = info.samplerate;
    const auto text = [file](int kind) {
        const char* value = sf_get_string(file, kind);
        return value ? QString::fromUtf8(value) : QString();
    };
    audio.title = text(SF_STR_TITLE);
    audio.artist = text(SF_STR_ARTIST);
    audio.album = text(SF_STR_ALBUM);
    audio.track = text(SF_STR_TRACKNUMBER);
    audio.date = text(SF_STR_DATE);
    audio.comment = text(SF_STR_COMMENT);
    std::vector<qint16> block(size_t(4096) * size_t(std::max(1, info.channels)));
    for (;;) {
        const sf_count_t got = sf_readf_short(file, block.data(), 4096);
        if (got <= 0)
            break;
        for (sf_count_t i = 0; i < got; ++i)
            audio.left.push_back(block[size_t(i) * size_t(info.channels)]);
        audio.frames += got;
    }
    sf_close(file);
    audio.ok = info.channels == 2;
    return audio;
}

std::vector<qint16> LeftChannel(const QByteArray& pcm)
{
    std::vector<qint16> left;
    left.reserve(size_t(pcm.size() / 4));
    for (qsizetype at = 0; at + 4 <= pcm.size(); at += 4)
        left.push_back(qint16(Le(pcm, at, 2)));
    return left;
}

static double Mean(const std::vector<qint16>& samples, size_t from, size_t end)
{
    double sum = 0;
    for (size_t i = from; i < end; ++i)
        sum += samples[i];
    return end > from ? sum / double(end - from) : 0;
}

double MeasurePitch(const std::vector<qint16>& samples, int rate, size_t from, size_t count)
{
    const size_t end =
        std::min(samples.size(), count == size_t(-1) ? samples.size() : from + count);
    if (end <= from + 2)
        return 0;
    const double mean = Mean(samples, from, end);
    std::vector<double> periods;
    double last = -1;
    for (size_t i = from + 1; i < end; ++i) {
        const double a = samples[i - 1] - mean, b = samples[i] - mean;
        if (a < 0 && b >= 0) {
            const double at = double(i - 1) + a / (a - b);
            if (last >= 0)
                periods.push_back(at - last);
            last = at;
        }
    }
    if (periods.size() < 2)
        return 0;
    // The periods near the median, so that a gap (an output that ran dry
    // on a busy machine) or a click does not count.
    std::vector<double> sorted = periods;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = sorted[sorted.size() / 2];
    double sum = 0;
    int used = 0;
    for (double period : periods) {
        if (std::abs(period - median) <= median * 0.05) {
            sum += period;
            ++used;
        }
    }
    return used ? double(rate) * used / sum : 0;
}

double Level(const std::vector<qint16>& samples, size_t from, size_t count)
{
    const size_t end =
        std::min(samples.size(), count == size_t(-1) ? samples.size() : from + count);
    if (end <= from)
        return 0;
    const double mean = Mean(samples, from, end);
    double sum = 0;
    for (size_t i = from; i < end; ++i)
        sum += (samples[i] - mean) * (samples[i] - mean);
    return std::sqrt(sum / double(end - from));
}

}  // namespace chiplore::test
