// The header reader over arbitrary bytes: it never reads outside the bytes,
// accepts exactly the inputs that begin with the signature and reach offset
// 123, and gives texts of at most 32 characters that encode back to the
// field's bytes (trailing blanks and zero bytes dropped, inner zero bytes
// made blanks).

#include "fuzzcheck.h"

#include "common/codepage.h"
#include "common/headercodec.h"
#include "nsf/nsfheader.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace chiplore;

namespace {

QByteArray ExpectedFieldBytes(const uint8_t* field)
{
    int length = NsfLayout::TextFieldSize;
    while (length > 0 && (field[length - 1] == ' ' || field[length - 1] == 0))
        --length;
    QByteArray bytes(reinterpret_cast<const char*>(field), length);
    bytes.replace('\0', ' ');
    return bytes;
}

void CheckText(const QString& text, const uint8_t* field)
{
    FUZZ_CHECK(text.size() <= NsfLayout::TextFieldSize);
    FUZZ_CHECK(!text.endsWith(QLatin1Char(' ')));
    FUZZ_CHECK(!text.contains(QChar(0)));
    FUZZ_CHECK(IsHeaderEncodable(text));
    FUZZ_CHECK(EncodeHeaderText(text) == ExpectedFieldBytes(field));
}

// Every other reading of a field: a text without zero characters or
// trailing blanks, which, written back in the encoding it was read with,
// reads as the same text when it held no byte that did not read.
void CheckReadings(const uint8_t* field)
{
    const char* bytes = reinterpret_cast<const char*>(field);
    for (HeaderEncoding reading :
         {HeaderEncoding::ShiftJis, HeaderEncoding::Utf8, HeaderEncoding::Auto}) {
        FieldEncoding used = FieldEncoding::Windows1252;
        const QString text = HeaderCodec::Decode(bytes, reading, &used);
        FUZZ_CHECK(!text.contains(QChar(0)));
        FUZZ_CHECK(!text.endsWith(QLatin1Char(' ')));
        if (reading != HeaderEncoding::Auto)
            FUZZ_CHECK(ReadingOf(used) == reading);
        else
            FUZZ_CHECK(used == HeaderCodec::Detect(bytes));
        if (text.contains(QChar(QChar::ReplacementCharacter)))
            continue;
        const QByteArray again = HeaderCodec::EncodeLossy(text, used, NsfLayout::TextFieldSize);
        FUZZ_CHECK(again.size() <= NsfLayout::TextFieldSize);
        const QByteArray field32 = again.leftJustified(NsfLayout::TextFieldSize, '\0');
        FUZZ_CHECK(HeaderCodec::Decode(field32.constData(), ReadingOf(used)) == text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so any read past the end is caught.
    std::vector<char> bytes(data, data + size);
    const char* begin = bytes.empty() ? nullptr : bytes.data();

    NsfHeader header;
    header.FilePath = QByteArrayLiteral("kept.nsf");
    header.Title = QStringLiteral("stale");
    header.Artist = QStringLiteral("stale");
    header.Copyright = QStringLiteral("stale");
    header.Songs = 77;
    header.ExtraChips = 77;
    const bool ok = ReadHeaderBytes(begin, qsizetype(size), header);

    FUZZ_CHECK(header.FilePath == QByteArrayLiteral("kept.nsf"));
    const bool expected =
        size >= size_t(NsfLayout::ReadSize) && std::memcmp(data, "NESM\x1A", 5) == 0;
    FUZZ_CHECK(ok == expected);
    FUZZ_CHECK(header.Songs >= 0 && header.Songs <= 255);
    FUZZ_CHECK(header.ExtraChips >= 0 && header.ExtraChips <= 255);
    if (!ok) {
        FUZZ_CHECK(header.Title.isEmpty() && header.Artist.isEmpty() && header.Copyright.isEmpty());
        FUZZ_CHECK(header.Songs == 0 && header.ExtraChips == 0);
        return 0;
    }

    FUZZ_CHECK(header.Songs == data[NsfLayout::SongsOffset]);
    FUZZ_CHECK(header.ExtraChips == data[NsfLayout::ExtraChipsOffset]);
    CheckText(header.Title, data + NsfLayout::TitleOffset);
    CheckText(header.Artist, data + NsfLayout::ArtistOffset);
    CheckText(header.Copyright, data + NsfLayout::CopyrightOffset);
    for (int field = 0; field < 3; ++field)
        CheckReadings(data + NsfLayout::TitleOffset + field * NsfLayout::TextFieldSize);

    // Writing the texts back and reading them again changes nothing.
    QByteArray rewritten(reinterpret_cast<const char*>(data), NsfLayout::ReadSize);
    const QByteArray block = EncodeTextFields(header);
    FUZZ_CHECK(block.size() == NsfLayout::TextBlockSize);
    rewritten.replace(NsfLayout::TitleOffset, block.size(), block);
    NsfHeader again;
    FUZZ_CHECK(ReadHeaderBytes(rewritten, again));
    FUZZ_CHECK(again.Title == header.Title);
    FUZZ_CHECK(again.Artist == header.Artist);
    FUZZ_CHECK(again.Copyright == header.Copyright);
    return 0;
}
