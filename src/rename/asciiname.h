#pragma once

#include <QString>

namespace chiplore {

// A text in plain ASCII, for memory cards and players that show nothing
// else: NFKC first (full-width letters and half-width kana become their
// plain forms), then Japanese kana and kanji read as romaji by KAKASI
// (each word capitalised), then accents folded and other scripts written in
// Latin letters by ICU ("Any-Latin; Latin-ASCII": é → e, Æ → AE, ß → ss,
// Greek and Cyrillic transliterated); whatever is still outside ASCII goes.
// ASCII text comes back as it is. Safe to call from several threads: KAKASI,
// which keeps global state, is used by one at a time.
QString ToPlainAscii(const QString& text);

// Whether Japanese text is read by KAKASI (its dictionary was found); when
// it is not, ICU's own Latin letters stand in.
bool KakasiAvailable();

}  // namespace chiplore
