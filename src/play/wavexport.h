#pragma once

#include "play/playhelper.h"

#include <QByteArray>
#include <QString>

namespace chiplore {

class FileSystem;

// The file name of a track's WAV file: "NN Title.wav" (the number with at
// least two digits), without the characters no file name holds, and short
// enough for a file system that takes 255 bytes; "NN.wav" for a track
// without a title.
QString TrackFileName(int number, const QString& title);

// The 44-byte head of a 44,100 Hz 16-bit stereo WAV file holding dataBytes
// of samples.
QByteArray WavHead(quint32 dataBytes);

// Renders a track into a new WAV file at output through the helper. The
// samples go into a file of its own in the same folder, which takes the
// name only once complete and synced, and never in place of another file:
// a name in use is an error. False with the reason otherwise; nothing is
// left behind.
bool ExportTrack(const QByteArray& path, const RenderRequest& request, const QByteArray& output,
                 FileSystem& fs, TuneInfo& info, QString& reason);

}  // namespace chiplore
