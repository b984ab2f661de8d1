// The least program that exports a track: libgme renders the tune's first
// track for SECONDS and its fade into a WAV file of 16-bit stereo at 44,100
// Hz, with no toolkit, no helper process and no pipe. chiplore-cli export is
// measured against it.
//
//   chiplore_bench_gme TUNE OUT.wav SECONDS

#include <gme/gme.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

void Put32(unsigned char* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(v >> (8 * i));
}

void Put16(unsigned char* at, std::uint16_t v)
{
    at[0] = static_cast<unsigned char>(v);
    at[1] = static_cast<unsigned char>(v >> 8);
}

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n <= 0)
            return false;
        bytes += n;
        size -= std::size_t(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s TUNE OUT.wav SECONDS\n", argv[0]);
        return 2;
    }
    constexpr int Rate = 44100;
    constexpr int FadeMs = 8000;  // libgme's own fade length
    const long seconds = std::atol(argv[3]);
    Music_Emu* emu = nullptr;
    if (gme_open_file(argv[1], &emu, Rate) != nullptr || gme_start_track(emu, 0) != nullptr)
        return 1;
    gme_set_fade(emu, int(seconds * 1000));
    const std::uint32_t frames = std::uint32_t((seconds * 1000 + FadeMs) * (Rate / 1000));
    const std::uint32_t bytes = frames * 4;
    unsigned char header[44];
    std::memcpy(header, "RIFF", 4);
    Put32(header + 4, 36 + bytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    Put32(header + 16, 16);
    Put16(header + 20, 1);
    Put16(header + 22, 2);
    Put32(header + 24, Rate);
    Put32(header + 28, Rate * 4);
    Put16(header + 32, 4);
    Put16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    Put32(header + 40, bytes);
    const int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || !WriteAll(fd, header, sizeof header))
        return 1;
    std::vector<short> buffer(2 * 4096);
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t now = std::min<std::uint32_t>(4096, frames - done);
        if (gme_play(emu, int(now * 2), buffer.data()) != nullptr
            || !WriteAll(fd, buffer.data(), now * 4))
            return 1;
        done += now;
    }
    gme_delete(emu);
    return ::close(fd) == 0 ? 0 : 1;
}
