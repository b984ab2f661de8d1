#pragma once

#include "play/playhelper.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace chiplore {

class FileSystem;
struct FileMetadata;

// The kinds of audio file an export writes, all through libsndfile.
enum class ExportFormat { Wav, Flac, Ogg, Opus, Mp3 };

// "wav", "flac", "ogg", "opus", "mp3".
QString ExportFormatName(ExportFormat format);
// The name's ending: ".wav", ".flac", ".ogg", ".opus", ".mp3".
QString ExportFormatEnding(ExportFormat format);
// The format of a name ("flac", "FLAC"); false for one the export does not write.
bool ExportFormatFromName(const QString& name, ExportFormat& format);
// The format a file name's ending asks for (".flac", ".oga" and ".ogg" as
// Ogg Vorbis, ".opus"); false for an ending the export does not know.
bool ExportFormatForFile(const QByteArray& fileName, ExportFormat& format);
// The rate a format is rendered at: 48,000 Hz for Opus, which takes no
// other of the rates the player has; 44,100 Hz for the rest.
int ExportSampleRate(ExportFormat format);

// The tags an exported file carries, each empty where nothing is known.
struct ExportTags {
    QString title;    // the track's, else the file's
    QString artist;   // the track's author, else the file's artist
    QString album;    // the game
    QString track;    // "3/12"
    QString date;     // a year named in the copyright
    QString comment;  // "Ripped by ..." where a ripper is known
};

// The tags of a track (counted from 1) from the file's metadata, and where
// that lacks a text, from what the player learnt of the tune.
ExportTags TagsFor(const FileMetadata& meta, const TuneInfo& tune, int track);

// What an export writes besides the samples: the tags given, else those
// TagsFor gives for the track rendered, from meta where given.
struct ExportEncoding {
    ExportFormat format = ExportFormat::Wav;
    std::optional<ExportTags> tags;
    const FileMetadata* meta = nullptr;
};

// Renders a track into a new audio file at output through the helper. The
// samples go into a file of its own in the same folder, which takes the
// name only once complete and synced, and never in place of another file:
// a name in use is an error. stop, when given, is asked between blocks and
// ends the export when it returns true (reason then empty). False with the
// reason otherwise; nothing is left behind.
bool ExportTrack(const QByteArray& path, const RenderRequest& request,
                 const ExportEncoding& encoding, const QByteArray& output, FileSystem& fs,
                 TuneInfo& info, QString& reason, const std::function<bool()>& stop = {});

// The tracks an export of a whole file writes: the file's play order where
// its track data gives one, else every track the player counts.
QList<int> ExportTracksOf(const FileMetadata& meta, const TuneInfo& tune);

// The folder for one file's tracks when several files are exported into
// one folder: the file's name without its ending.
QByteArray ExportFolderFor(const QByteArray& path);

// Makes a folder and every missing one above it. False with the reason
// when one cannot be made or a part of the path is not a folder.
bool MakeFolders(const QByteArray& path, QString& reason);

}  // namespace chiplore
