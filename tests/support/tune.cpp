#include "support/tune.h"

#include <algorithm>
#include <cmath>

namespace chiplore::test {

double PulsePitch(int period)
{
    return 1789773.0 / (16.0 * (period + 1));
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
    QByteArray code(0x200, '\0');
    std::copy(std::begin(init), std::end(init), code.begin());
    code[0x80] = char(0x60);  // play ($8080): RTS
    for (int i = 0; i < periods.size(); ++i)
        code[0x100 + i] = char(periods[i]);

    QByteArray header(128, '\0');
    header.replace(0, 5, QByteArray("NESM\x1a", 5));
    header[5] = 1;
    header[6] = char(periods.size());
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

static quint32 Le(const QByteArray& bytes, qsizetype at, int size)
{
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | quint8(bytes[at + i]);
    return value;
}

Wav ReadWav(const QByteArray& bytes)
{
    Wav wav;
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 8) != "WAVEfmt "
        || bytes.mid(36, 4) != "data")
        return wav;
    wav.channels = int(Le(bytes, 22, 2));
    wav.rate = int(Le(bytes, 24, 4));
    wav.bits = int(Le(bytes, 34, 2));
    const quint32 size = Le(bytes, 40, 4);
    if (Le(bytes, 4, 4) != 36 + size || bytes.size() != 44 + qint64(size) || wav.channels != 2
        || wav.bits != 16)
        return wav;
    wav.frames = size / 4;
    wav.left = LeftChannel(bytes.mid(44));
    wav.ok = true;
    return wav;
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
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < end; ++i) {
        const double a = samples[i - 1] - mean, b = samples[i] - mean;
        if (a < 0 && b >= 0) {
            const double at = double(i - 1) + a / (a - b);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    return (crossings - 1) * double(rate) / (last - first);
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
