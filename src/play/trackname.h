#pragma once

#include "play/audioexport.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace chiplore {

struct FileMetadata;

// The name an exported track gets unless told otherwise: "05 Title".
inline constexpr char DefaultTrackNameTemplate[] = "%{track.2} %{tracktitle}";

// The braces of a template that name no field of a track's name ("%{foo}").
QStringList UnknownTrackNameFields(const QString& text);

// A track's fields: %{track} (its number), %{tracktitle} (its title, else
// the file's), %{trackauthor} (its author, else the file's artist),
// %{count} (the file's tracks), and the file's %{title}, %{artist},
// %{copyright}, %{year}, %{company}, %{ripper}, %{songs}, %{chips}, %{kind}
// (the field syntax of naming formats, rename/nametemplate.h); nothing for
// a name that is no field.
std::optional<QString> TrackField(const QString& name, const FileMetadata& meta,
                                  const TuneInfo& tune, int track);

// The file name of an exported track from a template, with the format's
// ending: without the characters no file name holds, never hidden (no "."
// in front), short enough for a file system that takes 255 bytes, and the
// track's number alone where the template gives nothing.
QString TrackFileName(const QString& nameTemplate, const FileMetadata& meta, const TuneInfo& tune,
                      int track, ExportFormat format);

}  // namespace chiplore
