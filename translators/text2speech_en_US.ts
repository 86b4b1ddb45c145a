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
    <name>HomeModel</name>
    <message>
        <source>IDS_EMPTY_PROJECT_NAME</source>
        <translation>The project name is empty.</translation>
    </message>
    <message>
        <source>IDS_EMPTY_DEFAULT_VOCIE</source>
        <translation>The default voice is empty.</translation>
    </message>
    <message>
        <source>IDS_IMPORT_NOT_LOCAL</source>
        <translation>“%1” is not a file on this computer.</translation>
    </message>
    <message>
        <source>IDS_IMPORT_NOT_FILE</source>
        <translation>“%1” is not a file.</translation>
    </message>
    <message>
        <source>IDS_IMPORT_UNREADABLE</source>
        <translation>“%1” cannot be read: %2</translation>
    </message>
    <message>
        <source>IDS_IMPORT_TOO_LARGE</source>
        <translation>“%1” is too large to import (%2). Files up to %3 can be imported.</translation>
    </message>
    <message>
        <source>IDS_IMPORT_NOT_TEXT</source>
        <translation>“%1” is not a text file. Text in UTF-8, text with a byte order mark (UTF-16, UTF-32) and HTML files with a declared charset can be imported.</translation>
    </message>
    <message>
        <source>IDS_IMPORT_CREATE_FAILED</source>
        <translation>No project could be made for “%1”: %2</translation>
    </message>
    <message>
        <source>IDS_IMPORT_STORE_FAILED</source>
        <translation>The text of “%1” could not be stored: %2</translation>
    </message>
</context>
<context>
    <name>ProjectsModel</name>
    <message>
        <source>IDS_CONFIRM_TO_REMOVE?</source>
        <translation>Confirm to delete?</translation>
    </message>
    <message>
        <source>IDS_REMOVE_PROJECT_FAILED</source>
        <translation>The project “%1” could not be deleted: %2</translation>
    </message>
</context>
<context>
    <name>ProjectSettingFormModel</name>
    <message>
        <source>IDS_EMPTY_PROJECT_NAME</source>
        <translation>The project name is empty.</translation>
    </message>
    <message>
        <source>IDS_EMPTY_DEFAULT_VOCIE</source>
        <translation>The default voice is empty.</translation>
    </message>
    <message>
        <source>IDS_SPEED_OUT_OF_RANGE</source>
        <translation>The speed must be between 0.1x and 2.0x.</translation>
    </message>
</context>
</TS>
