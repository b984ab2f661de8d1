#pragma once

#include "nsf/metadata.h"

#include <optional>

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace chiplore {

// "Export audio…": the chosen files' tracks (all of a file's, or those
// picked in its file information) into audio files in a folder, which is
// made when missing. Each track is written by the player's helper under a
// name of its own and given its name only when whole; a name in use is
// left alone and counted in the summary. Runs on a thread of its own, with
// progress and Stop.
class ExportDialog final : public QDialog {
    Q_OBJECT

public:
    struct Item {
        QByteArray path;
        QList<int> tracks;  // empty: every track of the file
        // The file's track data as the window knows it (with lengths found
        // by listening), when given; else it is read from the file.
        std::optional<FileMetadata> meta;
    };

    ExportDialog(const QList<Item>& items, const QString& folder, QWidget* parent = nullptr);
    ~ExportDialog() override;

    // Starts the export as the dialog's fields say (Export does this).
    void Start();
    bool IsRunning() const { return m_worker.joinable() && !m_finished; }
    // The summary once the export has ended: "Exported 12 tracks; 1 not".
    QString Summary() const;
    int Exported() const { return m_exported; }
    int Failed() const { return m_failed; }

signals:
    // The export ended (done, stopped or failed); the summary shows.
    void exportFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Progress(int done, int total);
    void TrackDone(bool ok, const QString& text);
    void Ended(bool stopped);
    void UpdateNameWarning();
    void StopWork();

    QList<Item> m_items;
    QLineEdit* m_folder = nullptr;
    QComboBox* m_format = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_nameWarning = nullptr;
    QRadioButton* m_ownLength = nullptr;
    QRadioButton* m_fixedLength = nullptr;
    QDoubleSpinBox* m_seconds = nullptr;
    QDoubleSpinBox* m_fade = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_close = nullptr;
    std::thread m_worker;
    std::shared_ptr<std::atomic<bool>> m_stopAsked;
    bool m_finished = false;
    bool m_stopped = false;
    int m_exported = 0;
    int m_failed = 0;
    QStringList m_problems;
};

}  // namespace chiplore
