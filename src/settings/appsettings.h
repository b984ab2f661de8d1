#pragma once

#include "common/headercodec.h"

#include <QString>

namespace chiplore {

class SettingsStore;

// The settings the other parts of the program read during a run.
struct AppSettings {
    QString Format = QStringLiteral("%T %F.nsf");
    bool ConfirmRename = false;
    QString Vrc6Text = QStringLiteral("- (Konami VRCVI)");
    QString Vrc7Text = QStringLiteral("- (Konami VRCVII)");
    QString FdsText = QStringLiteral("- (FDS Sound)");
    QString Mmc5Text = QStringLiteral("- (MMC5 Audio)");
    QString Namco106Text = QStringLiteral("- (Namco 106)");
    QString SunsoftText = QStringLiteral("- (Sunsoft FME-07)");
    QString UnknownArtist = QStringLiteral("Unknown Artist");
    QString UnknownTitle = QStringLiteral("Unknown Title");
    QString UnknownCopyright = QStringLiteral("Unknown Copyright");
    // How header texts are read ("HeaderEncoding"; absent: Windows-1252).
    HeaderEncoding TextEncoding = HeaderEncoding::Windows1252;
    // A found loop plays this many times before the fade ("Loops", 1 to
    // 99); the fade of a found loop, and the player's and export's for a
    // track whose file gives none ("FadeSeconds", 0 to 600).
    int Loops = 2;
    int FadeSeconds = 8;
    // What a batch does with a new name in use ("NameInUse": "skip", the
    // default, or "number"): skip the file, or give it "Name (2).nsf", the
    // first free number.
    bool NumberDuplicates = false;
    // Whether new names are folded to plain ASCII ("PlainAsciiNames").
    bool PlainAsciiNames = false;
};

// The main window's placement, in twips, and its state.
struct WindowSettings {
    enum State : qint16 { Normal = 0, Minimized = 1, Maximized = 2 };

    float Left = 500;
    float Top = 500;
    float Width = 5000;
    float Height = 4000;
    qint16 WindowState = Normal;
    float FirstColumnWidth = -1;  // -1: nothing stored, the window splits by itself
    // The list's "Folder" column, hidden until the user shows it.
    float FolderColumnWidth = -1;  // -1: nothing stored
    bool FolderColumnShown = false;
    // The player's level, 0 to 100 ("PlayerVolume"), and what plays after a
    // file's last track ("PlayGoesOnTo": "stop", "file" (its first track
    // again) or "list" (the next row's file)). Written once either is not
    // the default or the store holds it.
    int PlayerVolume = 100;
    QString PlayGoesOnTo = QStringLiteral("list");
    // The tag columns shown after the first two, in order, by name
    // ("ExtraColumns": "Title,Artist,Songs"), and their widths in twips
    // ("ExtraColumnWidths", comma-separated, in the same order). Empty: none.
    QString ExtraColumns;
    QString ExtraColumnWidths;
    // The folder the file dialogs open in ("LastDir"): the stored one when
    // it is a folder the program may enter, else the working directory the
    // program started in. Empty: SaveSettings stores the working directory.
    QString LastFolder;
};

// The longest naming format and replacement text the program keeps; the
// settings dialog's boxes stop there, and a longer stored text loads as the
// key's default. It keeps the store small.
inline constexpr int MaxTextLength = 1024;

// Fills settings from the store and returns the stored window placement
// with the last folder (the working directory, without a word, when the
// stored one cannot be entered); the working directory never changes. A key that is absent, or
// whose text does not convert, gives that key's default; so does a format or a replacement text
// longer than MaxTextLength.
WindowSettings LoadSettings(SettingsStore& store, AppSettings& settings);

// Writes every key; "HeaderEncoding" only when it is not Windows-1252 or
// the store holds it already, so a store that never had it keeps its keys
// as they were. The position and size are written only for a window in
// the normal state; "WindowState" is "2" for a maximized window, else "0".
void SaveSettings(SettingsStore& store, const AppSettings& settings, const WindowSettings& window);

// Writes the settings the settings dialog edits (the format, the
// confirmation switch, the replacement texts) and makes them durable, by
// the same store rules as SaveSettings.
void SaveAppSettings(SettingsStore& store, const AppSettings& settings);

// The folder that stands in for a last folder when none is stored.
QString DefaultLastFolder();

// Conversions between stored texts and values.
QString TwipsToText(float value);
bool TextToTwips(const QString& text, float& value);
bool TextToBool(const QString& text, bool& value);

}  // namespace chiplore
