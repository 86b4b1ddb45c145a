<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>Parlona Text to Speech Converter for Mac</source>
        <translation>Parlona Text to Speech Converter for Mac</translation>
    </message>
</context>
<context>
    <name>MessageBoxContext</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>ProjectModel</name>
    <message>
        <source>IDS_NO_DEFAULT_VOICE</source>
        <translation>No default voice assigned</translation>
    </message>
    <message>
        <source>IDS_CONFIRM_TO_REMOVE_SEG?</source>
        <translation>Confirm to delete this text segment?</translation>
    </message>
    <message>
        <source>Voice %1(%2) is unavailable. Please select another voice.</source>
        <translation>Voice %1(%2) is unavailable. Please select another voice.</translation>
    </message>
    <message>
        <source>IDS_ERROR_OCCURED.</source>
        <translation>An error occurred.</translation>
    </message>
    <message>
        <source>Converting...</source>
        <translation>Converting...</translation>
    </message>
    <message>
        <source>Converting...%1%</source>
        <translation>Converting...%1%</translation>
    </message>
    <message>
        <source>IDS_INVALID_VOICE</source>
        <translation>Invalid voice</translation>
    </message>
    <message>
        <source>Exported Completed!</source>
        <translation>Exported Completed!</translation>
    </message>
    <message>
        <source>The project file &quot;manifest&quot; could not be read, so the name was not changed.</source>
        <translation>The project file &quot;manifest&quot; could not be read, so the name was not changed.</translation>
    </message>
    <message>
        <source>Choose a folder to export into.</source>
        <translation>Choose a folder to export into.</translation>
    </message>
    <message>
        <source>Unknown audio format: %1</source>
        <translation>Unknown audio format: %1</translation>
    </message>
    <message>
        <source>Unknown text format: %1</source>
        <translation>Unknown text format: %1</translation>
    </message>
    <message>
        <source>The segment to export no longer exists.</source>
        <translation>The segment to export no longer exists.</translation>
    </message>
    <message>
        <source>The project has no text to export.</source>
        <translation>The project has no text to export.</translation>
    </message>
</context>
</TS>
