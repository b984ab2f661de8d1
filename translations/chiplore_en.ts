<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>chiplore::AudioExport</name>
    <message>
        <source>the WAV header is not where it was written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it stopped answering</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the player sent more than it said</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the player sent no head</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; exists already</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; cannot be written: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the player ended before the end of the track</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; cannot be written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; cannot be reached: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the folder &apos;%1&apos; cannot be made: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::ChangeSet</name>
    <message>
        <source>The folder for kept copies &apos;%1&apos; cannot be made: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder for kept copies &apos;%1&apos; is not the user&apos;s own.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The rename journal &apos;%1&apos; cannot be written: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its old bytes cannot be kept for undo: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its old bytes are larger than 16 MiB and are not kept: this save cannot be undone</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::ColumnChooser</name>
    <message>
        <source>Move &quot;%1&quot; left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move &quot;%1&quot; right</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::CommandLine</name>
    <message>
        <source>Renames NES Sound Format (NSF) files after their headers.
The NSF files given, and every NSF file under each folder given, are listed at start, as if dropped on the list: other files, hidden files and folders are skipped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NSF files, and folders of them, to list.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::Conversion</name>
    <message>
        <source>%1 is in use: not converted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its M3U list (%1) does not read: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>there is no journal to record in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>an NSF file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>an NSF2 file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NSFe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the M3U&apos;s loop times are not kept in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the M3U&apos;s lines for tracks past the last (%1) are not kept</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the M3U&apos;s other lines (comments, other files) are not kept in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tracks not in the play order (%1) join it in the M3U list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>track authors (taut)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the sound effect list (psfx)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the free text (text)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the mixing levels (mixe)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the region part (regn)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the VRC7 part</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the part 0x%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the %1 part</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is an %1 file already</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has no program data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has header version %1, which this program does not convert</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has a BANK part that maps every slot to bank 0, which an NSF header cannot say</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its first song (%1) is no song: the new file starts at song 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has program data too long for an NSF2 header to measure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not kept in an NSF file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the Dendy play speed (RATE) is not kept in an NSF file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the NSF2 flags (non-returning init, suppressed play, IRQ) are not kept in an NSF file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>undo cannot be recorded: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::ExportDialog</name>
    <message>
        <source>Export audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 track(s) of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every track of %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every track of %1 files, each file&apos;s in a folder of its own</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export into</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Format:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Names:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Each track&apos;s own length (else 2:30) and fade</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every track:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> s fade</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Length:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%v of %m</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown field %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a folder to export into.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, track %1: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exported 1 track</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exported %1 tracks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; %1 not:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (stopped)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
… and %1 more</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::FileCheck</name>
    <message>
        <source>has no songs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its first song is 0; songs count from 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its first song (%1) is past its last (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its region byte has bits set that mean nothing (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its sound chip byte has bits set that mean nothing (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it loads at %1, below %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has two %1 parts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has a part every reader must know that this program does not (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its %1 part&apos;s last text has no NUL at its end</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its %1 part&apos;s text %2 is not UTF-8</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its %1 part names %2 tracks; it has %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its %1 part&apos;s length (%2) is no multiple of 4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its %1 part gives %2 tracks; it has %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its %1 part names track %2; it has %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its RATE part&apos;s length (%1) is not 2, 4 or 6</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its BANK part holds %1 banks; there are 8</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its NSF2 part&apos;s length (%1) is not 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its NSF2 part has flag bits set that mean nothing (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its regn part is empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a part at byte %1 runs past the end of the file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has no INFO part</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its INFO part holds %1 bytes; it needs 9</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its INFO part comes after its DATA part</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has no DATA part</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its DATA part is empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has no NEND part at its end</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 bytes follow its NEND part</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it ends at byte %1, within its 128-byte header</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its version is %1; NSF files are version 1 or 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its %1 fills all 32 bytes without a zero byte at its end</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its NTSC play speed is 0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its PAL play speed is 0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its bytes $7C to $7F, kept for later, are not all zero</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its NSF2 flags have bits set that mean nothing (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its program length (%1 bytes) runs past the end of the file (%2 bytes follow the header)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its metadata holds a %1 part, which only an NSFe file may hold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it holds no program bytes after its header</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is not an NSF, NSF2 or NSFe file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not in the list&apos;s folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 has %2 tracks, not %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its %1 (%2) does not read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fade</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no such ordinary file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file is too large</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>input/output error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Problem: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot be read: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Problem: %1%2 (%3)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::FileList</name>
    <message>
        <source>title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>artist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>copyright</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>header text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 read as %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Will be renamed to &apos;%1&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Already has this name: the file stays as it is.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Will not be renamed: another file in its folder already has the name &apos;%1&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Will not be renamed: a file above it in the list gets the name &apos;%1&apos; first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Will not be renamed: &apos;%1&apos; is longer than the folder&apos;s file system allows.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Will not be renamed: &apos;%1&apos; would hide the file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Will not be renamed: the file can no longer be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Will not be renamed: its folder cannot be written to (a read-only file system, or no permission).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its M3U list %1 goes along as %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Will not be renamed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
The last rename left it: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
The name is not UTF-8; it is shown as read in %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current Filename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Staged: not saved yet (was %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Staged: not saved yet (was &quot;%1&quot;)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::FileSave</name>
    <message>
        <source>the file changed while it was saved</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no such ordinary file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is a symbolic link: not changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not an ordinary file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>another program is saving the file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is larger than %2 MiB: not read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>input/output error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 exists already</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file is too short</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a new copy cannot be made beside it: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the new copy did not reach the disk: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the write failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the write did not reach the disk: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the new copy could not take its place: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its extended attributes cannot be kept: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::FilterBar</name>
    <message>
        <source>Filter by name, title, artist, ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::FsError</name>
    <message>
        <source>none</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>exists</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>name too long</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>read-only file system</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no space left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not an ordinary file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>input/output error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>other error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::Journal</name>
    <message>
        <source>The folder of the rename journal &apos;%1&apos; cannot be made: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder of the rename journal &apos;%1&apos; is not a folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder of the rename journal &apos;%1&apos; cannot be opened: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it belongs to another user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>other users may enter it (mode %1, not 700)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder of the rename journal &apos;%1&apos; is not used: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The rename journal &apos;%1&apos; is a symbolic link; it is not used.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The rename journal &apos;%1&apos; cannot be opened: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>other users may write it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it does not begin with the journal&apos;s first line</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The rename journal &apos;%1&apos; is not used: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The rename journal &apos;%1&apos; cannot be locked: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The rename journal &apos;%1&apos; is locked by another program.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo cannot be recorded: the disk holding %1 is full.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo cannot be recorded: %1 could not be written (%2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The rename journal cannot be synced: &apos;%1&apos;: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::LengthSearch</name>
    <message>
        <source>it stopped answering</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the player sent what it should not</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>stopped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the player sent nothing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>loop: intro %1, loop %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>falls silent at %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no end found in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no end found: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::ListAccessible</name>
    <message>
        <source>Files</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::Metadata</name>
    <message>
        <source>has a part cut short at the end of the file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has a part that runs past the end of the file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has a part in its metadata that only an NSFe file may hold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has two INFO parts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has its INFO part after its DATA part</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has two DATA parts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has no end mark (NEND)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has no INFO part</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has no DATA part</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1: the track number does not read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has two %1 parts: not changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has a part this program does not know (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has a part this program does not know: not changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has a %1 part that names more tracks than it has</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has an INFO part too short to read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: not changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not an NSF file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has program data that runs past the end of the file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has program data that runs past the end of the file: not changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no such ordinary file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is larger than %2 MiB: not read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file is too large</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>input/output error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>there is no track %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a text is longer than the header holds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a text has a character the header cannot hold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its M3U list (%1): %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1: there is no track %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1: the %2 does not read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fade</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its M3U track list does not read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its M3U track list does not read: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is a symbolic link: not changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>an NSF file has no parts to write</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has program data too long for its header to measure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file cannot be looked up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the name on disk differs in letter case</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>an NSF file has no place for a ripper</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>an M3U track list has no place for a track&apos;s author</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has no M3U track list beside it (%1)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::Planner</name>
    <message>
        <source>Its M3U list %1 is a symbolic link: not changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its M3U list %1 is larger than 4 MiB: not read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its M3U list %1 cannot be written: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The name &apos;%1&apos; of its M3U list is already in use in this folder.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::PlayHelper</name>
    <message>
        <source>the player ended with status %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the emulator ran far longer than the track</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the emulator tried to do what a player never needs to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the emulator crashed (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the player ended abnormally</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the player program %1 could not be started: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it stopped answering</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the player sent a line too long</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the player sent no head</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the player program is not the one this program knows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file could not be read: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file is too large to be a tune</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the player could not restrict itself: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not a tune the program can listen to: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it has no track %1 (it has %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not a tune (too short)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not an NSF or NSFe file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not a playable tune: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it holds no tracks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the track could not be started: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the emulator stopped: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a chunk runs past the end of the file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its INFO chunk is too short</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it has no DATA chunk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it has no INFO chunk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it holds no songs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its code would load below $6000</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it holds no program data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>there is no song %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the init routine did not return within %1 cycles</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the init routine ran an instruction the processor cannot run (%1 at %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>play call %1 did not return within %2 cycles</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>play call %1 ran an instruction the processor cannot run (%2 at %3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its play calls use more processor time than the console has</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it makes no sound</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it neither repeats nor falls silent within %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it cannot be opened: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the player could not be started: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the samples could not be written: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::PlayerBar</name>
    <message>
        <source>Player</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous track</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous track (Page Up)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next track</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next track (Page Down)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position (Left and Right: 5 seconds)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voices</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mute voices or play one alone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Volume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go on to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>What plays after a file&apos;s last track</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This file&apos;s first track</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The next file in the list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (Space)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play alone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All voices</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::RenameMessages</name>
    <message>
        <source>The file &apos;%1&apos; could not be renamed! Skipping...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its M3U list %1 could not be rewritten: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its M3U list %1 could not be renamed: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; could not be renamed to &apos;%2&apos;.

The filename is already in use, skipping...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The system says: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its M3U list %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The system refused the rename: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The rename journal cannot be written, so this batch cannot be undone in full.

%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 file could not be renamed. It stays in the list; its tooltip says why.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 files could not be renamed. They stay in the list; the tooltip of each says why.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The name &apos;%1&apos; is already in use in this folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An earlier file of this batch took the name &apos;%1&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The name &apos;%1&apos; is longer than the folder&apos;s file system allows.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The name &apos;%1&apos; would hide the file or move it into another folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder cannot be written to, so the file cannot get the name &apos;%1&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm new filename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ok to rename, Cancel to skip.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go on without undo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::SettingsStore</name>
    <message>
        <source>is in a folder that cannot be looked into (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is a symbolic link that leads to no file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot be read (no permission)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot be opened (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is larger than 1 MiB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot be read (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds more than %1 @Variant values</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be looked at (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is a symbolic link, not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>could not be read for want of memory or temporary space</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is not in the INI form Qt reads</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings not saved: %1. %2 is left as it was.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the folder %1 cannot be made</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 stayed taken by another program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be made in that folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be taken</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> could not be read for want of memory or temporary space</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> is not in the INI form Qt reads</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> could not be written for want of temporary space</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> would grow larger than 1 MiB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> would hold more than %1 @Variant values</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> could not be checked for want of memory or temporary space</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> would not read back as it was written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> or its folder cannot be written</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::StatusTexts</name>
    <message>
        <source>Ready</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Working...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> file(s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Showing %1%2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::TagColumns</name>
    <message>
        <source>Title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Artist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ripper</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Songs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chips</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kind</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Length</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tracks titled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Header text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::TagEditing</name>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Discard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 has changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 have changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit tags</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit tags (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save changes (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Revert</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save the changes of the %1 shown? The filter hides %2 with changes, which stay staged.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2.

Save all the same?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> · shown rows only: %1 not shown still staged</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 could not be saved; their changes are still staged.

</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename the %1 shown? The filter hides %2, which keep their names.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Of the files shown, %1 not saved. Save them before the rename?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 not saved. Save them before the rename?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chiplore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 not saved. Save them?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::TagSave</name>
    <message>
        <source>Saved %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> · %1 failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> · %1 not saved (stopped)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::TrackPlayer</name>
    <message>
        <source>No sound output: no sound server or output device was found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This file could not be played: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the sound server did not open an output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the sound output failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No sound output: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No sound output: the sound output failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the player sent nothing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it stopped answering</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playing %1 of %2: %3 — %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (%1 part silent)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (%1 parts silent)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::Undo</name>
    <message>
        <source>Its file system is read-only.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It may not be written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It is gone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A symbolic link has its name; it is left alone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It changed since the save.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its old bytes were not kept.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its old bytes are no longer kept.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It is no save of this program.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its file system is mounted read-only.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its folder does not allow changes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its journal entry does not name it by its full path.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It is no longer a file: a folder or another kind of entry has its name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It cannot be read: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It is no longer the same file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It changed since it was made: it is kept.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its old name is in another folder; a batch never moves a file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its old name would hide it; a batch never renames a hidden file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its names are not ones a batch takes or gives.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It is not an NSF file; a batch renames only NSF files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its old name is taken by another file of this undo.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its old name is taken by another file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It changed since the rename.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The system refused the rename: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The rename journal cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The rename journal &apos;%1&apos; cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The rename journal cannot be written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The rename journal &apos;%1&apos; cannot be written: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its tune keeps its new name, so it does too.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo tag changes: 1 list it made is removed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo tag changes: %1 lists it made are removed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo conversion: 1 file it made is removed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo conversion: %1 files it made are removed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; %1 cannot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo tag changes: 1 file gets its old texts back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo tag changes: %1 files get their old texts back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo rename: 1 file gets its old name back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo rename: %1 files get their old names back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The last tag changes cannot be undone: 1 file cannot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The last tag changes cannot be undone: %1 files cannot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The last rename cannot be undone: 1 file cannot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The last rename cannot be undone: %1 files cannot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A batch is still running: the files it renames from now on can be undone later.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo tag changes: the last save cannot be undone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo rename: the last batch cannot be undone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo rename: nothing is left to undo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>an earlier session</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo tag changes: the save of %1, 1 file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo tag changes: the save of %1, %2 files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo rename: the batch of %1, 1 file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo rename: the batch of %1, %2 files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its M3U list %1 keeps its new name, so it does too.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::WidgetPrompter</name>
    <message>
        <source>Don&apos;t show again in this batch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename no further files in this batch</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::cli</name>
    <message>
        <source>settings not read: %1 %2; the defaults are used</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the naming format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>how header texts are read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is stored in the settings, which were not read: give %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Title:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Artist:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copyright:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Songs:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sound chip:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read as:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Problem:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kind:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ripper:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(%1, fade %2, sound effect)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(%1, fade %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Track %1:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>warning: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>warning: %1 Going on without undo.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 The batch stops before its next rename.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>would not be renamed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 The system says: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the working directory cannot be found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not renamed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not renamed: the batch stopped before it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the %1 would not read back as given in %2 under --encoding auto (give an encoding); nothing written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the %1 holds a character the header cannot store; nothing written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the %1 holds a character %2 cannot store; nothing written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the %1 is longer than %2 characters; nothing written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the %1 is longer than %2 bytes in %3; nothing written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not an NSF file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>could not be tagged: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--format has an unknown field %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>left alone: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>there is no batch to undo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 or %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the emulator has no %1 sound: that part is silent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the emulator has no %1 sound: those parts are silent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it has no voice %1 (its voices: %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>track %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>could not be listened to: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>track %1: the rendered sound does not bear out &quot;%2&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>could not be written: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>could not be converted: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>stopped: undo cannot be recorded: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not converted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the folder cannot be read: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the folder cannot be read to its end: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>an empty path names no file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is a folder, skipped (--recursive takes its files)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, skipped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>an NSFe file that %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a hidden file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not an ordinary file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot be read: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try &apos;chiplore-cli --help&apos; for more information.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the output could not be written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no command given</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--help takes nothing after it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--version takes nothing after it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>help takes one COMMAND at most</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>help knows no command &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown option &apos;%1&apos; (a command comes first)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown command &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 takes no value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is given twice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--loops needs a number from 1 to 99, not &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--track needs a track number from 1, not &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--fade needs a number of seconds from 0 to 600, not &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--max-seconds needs a number of seconds from 1 to 14400, not &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 does not go with &apos;%2&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 belongs to &apos;%2&apos;, not to &apos;%3&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 belongs to &apos;tag&apos;, not to &apos;%2&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 belongs to &apos;export&apos;, not to &apos;%2&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 needs a number of seconds from 0 to 86400, not &apos;%2&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--to belongs to &apos;convert&apos;, not to &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--to is given twice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--to needs nsfe, nsf2 or nsf, not &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--encoding belongs to &apos;info&apos;, &apos;rename&apos;, &apos;tag&apos; and &apos;convert&apos;, not to &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--encoding is given twice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--encoding needs windows-1252, shift-jis, utf-8 or auto, not &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown option &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>undo takes no paths</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 needs at least one PATH</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>export --all needs --output-dir DIR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>export --all writes every track into --output-dir: --output and --track do not go with it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>export needs --output FILE.wav (or --all --output-dir DIR)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--output-dir goes with --all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>export --output takes one FILE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--recursive does not go with &apos;export&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--format needs wav, flac, ogg, opus or mp3, not &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--name goes with --all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--name has an unknown field %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--mute and --solo do not go together</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--mute needs voice numbers from 1, such as 1,3, not &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--solo needs a voice number from 1, not &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>convert needs --to nsfe, nsf2 or nsf</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--overwrite goes with --write</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>m3u takes one FILE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tag needs at least one of --title, --artist, --copyright, --ripper and --track</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--track-title, --track-author, --track-time and --track-fade need --track N</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--track needs at least one of --track-title, --track-author, --track-time and --track-fade</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--track needs a track number from 1 to 256</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 needs a time such as 2:30 or 1:02.500</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--format needs a format with at least one % code, such as &apos;%T.nsf&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  chiplore-cli info [--json] PATH...
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  info       Shows each file&apos;s path, title, artist, copyright holder, song
             count and sound chips (in bit order, or &quot;Standard&quot;), its kind
             (nsf, nsf2, nsfe), ripper and tracks in play order: number,
             title, author, length and fade, from the file&apos;s chunks or the
             M3U list beside an NSF file (NAME.m3u). A path given that is not
             an NSF file is an error, named on stderr.
    --json   One JSON array of objects instead: path, title, artist,
             copyright, songs, chips (a list of names), chipBits, kind,
             ripper and tracks (number, title, author, durationMs, fadeMs,
             source; a time not known is null).
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  chiplore-cli rename [--format F] [--number-duplicates] [--ascii] [--dry-run]
                      [--no-undo] [--recursive] PATH...
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  rename     Renames each file after the naming format, within its own
             folder, with the program&apos;s own batch: a file is never replaced,
             and every rename goes into the journal that undo reads. Never
             asks; the confirmation setting does not apply. Prints one line
             per file, in list order: STATE&lt;TAB&gt;PATH&lt;TAB&gt;NEW-NAME.
    --format F    The naming format to use instead of the stored one (%T
                  title, %A artist, %C copyright, %S songs, %F sound chips;
                  fields such as %{title}, %{year}, %{songs.2}, %{title.upper}
                  and %{&apos; (&apos;artist&apos;)&apos;}). An unknown field is refused.
    --number-duplicates  A name in use becomes &quot;Name (2).nsf&quot;, the first
                  free number, instead of being skipped.
    --ascii       Names in plain ASCII: accents folded, other scripts written
                  in Latin letters, Japanese read as romaji.
    --dry-run     Changes nothing; STATE is what the batch would do: rename,
                  unchanged, taken, duplicate, too-long, invalid or unreadable.
                  The exit status is the one the run would give.
                  Without it STATE is what happened: renamed, or the state that
                  stopped the rename, or failed (the reason goes to stderr).
    --no-undo     Goes on when the journal cannot be written (a full disk),
                  without undo for the rest; without it the batch stops
                  before its next rename, names the journal and each file not
                  reached, and exits with 1.
    --recursive   Takes the NSF files of each folder and of its subfolders,
                  sorted by name per folder (info and tag take it too).
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  chiplore-cli tag [--title T] [--artist A] [--copyright C] [--dry-run] PATH...
  chiplore-cli tag [--ripper R] [--track N [--track-title T] [--track-author A]
                   [--track-time M:SS[.mmm]] [--track-fade M:SS[.mmm]]] PATH...
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  tag        Writes the given header fields into each file, as the file
             information dialog&apos;s Save does: trailing blanks go, an empty text
             or &quot;?&quot; becomes &quot;&lt;?&gt;&quot;, at most 31 characters, each character one
             the header can store. A field not given keeps its bytes. A text
             that breaks a rule is an error and nothing is written.
             An NSFe file keeps its texts in its chunks (UTF-8, any length);
             an NSF2 file in its header and its chunks. Such a file is
             written whole beside itself and renamed over the old one; only
             the chunks that change are rebuilt.
    --title T, --artist A, --copyright C
    --ripper R    NSFe and NSF2 files only.
    --track N     One track (counted from 1), with at least one of:
      --track-title T, --track-author A, --track-time M:SS[.mmm],
      --track-fade M:SS[.mmm]
                  For an NSF file these go into the M3U list beside it
                  (title, time and fade; the list must exist).
    --dry-run     Writes nothing; prints change&lt;TAB&gt;PATH&lt;TAB&gt;FIELD&lt;TAB&gt;OLD&lt;TAB&gt;NEW
                  for each change the run would make (FIELD: title, artist,
                  copyright, ripper, or track-N-title and the like). The exit
                  status is the one the run would give.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  chiplore-cli m3u FILE
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  m3u        Prints an M3U track list made from FILE&apos;s track data.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  chiplore-cli convert --to nsfe|nsf2|nsf [--dry-run] [--recursive] PATH...
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  convert    Makes a new file of the other form beside each file, named
             after its stem: STEM.nsfe; STEM.nsf, or STEM (NSF2).nsf where
             that is the file&apos;s own name; for nsf, STEM.nsf (or STEM (NSF).nsf)
             and STEM.m3u with every track&apos;s title, time and fade in play
             order. Program bytes, addresses, banks, speeds, region, chips
             and NSF2 flags are kept unchanged, and every metadata part the
             new form can hold byte for byte. What it cannot hold is said
             first, loses&lt;TAB&gt;PATH&lt;TAB&gt;WHAT; then converted&lt;TAB&gt;PATH&lt;TAB&gt;NAME
             for each file made. A name in use skips the file (on stderr,
             with the reason); a file is never replaced and the source is
             left as it is. Each file made is in the journal: undo removes
             it while it is unchanged.
    --to F        nsfe, nsf2 or nsf.
    --dry-run     Writes nothing; prints the same lines, with convert for
                  converted.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  chiplore-cli check [--json] [--recursive] PATH...
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  check      Checks each file against the rules of its form (NSF, NSF2,
             NSFe) and each M3U list (named, or the one beside an NSF file)
             against the files it names. Prints one line per problem,
             PROBLEM&lt;TAB&gt;PATH&lt;TAB&gt;CODE&lt;TAB&gt;WHAT, CODE a word that stays the
             same for its rule (songs-zero, chunk-past-end, m3u-bad-time, ...);
             a file that keeps every rule prints nothing. Exit status 1 when
             a problem was found or a file could not be read.
    --json   One JSON array of objects instead: path, code, what.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  chiplore-cli undo [--dry-run]
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  undo       Renames the files of the newest batch that can still be undone,
             whether Chiplore or chiplore-cli ran it, back to their old names,
             newest first, never replacing a file; prints restored&lt;TAB&gt;PATH for
             each. A file that is gone, is no longer the same file, whose old
             name is taken, whose folder refuses changes, or that no batch
             renamed so, is left alone and named on stderr with the reason; it
             stays undoable. Run again, undo takes the batch before, and so on.
    --dry-run     Changes nothing; prints STATE&lt;TAB&gt;PATH&lt;TAB&gt;OLD-NAME for each
                  file: restore, gone, replaced, taken, read-only, failed or
                  refused. The exit status is the one the run would give.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  chiplore-cli export [--track N] [--seconds S] [--fade S] [--format F]
                      [--mute LIST | --solo N] --output OUT FILE
  chiplore-cli export --all [--seconds S] [--fade S] [--format F] [--name TEMPLATE]
                      [--mute LIST | --solo N] --output-dir DIR FILE...
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  export     Plays a track into a new audio file with the program&apos;s player,
             which runs the emulator in a process of its own: WAV, FLAC,
             Ogg Vorbis, Opus (48,000 Hz) or MP3, tagged with the track&apos;s
             title, artist, album (the game), track number, year and ripper.
             A file is never replaced: a name in use is an error.
             A file that is not a playable tune is an error, with the reason.
    --track N      The track, counted from 1 (default: the start song).
    --seconds S    How long it plays before it fades (default: the length
                   the file gives, else 150).
    --fade S       How long it fades at the end (default: the file&apos;s, else 8).
    --output OUT   The file to write; its ending (.wav, .flac, .ogg, .opus,
                   .mp3) chooses the format, any other is WAV.
    --format F     wav, flac, ogg, opus or mp3, whatever the ending.
    --mute LIST    Silences the voices numbered (from 1, such as 1,3): Square 1,
                   Square 2, Triangle, Noise, DMC, then the expansion voices.
    --solo N       Plays voice N alone.
    --all          Every track of each FILE, one file a track in --output-dir
                   DIR (made when missing), named &quot;NN Title&quot; after the
                   track&apos;s number and title (the file&apos;s title where the track
                   has none); with several FILEs each one&apos;s tracks go into a
                   folder named after it. Prints each file written.
    --name TEMPLATE  Names the tracks of --all: %{track} (%{track.2} padded),
                   %{tracktitle}, %{trackauthor}, %{count}, and the file&apos;s
                   %{title}, %{artist}, %{copyright}, %{year}, %{ripper},
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  --encoding E   How the NSF header&apos;s texts are read, instead of the stored
                 &quot;Header text&quot; setting: windows-1252 (the default),
                 shift-jis, utf-8, or auto (each field found out apart:
                 ASCII, UTF-8, Shift-JIS that reads like Japanese, else
                 Windows-1252). info --json gives for each text its
                 encoding (titleEncoding, ...: windows-1252, shift-jis,
                 utf-8 or ascii) and the header field&apos;s 32 bytes
                 (titleBase64, ...). tag writes each text in the encoding
                 it was read with, counting bytes: at most 31, never half
                 a character. NSFe and NSF2 chunk texts are always UTF-8.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The stored naming format and replacement texts come from the settings store
($XDG_CONFIG_HOME/Harrowfen.ini), which chiplore-cli reads and never writes; the
journal is kept under $XDG_STATE_HOME/chiplore/. In printed paths and texts a
control character shows as \xHH and a backslash as \\.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Usage:
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  chiplore-cli help [COMMAND] | COMMAND --help
  chiplore-cli --help | --version

Reads and renames NES Sound Format files (NSF, NSF2 and NSFe) with the same
core as Chiplore,
without a display. Paths are taken as the bytes given, in the order given; a
folder is skipped with a warning unless --recursive is given. Files that are
not NSF files are skipped, as the program&apos;s list skips them.

Commands:
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>info, rename and tag also take:
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>warning:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit status:
  0  every file was handled as asked (renamed or already named; tagged;
     undone; exported)
  1  some file was not; each one is named on stderr with the reason (a
     path named and skipped counts: a folder without --recursive, a
     file that is not an NSF file)
  2  usage error
</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::frmAbout</name>
    <message>
        <source>version %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Email:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Homepage:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This program is freeware</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::frmEditTags</name>
    <message>
        <source>Title:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Artist:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copyright:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ripper:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit tags</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit tags of %1 files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;multiple values&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An NSF file has no place for a ripper.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing is written until &quot;Save changes&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::frmInfo</name>
    <message>
        <source>File information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save the changes to %1?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Discard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filename:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Title:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Artist:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copyright:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Songs:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sound Chip:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add track titles…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to show info...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Written as %1, at most %2 bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Standard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to save file...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ripper:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tracks:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Author</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Length</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fade</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export audio…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Double-click to play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A sound effect; double-click to play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (and %2 more)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2.

Save all the same?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Track %1: &quot;%2&quot; is not a time such as 2:30 or 1:02.500.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Staged: not saved yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Staged: not saved yet (was %1)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::frmMain</name>
    <message>
        <source>Chiplore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drop your NSF files here</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export audio…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find track lengths</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove selected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo rename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> · shown rows only: %1 not shown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Renamed %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> · %1 stay</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> · %1 not reached</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add NSF Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NSF Files (*.nsf);;All Files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add NSF Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show player</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit tags</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Revert</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open containing folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove from list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Convert to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select the rows that will not be renamed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Convert to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No file can be converted:

</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: 1 file is made beside its source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2 files are made beside their sources</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; %1 cannot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>. Some of what it holds is not kept: see the details.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>. Some of what they hold is not kept: see the details.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo cannot be recorded: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Listening: %1 of %2 files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder &apos;%1&apos; could not be opened: no file manager took it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo tag changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This file was left alone:
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>These files were left alone:
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>

... and %1 more.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 will not be renamed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%v of %m</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop after the file at hand (Esc)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lengths found for %1 of %2 tracks · staged in %3 of %4 files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not every file could be listened to:

</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>chiplore::frmSettings</name>
    <message>
        <source>Konami VRCVI</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Konami VRCVII</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FDS Sound</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MMC5 Audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Namco 106</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sunsoft FME - 7</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown Title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown Artist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown Copyright</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%T = Title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%A = Artist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%C = Copyright Holder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%S = Number Of Songs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%F = Extra Sound Chip Features</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename Format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Beside the codes: %{title} %{artist} %{copyright} %{year} %{company} %{ripper}
%{songs} %{chips} %{kind} %{folder}; %{songs.2} pads with zeros, %{title.lower},
%{title.upper} and %{title.title} set the letter case, and %{&apos; (&apos;artist&apos;)&apos;} puts
the quoted texts around a field only when it is known.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replacements</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manually confirm each renaming</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>When a name is in use:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>skip it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>number it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Names in plain ASCII</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Header text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ok</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preview: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preview: no file is listed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preview: the file does not read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown field %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not a valid format...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>One or more charachters were invalid and have been removed...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
