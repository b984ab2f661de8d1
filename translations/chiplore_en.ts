<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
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
        <source>: could not be listened to: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: track %2: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No track&apos;s end was found.

</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lengths found for %1 of %2 tracks in %3 of %4 files. Save them into the files (tracks that have a length keep it)?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not every file could be written:

</source>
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
</context>
</TS>
