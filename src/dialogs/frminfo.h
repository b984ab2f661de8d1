#pragma once

#include "dialogs/ownerdialog.h"

#include "common/headercodec.h"
#include "nsf/metadata.h"
#include "nsf/nsfheader.h"

#include <QHash>
#include <QMap>

#include <array>
#include <functional>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace chiplore {

struct AppSettings;
class FileSystem;
class Prompter;
class ChangeSet;

// Shows one listed file's header and saves an edited title, artist and
// copyright holder into the file. For an NSFe or NSF2 file, and an NSF file
// with an M3U track list beside it, a panel beside those fields shows the
// ripper and every track (number, title, author, length, fade), which Save
// writes too; the dialog can then be resized, and the table takes the
// room. A plain NSF file without an M3U list offers "Add track titles…",
// whose Save makes the list. "Previous file" and "Next file" (Alt+Up,
// Alt+Down) ask the window for the file before or after; the window answers
// with ShowFile.
class frmInfo final : public OwnerDialog {
    Q_OBJECT

public:
    // Opens the dialog for a listed file, disabling the main window until
    // it closes. Returns nullptr when the header cannot be read: the user has
    // then been told, and the dialog never shows.
    //
    // findings, when given, tells for a file's tracks (by number) what
    // listening found ("loop: intro 0:12.0, loop 1:04.3"): the track table
    // shows it in its Found column, and a file with findings gets the table
    // even without an M3U list beside it.
    using TrackFindings = std::function<QMap<int, QString>(const QByteArray& path)>;
    //
    // staged, when given, tells the track changes the list holds for a file
    // and has not written (found lengths): the Length and Fade cells of a
    // track the file has no length for show them, in bold, as the list
    // shows what is staged. The dialog's own Save leaves them to the list's
    // Save changes; a cell edited over them is the user's and is saved.
    using StagedTracks = std::function<QList<TrackEdit>(const QByteArray& path)>;
    static frmInfo* Open(QWidget* mainWindow, const QByteArray& path, const AppSettings& settings,
                         Prompter& prompter, FileSystem& fs, TrackFindings findings = {},
                         StagedTracks staged = {});

    // Shows another file in place of this one; false, after telling the
    // user, when its header cannot be read: the dialog then goes on
    // showing the file it had.
    bool ShowFile(const QByteArray& path);
    QByteArray FilePath() const { return m_path; }
    // Whether the list has a file before and after this one, for the
    // buttons' enabling.
    void SetNeighbours(bool previous, bool next);

    // The person's answer when the edits of a file not saved would be
    // left: the first is the default. A test answers it; the dialog asks
    // with a message box.
    enum class Unsaved { Save, Discard, Cancel };
    std::function<Unsaved(const QString& fileName)> askUnsaved;

    // How a save runs: work writes the file, asking its questions through
    // the prompter it is given, and this returns once it has. The window
    // runs it on a thread of its own while its event loop goes on, the
    // dialog taking no input meanwhile; by default it runs right here, with
    // the dialog's prompter.
    using RunSave = std::function<void(const std::function<void(Prompter& prompter)>& work)>;
    RunSave runSave;

signals:
    // A save went through; the file's header as it reads now, for its
    // preview.
    void headerSaved(const chiplore::NsfHeader& header);
    // A save failed in a way that leaves the file unfit to stay listed; the
    // dialog then closes.
    void fileLost();
    // A track of the track table was chosen to be played (a double-click
    // on its number), counted from 1.
    void trackChosen(int track);
    // "Export audio…" for the tracks selected in the track table (or its
    // current one), counted from 1, in table order.
    void exportChosen(const QList<int>& tracks);
    // "Previous file" (-1) or "Next file" (+1) was chosen, and any edits
    // were saved or left as the person said.
    void stepChosen(int step);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void cmdSave_Click();
    void TextBox_Change();

private:
    frmInfo(QWidget* mainWindow, const QByteArray& path, const AppSettings& settings,
            Prompter& prompter, FileSystem& fs);

    void BuildLayout();
    // Fills the controls from the file's header; false, after telling the
    // user, when the header cannot be read.
    bool Load();
    void CentreOnScreen();
    // The ripper and the track table, placed to the right of the fields.
    void AddTrackPanel();
    void FillTrackPanel();
    // Takes the track panel away and gives the boxes their first limits,
    // before another file is shown.
    void ClearFile();
    // The table and what is beside it take the room the dialog has.
    void LayOutTrackPanel();
    // The dialog grows to show every track, as far as the screen has room.
    void FitTracks();
    // "Add track titles…": a table of the file's songs for an M3U list.
    void AddTrackTitles();
    void Step(int step);
    // Switches the title bar's maximise button, keeping the dialog where it is.
    void SetResizable(bool resizable);
    // Room for the Found column.
    void WidenForFindings();
    // The staged time a Length or Fade cell of a track shows, if any.
    std::optional<qint32> StagedTime(const TrackMeta& track, int column) const;
    // Saves an NSFe or NSF2 file's texts, or an NSF file's M3U tracks; false
    // after telling the user.
    bool SaveMetadata(bool headerTexts);
    // The track table's changes into edit; false (having said why) when a
    // time does not read.
    bool CollectTrackEdits(MetadataEdit& edit);
    // Writes an edit through the program's write path (WriteMetadata),
    // recorded for undo as one change set, by runSave; a save whose old
    // bytes cannot be kept for undo asks first. False with the reason, and
    // in failedFile the file that failed, when it was not saved.
    bool Write(const QByteArray& path, const MetadataEdit& edit, QString& reason,
               QByteArray* failedFile = nullptr);
    // Moves what collides when the font is wider or higher than the places
    // were drawn for; gap is the room between a caption and its value.
    void FitTexts(int gap);

    QByteArray m_path;
    const AppSettings& m_settings;
    Prompter& m_prompter;
    FileSystem& m_fs;

    QLabel* lblFilename = nullptr;
    QLineEdit* txtTitle = nullptr;
    QLineEdit* txtArtist = nullptr;
    QLineEdit* txtCopyright = nullptr;
    QLabel* lblSongs = nullptr;
    QLabel* lblSpecials = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdOk = nullptr;
    QLineEdit* txtRipper = nullptr;
    QTableWidget* tblTracks = nullptr;
    QLabel* lblNotWritable = nullptr;
    QPushButton* cmdPrevious = nullptr;
    QPushButton* cmdNext = nullptr;
    QPushButton* cmdAddTitles = nullptr;
    QList<QAction*> m_stepActions;  // Alt+Up, Alt+Down
    // The track panel's widgets, removed when another file is shown.
    QList<QObject*> m_panel;
    // The dialog's size without the panel, and with it as first laid out,
    // with the places of what the panel's room moves.
    QSize m_fixedSize;
    QSize m_panelSize;
    QRect m_ripperPlace;
    QRect m_tablePlace;
    QRect m_notePlace;
    int m_authorWidth = 0;
    // The table's tracks go into a new M3U list at the next Save.
    bool m_createM3u = false;
    TrackFindings m_findings;
    StagedTracks m_staged;
    // A track's staged length and fade as the table shows them, by number.
    QHash<int, TrackEdit> m_shownStaged;
    FileMetadata m_meta;  // as the file held it when the dialog was filled
    bool m_filling = false;
    bool m_centred = false;
    // How the file's texts were read, and so how Save writes them.
    std::array<FieldEncoding, 3> m_encodings = {
        FieldEncoding::Windows1252, FieldEncoding::Windows1252, FieldEncoding::Windows1252};
    // The texts the boxes were given, and the bytes they were read from: a
    // field shown with bytes its reading could not show, and left as it
    // was, keeps those bytes at Save.
    std::array<QString, 3> m_shownTexts;
    std::array<char, 96> m_readBytes = {};
};

}  // namespace chiplore
