// Renders the real main window at a first start, the main window filled
// with a few sample files, and its three dialogs to PNG files for the
// README. Run under a display (or
// xvfb-run) so real fonts are used.
#include "app/listview.h"
#include "app/mainwindow.h"
#include "app/widgetprompter.h"
#include "common/filesystem.h"
#include "dialogs/frmabout.h"
#include "dialogs/frminfo.h"
#include "dialogs/frmsettings.h"
#include "filelist/filelist.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

QByteArray Field(const char* text)
{
    QByteArray field(text);
    field.append(QByteArray(32 - field.size(), '\0'));
    return field;
}

void WriteNsf(const QString& path, const char* title, const char* artist, const char* copyright,
              int songs, int chips)
{
    QByteArray bytes(128 + 256, '\0');
    bytes.replace(0, 5, QByteArray("NESM\x1A", 5));
    bytes[5] = 1;
    bytes[6] = char(songs);
    bytes.replace(14, 32, Field(title));
    bytes.replace(46, 32, Field(artist));
    bytes.replace(78, 32, Field(copyright));
    bytes[123] = char(chips);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

QByteArray Chunk(const char* id, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    for (int i = 0; i < 4; ++i)
        chunk[i] = char((data.size() >> (8 * i)) & 0xFF);
    return chunk + QByteArray(id, 4) + data;
}

QByteArray Times(std::initializer_list<qint32> values)
{
    QByteArray bytes;
    for (qint32 value : values)
        for (int i = 0; i < 4; ++i)
            bytes.append(char((quint32(value) >> (8 * i)) & 0xFF));
    return bytes;
}

// An NSFe file with a title, author, length and fade for its tracks.
void WriteNsfe(const QString& path)
{
    const QByteArray info("\x00\x80\x03\x80\x06\x80\x00\x04\x05\x00", 10);
    const QByteArray bytes =
        "NSFE" + Chunk("INFO", info) + Chunk("DATA", QByteArray(256, '\x60'))
        + Chunk("auth", QByteArray("Moth Garden\0Quillon Sound Team\0"
                                   "1987 Quillon\0Vell\0",
                                   49))
        + Chunk("tlbl", QByteArray("Title\0Lantern Path\0Moth Garden\0Cellar\0Lid Opens\0", 48))
        + Chunk("taut", QByteArray("\0\0Ines Varga\0", 13))
        + Chunk("time", Times({62000, 151500, 183250, 95000, 1200}))
        + Chunk("fade", Times({0, 5000, 5000, 5000, 0})) + Chunk("psfx", QByteArray("\x04", 1))
        + Chunk("NEND", QByteArray());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [ICON_THEME]\n", argv[0]);
        return 2;
    }
    // The window moves the working directory to the last folder: fix the
    // output folder first.
    const QString output =
        QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath() + QLatin1Char('/');
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    // A desktop's icon theme, to see the toolbar as its users do.
    if (argc > 2)
        QIcon::setThemeName(QString::fromLocal8Bit(argv[2]));

    QTemporaryDir music;
    struct Sample {
        const char* file;
        const char* title;
        const char* artist;
        const char* copyright;
        int songs;
        int chips;
    };
    const Sample samples[] = {
        {"track01.nsf", "Lantern Harbour", "Ines Varga", "1989 Tidewater Soft", 12, 0},
        {"track02.nsf", "Copper Sky Rally", "M. Okonkwo", "1990 Bellhaus", 8, 0x01},
        {"lost_disk_side_b.nsf", "Moth Garden", "<?>", "1987 Quillon", 21, 0x04},
        {"ost-final.nsf", "Glacier Clockwork", "Ruth Albescu", "1991 Halden Works", 17, 0x10},
        {"untitled.nsf", "?", "Teodor Vass", "1992 Marrow & Finch", 5, 0x20},
        {"KNG_0042.NSF", "Paper Kingdoms", "Saoirse Lind", "1988 Fenwick Digital", 31, 0x03},
        {"demo3.nsf", "Night Ferry", "Ada Pirelli", "1993 Underhill", 9, 0x08},
        {"rip-9.nsf", "Salt Road", "Jun Abara", "1990 Tidewater Soft", 14, 0},
        // What the plan shows: a name another row takes first, a name held
        // by a file that keeps it, a file already named.
        {"night-ferry-copy.nsf", "Night Ferry", "Ada Pirelli", "1993 Underhill", 9, 0x08},
        {"Salt Road .nsf", "Salt Road", "Jun Abara", "1990 Tidewater Soft", 14, 0},
    };
    QList<QUrl> urls;
    for (const Sample& s : samples) {
        const QString path = music.path() + QLatin1Char('/') + QString::fromLatin1(s.file);
        WriteNsf(path, s.title, s.artist, s.copyright, s.songs, s.chips);
        urls.append(QUrl::fromLocalFile(path));
    }

    chiplore::WidgetPrompter prompter;
    bool saved = true;
    {
        // The window as a new user first sees it: nothing stored, nothing listed.
        chiplore::QSettingsStore firstStore;
        chiplore::frmMain first(prompter, firstStore, chiplore::RealFileSystem());
        first.show();
        QTimer::singleShot(300, &app, [&] {
            saved &= first.grab().save(output + QStringLiteral("screenshot-first-start.png"));
            first.close();
            app.quit();
        });
        app.exec();
    }

    chiplore::QSettingsStore store;
    chiplore::frmMain window(prompter, store, chiplore::RealFileSystem());
    window.resize(880, 400);
    window.show();
    QMimeData mime;
    mime.setUrls(urls);
    window.AddDroppedFiles(&mime);
    window.listView()->selectionModel()->select(
        window.fileList().index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    int result = 1;
    QTimer::singleShot(300, &window, [&] {
        saved &= window.grab().save(output + QStringLiteral("screenshot.png"));
        auto shoot = [&](QDialog* dialog, const QString& name) {
            if (!dialog)
                return false;
            QCoreApplication::processEvents();
            const bool ok = dialog->grab().save(output + name);
            dialog->close();
            QCoreApplication::processEvents();
            return ok;
        };
        saved &=
            shoot(chiplore::frmInfo::Open(&window, window.fileList().PathAt(2), window.settings(),
                                          prompter, chiplore::RealFileSystem()),
                  QStringLiteral("screenshot-info.png"));
        saved &= shoot(chiplore::frmSettings::Open(&window, window.settings(), prompter,
                                                   window.fileList().PathAt(0)),
                       QStringLiteral("screenshot-settings.png"));
        saved &= shoot(chiplore::frmAbout::Open(&window), QStringLiteral("screenshot-about.png"));
        // The status bar of a long batch half done: its progress and Stop,
        // as the window shows them once an operation has run half a second.
        const QString status = window.statusLabel()->text();
        window.BeginProgress(5000);
        QThread::msleep(chiplore::frmMain::ProgressDelayMs + 50);
        window.SetStatusText(QStringLiteral("Working..."));
        window.StepProgress(2510);
        QCoreApplication::processEvents();
        saved &= window.grab().save(output + QStringLiteral("screenshot-progress.png"));
        window.EndProgress();
        window.SetStatusText(status);
        // An NSFe file's information, with its ripper and tracks.
        const QString nsfe = music.path() + QStringLiteral("/moth_garden.nsfe");
        WriteNsfe(nsfe);
        window.AddPaths({QFile::encodeName(nsfe)});
        saved &= shoot(chiplore::frmInfo::Open(
                           &window, window.fileList().PathAt(window.fileList().Count() - 1),
                           window.settings(), prompter, chiplore::RealFileSystem()),
                       QStringLiteral("screenshot-info-tracks.png"));
        result = saved ? 0 : 1;
        app.quit();
    });
    app.exec();
    return result;
}
