/*
 * Builds NSF test files, redirects the settings to chosen folders, and stands in for both the
 * person at the dialogs and the window that runs the list's jobs. The prompter records a question
 * before it takes an answer from a script, and falls back to a fixed reply when the script is
 * empty. The job runner connects itself to a job's signals before starting it, so its records hold
 * them in the order they came. A last group works on paths as raw bytes through system calls,
 * because a QString cannot carry every file name unchanged.
 */
#include "support/testsupport.h"

#include "filelist/filelist.h"
#include "settings/appsettings.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSettings>
#include <QtTest>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace chiplore::test {

// The result is exactly 32 bytes: "abc" gets 29 zero bytes behind it, while a text of 32 bytes or
// more is cut at 32 and has no closing zero.
QByteArray Field(const QByteArray& bytes)
{
    QByteArray field = bytes.left(32);
    field.append(QByteArray(32 - field.size(), '\0'));
    return field;
}

NsfFields Titled(const QByteArray& title)
{
    NsfFields fields;
    fields.title = title;
    return fields;
}

// The pattern is laid over the whole image first and the known fields are written on top, so bytes
// that no field covers, such as 110 to 122, keep a predictable value.
QByteArray MakeNsf(const NsfFields& fields)
{
    QByteArray bytes(fields.size, '\0');
    // Byte 0 becomes 11, byte 1 becomes 48, and byte 7 becomes 14 (270 less 256). Neighbouring
    // bytes always differ, so data shifted by one place shows up.
    for (int i = 0; i < fields.size; ++i)
        bytes[i] = char((i * 37 + 11) & 0xFF);
    const QByteArray signature("NESM\x1A", 5);
    for (int i = 0; i < 5 && i < fields.size; ++i)
        bytes[i] = signature[i];
    // Drops whatever would fall beyond the requested size, so a file shorter than its header can
    // be built: with size 50 the title is whole (14 to 45) but only the first four bytes of the
    // artist are there.
    auto put = [&](int offset, const QByteArray& data) {
        for (int i = 0; i < data.size() && offset + i < fields.size; ++i)
            bytes[offset + i] = data[i];
    };
    put(5, QByteArray(1, char(fields.version)));
    put(6, QByteArray(1, char(fields.songs)));
    put(14, Field(fields.title));
    put(46, Field(fields.artist));
    put(78, Field(fields.copyright));
    put(123, QByteArray(1, char(fields.chips)));
    return bytes;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString MakeNsfFile(const QString& folder, const QString& name, const NsfFields& fields)
{
    const QString path = folder + QLatin1Char('/') + name;
    WriteFile(path, MakeNsf(fields));
    return path;
}

ConfigSandbox::ConfigSandbox()
{
    // A variable set to nothing is not the same as one that is not set, so this is remembered
    // apart from the value and the destructor can restore either state.
    m_hadValue = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    m_oldValue = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
    // The rename journal goes here too.
    m_hadState = qEnvironmentVariableIsSet("XDG_STATE_HOME");
    m_oldState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/state")));
    // QSettings caches the folder at its first use; point it here as well.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
}

ConfigSandbox::~ConfigSandbox()
{
    if (m_hadValue)
        qputenv("XDG_CONFIG_HOME", m_oldValue);
    else
        qunsetenv("XDG_CONFIG_HOME");
    if (m_hadState)
        qputenv("XDG_STATE_HOME", m_oldState);
    else
        qunsetenv("XDG_STATE_HOME");
}

QString ConfigSandbox::iniFile() const
{
    return m_dir.path() + QStringLiteral("/Harrowfen.ini");
}

bool ConfigSandbox::writeStore(const QList<QPair<QString, QString>>& keys) const
{
    QByteArray text("[Quavermill]\n");
    // QSettings writes a space in an INI key as %20, so the key "A B" with the value x becomes the
    // line A%20B=x.
    for (const auto& [key, value] : keys)
        text += QString(key).replace(QLatin1Char(' '), QLatin1String("%20")).toUtf8() + '='
                + value.toUtf8() + '\n';
    return WriteFile(iniFile(), text);
}

void ScriptedPrompter::ShowError(const QString& title, const QString& text)
{
    // The three flags are withCheckBox, information and question, in that order; with all of them
    // false it is a plain error box.
    messages.append({title, text, false, false, false, {}});
    if (onMessage)
        onMessage(messages.last());
}

bool ScriptedPrompter::ShowBatchError(const QString& title, const QString& text)
{
    messages.append({title, text, true, false, false, {}});
    // The number is taken before the hook runs, so a batch error raised from inside the hook gets
    // the next number and this box keeps its own.
    const int number = checkBoxes++;
    if (onMessage)
        onMessage(messages.last());
    return checkDontShowAgain && checkDontShowAgain(number);
}

void ScriptedPrompter::ShowErrorWithDetails(const QString& title, const QString& text,
                                            const QString& details)
{
    messages.append({title, text, false, false, false, details});
    if (onMessage)
        onMessage(messages.last());
}

void ScriptedPrompter::ShowInformation(const QString& title, const QString& text)
{
    messages.append({title, text, false, true, false, {}});
    if (onMessage)
        onMessage(messages.last());
}

bool ScriptedPrompter::AskYesNo(const QString& title, const QString& text, const QString& details)
{
    Message message{title, text, false, false, true, details};
    messages.append(message);
    // The hook runs before the queue is looked at, so it can still push the answer to this very
    // question.
    if (onMessage)
        onMessage(messages.last());
    if (yesNoAnswers.empty())
        return true;
    const bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
}

bool ScriptedPrompter::AskGoOnOrStop(const QString& title, const QString& text, const QString& goOn,
                                     const QString& stop)
{
    // Recorded with no flag set, so in messages it looks like an error box; the button texts in
    // goOnOrStopButtons tell the two apart.
    messages.append({title, text, false, false, false, {}});
    goOnOrStopButtons.append({goOn, stop});
    if (onMessage)
        onMessage(messages.last());
    if (goOnAnswers.empty())
        return false;  // Stop, the default
    const bool answer = goOnAnswers.front();
    goOnAnswers.pop_front();
    return answer;
}

QString ScriptedPrompter::AskText(const QString& title, const QString& prompt,
                                  const QString& defaultText)
{
    // Passes through AskTextAbout with an empty subject, so questions of both kinds share one
    // list, one numbering and one queue of answers.
    return AskTextAbout(title, QString(), prompt, defaultText);
}

QString ScriptedPrompter::AskTextAbout(const QString& title, const QString& subject,
                                       const QString& prompt, const QString& defaultText)
{
    questions.append({title, prompt, defaultText, subject});
    // When the function is set it answers each question that gets here, and the queued answers
    // stay untouched.
    if (textAnswerer)
        return textAnswerer(questions.last());
    if (textAnswers.empty())
        return defaultText;
    const QString answer = textAnswers.front();
    textAnswers.pop_front();
    return answer;
}

QString ScriptedPrompter::AskTextOrStop(const QString& title, const QString& subject,
                                        const QString& prompt, const QString& defaultText,
                                        bool& stop)
{
    // The size before appending is this question's 0-based number, and questions from AskText and
    // AskTextAbout count too. With stopAtQuestion at 2, the third question stops if it is asked
    // here; if it came through AskText instead, no later one matches.
    stop = stopAtQuestion == int(questions.size());
    if (stop) {
        // A stopped question is still recorded, but it uses up no queued answer and does not call
        // textAnswerer.
        questions.append({title, prompt, defaultText, subject});
        return QString();
    }
    return AskTextAbout(title, subject, prompt, defaultText);
}

QString ScriptedPrompter::AskFolder(const QString& title, const QString& startFolder)
{
    folderTitles.append(title);
    folderStarts.append(startFolder);
    if (folderAnswers.empty())
        return QString();
    const QString answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
}

QStringList ScriptedPrompter::AskOpenFiles(const QString& title, const QString& filter,
                                           const QString& startFolder)
{
    openTitles.append(title);
    openStarts.append(startFolder);
    openFilters.append(filter);
    if (openAnswers.empty())
        return {};
    const QStringList answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}

QString ProgramsForEveryone(const QString& folder, const QString& cli, const QString& helper)
{
    const QString bin = folder + QStringLiteral("/bin");
    const QString libexec = folder + QStringLiteral("/libexec/chiplore");
    if (!QDir().mkpath(bin) || !QDir().mkpath(libexec))
        return {};
    const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                          | QFileDevice::ExeOther;
    // The modes are set outright because the umask may have narrowed those of new folders. The
    // folder passed in is opened too, since a temporary folder admits only its owner; the folders
    // above it are left alone and must already let other users through.
    for (const QString& dir : {folder, folder + QStringLiteral("/libexec"), bin, libexec})
        if (!QFile::setPermissions(dir, open))
            return {};
    const QString cliCopy = bin + QStringLiteral("/chiplore-cli");
    const QString helperCopy = libexec + QStringLiteral("/chiplore-play");
    // QFile::copy refuses to overwrite, so copies from an earlier call have to go first. Removing
    // a file that is not there does no harm.
    QFile::remove(cliCopy);
    QFile::remove(helperCopy);
    if (!QFile::copy(cli, cliCopy) || !QFile::copy(helper, helperCopy)
        || !QFile::setPermissions(cliCopy, open) || !QFile::setPermissions(helperCopy, open))
        return {};
    return cliCopy;
}

QStringList FileNames(const QString& folder)
{
    // Without Hidden and System, dot files and broken symbolic links would be missing from the
    // list, and a leftover of that kind would go unnoticed.
    QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    return names;
}

bool WriteFileAt(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as a failure and is not continued.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // close() stands first so that it runs even when the write failed; its own error also makes
    // the result false.
    return ::close(fd) == 0 && written;
}

QByteArray ReadFileAt(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes("");
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, n);
    ::close(fd);
    // A read error discards the blocks already read, so a caller never takes part of a file for
    // the whole.
    return n < 0 ? QByteArray() : bytes;
}

QList<QByteArray> EntryNamesAt(int folderFd)
{
    QList<QByteArray> names;
    // Opening "." gives a descriptor with its own read position. The listing therefore starts at
    // the first entry on each call, and closedir() below closes this descriptor and not the
    // caller's.
    const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        // fdopendir() takes over the descriptor only when it succeeds; after a failure it still
        // has to be closed here.
        if (fd >= 0)
            ::close(fd);
        return names;
    }
    while (const struct dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    // Sorted by byte value, whatever the locale: "B" comes before "a".
    std::sort(names.begin(), names.end());
    return names;
}

// A folder that cannot be opened gives an empty list, just as an empty folder does.
QList<QByteArray> EntryNames(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QList<QByteArray> names = EntryNamesAt(fd);
    ::close(fd);
    return names;
}

QByteArray StoredSpelling(const QByteArray& path)
{
    // Without a slash, lastIndexOf gives -1: the folder part is then empty, the whole path is the
    // name, and the current folder is searched. The result gets no "./" in front.
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = path.left(slash + 1);
    const QByteArray name = path.mid(slash + 1);
    const QList<QByteArray> names = EntryNames(folder.isEmpty() ? QByteArray(".") : folder);
    // The exact name is looked for among all entries first. Otherwise, with both "A.nsf" and
    // "a.nsf" present, asking for "a.nsf" would find "A.nsf", which sorts earlier.
    if (names.contains(name))
        return path;
    for (const QByteArray& entry : names) {
        if (QString::fromUtf8(entry).compare(QString::fromUtf8(name), Qt::CaseInsensitive) == 0)
            return folder + entry;
    }
    return path;
}

// The path must be absolute, or its first part would be read as the URL's host. Slashes stay as
// they are, a byte E9 becomes %E9 and a percent sign becomes %25, so the exact bytes can be
// recovered from the URL.
QUrl FileUrl(const QByteArray& path)
{
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"), QUrl::StrictMode);
}

// Call it before the job starts, as signals sent earlier are lost. Each signal goes into a list of
// its own and into events, which alone shows the order between different signals. The connections
// end with the job, but the records are not cleared and add up over several jobs.
void TestListJobs::Follow(ListJob& job)
{
    auto onOff = [](bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); };
    QObject::connect(&job, &ListJob::statusText, &job, [this](const QString& text) {
        statusTexts.append(text);
        events.append(QStringLiteral("status ") + text);
    });
    QObject::connect(&job, &ListJob::windowEnabled, &job, [this, onOff](bool enabled) {
        mainWindowEnabled.append(enabled);
        events.append(QStringLiteral("window ") + onOff(enabled));
    });
    QObject::connect(&job, &ListJob::toolbarAndListEnabled, &job, [this, onOff](bool enabled) {
        toolbarAndListEnabled.append(enabled);
        events.append(QStringLiteral("toolbar and list ") + onOff(enabled));
    });
}

void TestListJobs::AddFiles(FileList& list, const QStringList& picked)
{
    AddJob job(list);
    Follow(job);
    job.AddFiles(picked, *this);
}

void TestListJobs::AddDroppedFiles(FileList& list, const QMimeData* data)
{
    AddJob job(list);
    Follow(job);
    job.AddDroppedFiles(data, *this);
}

void TestListJobs::AddPaths(FileList& list, const QList<QByteArray>& paths)
{
    AddJob job(list);
    Follow(job);
    job.AddPaths(paths, *this);
}

void TestListJobs::AddTree(FileList& list, const QList<QByteArray>& paths)
{
    AddJob job(list);
    Follow(job);
    job.AddTree(paths, *this);
}

void TestListJobs::RemoveSelected(FileList& list, const QList<int>& selected)
{
    RemoveJob job(list);
    Follow(job);
    // This job is given no progress object, so the call itself passes on neither the stop flag nor
    // a place to report steps.
    job.RemoveSelected(selected);
}

void TestListJobs::RefreshPreviews(FileList& list)
{
    RefreshJob job(list);
    Follow(job);
    job.RefreshPreviews(*this);
}

void TestListJobs::RenameFiles(FileList& list, const AppSettings& settings, Prompter& prompter,
                               FileSystem& fs, const RenameOptions& options)
{
    ListRenameJob job(list);
    Follow(job);
    job.RenameFiles(settings, prompter, *this, fs, options);
}

void DropFiles(TestListJobs& jobs, FileList& list, const QStringList& paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime.setUrls(urls);
    jobs.AddDroppedFiles(list, &mime);
}

void DropFileAt(TestListJobs& jobs, FileList& list, const QByteArray& path)
{
    QMimeData mime;
    mime.setUrls({FileUrl(path)});
    jobs.AddDroppedFiles(list, &mime);
}

bool WaitForPlan(FileList& list)
{
    // Waits 30 seconds at most. Other pending events are handled meanwhile, so more than the plan
    // may have changed on return.
    return QTest::qWaitFor([&list] { return !list.PlanPending(); }, 30000);
}

// Moves the settings store only: XDG_STATE_HOME is left as it is, so unlike with ConfigSandbox the
// rename journal stays where it was.
StoreFolder::StoreFolder(const QString& folder)
{
    m_old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

StoreFolder::~StoreFolder()
{
    qputenv("XDG_CONFIG_HOME", m_old);
}

// QCOMPARE returns from this function at the first difference, so later fields are not compared
// and the caller carries on unless it checks for the failure. A field added to AppSettings needs a
// line here, or a difference in it goes unseen.
void CompareSettings(const AppSettings& actual, const AppSettings& expected)
{
    QCOMPARE(actual.Format, expected.Format);
    QCOMPARE(actual.ConfirmRename, expected.ConfirmRename);
    QCOMPARE(actual.Vrc6Text, expected.Vrc6Text);
    QCOMPARE(actual.Vrc7Text, expected.Vrc7Text);
    QCOMPARE(actual.FdsText, expected.FdsText);
    QCOMPARE(actual.Mmc5Text, expected.Mmc5Text);
    QCOMPARE(actual.Namco106Text, expected.Namco106Text);
    QCOMPARE(actual.SunsoftText, expected.SunsoftText);
    QCOMPARE(actual.UnknownArtist, expected.UnknownArtist);
    QCOMPARE(actual.UnknownTitle, expected.UnknownTitle);
    QCOMPARE(actual.UnknownCopyright, expected.UnknownCopyright);
    QCOMPARE(actual.NumberDuplicates, expected.NumberDuplicates);
    QCOMPARE(actual.PlainAsciiNames, expected.PlainAsciiNames);
}

}  // namespace chiplore::test
