<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>chiplore::frmMain</name>
    <message>
        <source>Add files</source>
        <translation>Dateien hinzufügen</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 [%2]</translation>
    </message>
</context>
<context>
    <name>chiplore::cli</name>
    <message>
        <source>there is no batch to undo</source>
        <translation>es gibt keinen Stapel zum Rückgängigmachen</translation>
    </message>
    <message>
        <source>rename</source>
        <translation>umbenennen</translation>
    </message>
    <message>
        <source>PROBLEM</source>
        <translation>PROBLEM-DE</translation>
    </message>
</context>
<context>
    <name>chiplore::FileSave</name>
    <message>
        <source>permission denied</source>
        <translation>Zugriff verweigert</translation>
    </message>
</context>
<context>
    <name>chiplore::PlayHelper</name>
    <message>
        <source>it has no track %1 (it has %2)</source>
        <translation>Stück %1 fehlt (es hat %2)</translation>
    </message>
    <message>
        <source>it is not a tune the program can listen to: %1</source>
        <translation>keine Melodie, die das Programm anhören kann: %1</translation>
    </message>
    <message>
        <source>it is not an NSF or NSFe file</source>
        <translation>keine NSF- oder NSFe-Datei</translation>
    </message>
</context>
<context>
    <name>chiplore::FileCheck</name>
    <message>
        <source>has no songs</source>
        <translation>hat keine Stücke</translation>
    </message>
</context>
</TS>
