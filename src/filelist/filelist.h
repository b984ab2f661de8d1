#pragma once

#include "filelist/compacttext.h"
#include "filelist/eventturns.h"
#include "filelist/gapvector.h"
#include "rename/planner.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QVariant>

#include <array>

class QMimeData;

namespace chiplore {

struct AppSettings;
class FileSystem;
class ListHost;
class Prompter;

// The files gathered in this run. One row per file holds its full path and
// the preview of its new name; the current name is derived from the path,
// so the visible columns and the hidden path can never drift apart. Rows
// keep the order in which they were added and are never sorted.
//
// As a model it has the columns "Current Filename", "Preview" and the
// hidden "Path". Rows are 0-based here.
class FileList final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { CurrentFilenameColumn = 0, PreviewColumn = 1, PathColumn = 2, ColumnCount = 3 };

    FileList(const AppSettings& settings, ListHost& host, Prompter& prompter, FileSystem& fs,
             QObject* parent = nullptr);
    ~FileList() override;

    // Asks for files through the open dialog and appends the NSF files among
    // them; the dialog's folder becomes the working directory.
    void AddFiles();
    // Appends the NSF files among the local files of a drop, in drop order.
    // Data without local files changes nothing.
    void AddDroppedFiles(const QMimeData* data);
    // Appends the NSF files among these paths, as an add does (files
    // given back their names by an undo).
    void AddPaths(const QStringList& paths);
    // Removes every selected row; touches no file.
    void RemoveSelected();
    // Rebuilds every preview from a fresh read of each file's header; files
    // that no longer read leave the list.
    void RefreshPreviews();
    // True when some row holds exactly this path (letter case counts).
    bool IsListed(const QString& path) const;

    int Count() const { return int(m_rows.size()); }
    QString PathAt(int row) const { return m_rows[std::size_t(row)].path.toString(); }
    QString PreviewAt(int row) const { return m_rows[std::size_t(row)].preview.toString(); }
    QString CurrentNameAt(int row) const;
    void SetPreview(int row, const QString& preview);
    // Removes count rows from first, with one signal to the views.
    void RemoveRows(int first, int count);

    // Why the last batch left a row's file alone, for its tooltip; notes
    // go with their rows and all at once before the next batch.
    void SetNote(const QString& path, const QString& note);
    QString NoteFor(const QString& path) const;
    void ClearNotes() { m_notes.clear(); }

    // The picture every row shows in its first column (a QIcon, from the
    // window layer).
    void SetRowDecoration(const QVariant& decoration) { m_decoration = decoration; }

    // What the next batch will do with each row, made anew for the whole
    // list at the end of every add, removal and refresh (and by the window
    // after a batch), reading each folder once.
    void Replan();
    PlanState PlanAt(int row) const { return m_rows[std::size_t(row)].plan; }
    // Rows the next batch will not rename.
    int NotRenamedCount() const { return m_notRenamed; }
    // The mark (a QIcon) and text colour (a QBrush) of the Preview cell for
    // each state, from the window layer; a state without them shows none.
    void SetPlanLooks(const std::array<QVariant, 7>& marks, const std::array<QVariant, 7>& colours)
    {
        m_planMarks = marks;
        m_planColours = colours;
    }
    // What the Preview cell's tooltip says will happen, and why.
    static QString PlanText(PlanState state, const QString& preview);

signals:
    // The plan was made anew.
    void planChanged();

public:

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // Both texts are held one byte per character where they can be: a list
    // of many files is mostly the texts of its paths.
    struct Row {
        CompactText path;
        CompactText preview;
        PlanState plan = PlanState::Rename;
    };

    // The step both add operations share. The row is held back from the
    // views until FlushAdded(), so a long add signals in batches.
    void AddPath(const QString& path);
    void FlushAdded();
    void Forget(const CompactText& path);
    // Room for count more rows, made once before a batch of adds.
    void ReserveFor(qsizetype count);
    // The paced event-loop turns of an add, each showing the rows so far.
    EventTurns AddTurns();

    const AppSettings& m_settings;
    ListHost& m_host;
    Prompter& m_prompter;
    FileSystem& m_fs;
    GapVector<Row> m_rows;
    int m_shownRows = 0;             // rows the views have been told of
    QHash<CompactText, int> m_listed;  // path -> number of rows holding it
    QHash<CompactText, QString> m_notes;  // path -> why the last batch left it
    QVariant m_decoration;
    int m_notRenamed = 0;
    std::array<QVariant, 7> m_planMarks;
    std::array<QVariant, 7> m_planColours;
};

}  // namespace chiplore
