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
    <name>VoiceSelectorModel</name>
    <message>
        <source>Network connection error!</source>
        <translation>Network connection error!</translation>
    </message>
    <message>
        <source>Progress: %1%</source>
        <translation>Progress: %1%</translation>
    </message>
    <message>
        <source>IDS_FIND_INSTALLED_VOICE_FAILED</source>
        <translation>Installing voice failed.</translation>
    </message>
    <message>
        <source>IDS_CONFIRM_REMOVE_VOICE?</source>
        <translation>Confirm to delete voice?</translation>
    </message>
    <message>
        <source>The sample could not be played.</source>
        <translation>The sample could not be played.</translation>
    </message>
    <message>
        <source>The voice could not be deleted.</source>
        <translation>The voice could not be deleted.</translation>
    </message>
</context>
</TS>
