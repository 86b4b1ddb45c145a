<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AboutForm</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ExportSetting</name>
    <message>
        <source>IDS_TITLE_EXPORT_SETTING</source>
        <translation>Export Settings</translation>
    </message>
    <message>
        <source>IDS_SELECT_EXPORT_SAVE_PATH</source>
        <translation>Save Path</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Save Path:</source>
        <translation>Save Path:</translation>
    </message>
    <message>
        <source>Change...</source>
        <translation>Change...</translation>
    </message>
    <message>
        <source>Audio Files:</source>
        <translation>Audio Files:</translation>
    </message>
    <message>
        <source>Separated audio files</source>
        <translation>Separated audio files</translation>
    </message>
    <message>
        <source>Combine into one audio</source>
        <translation>Combine into one audio</translation>
    </message>
    <message>
        <source>Text Files:</source>
        <translation>Text Files:</translation>
    </message>
    <message>
        <source>Text Files(*.txt)</source>
        <translation>Text Files(*.txt)</translation>
    </message>
    <message>
        <source>PDF Files(*.pdf)</source>
        <translation>PDF Files(*.pdf)</translation>
    </message>
    <message>
        <source>HTML Files(*.html)</source>
        <translation>HTML Files(*.html)</translation>
    </message>
    <message>
        <source>Show Speaker:</source>
        <translation>Show Speaker:</translation>
    </message>
</context>
<context>
    <name>home</name>
    <message>
        <source>IDS_SELECT_CONVERT_FILES</source>
        <translation>Select the files to convert</translation>
    </message>
    <message>
        <source>Txt Files (*.txt)</source>
        <translation>Txt Files (*.txt)</translation>
    </message>
    <message>
        <source>Html Files (*.html *.htm)</source>
        <translation>Html Files (*.html *.htm)</translation>
    </message>
    <message>
        <source>Your Powerful &amp; Professional Text-to-Speech Tool</source>
        <translation>Your Powerful &amp; Professional Text-to-Speech Tool</translation>
    </message>
    <message>
        <source>The fastest &amp; easiest way to convert any written text into spoken words</source>
        <translation>The fastest &amp; easiest way to convert any written text into spoken words</translation>
    </message>
    <message>
        <source>Text to Speech</source>
        <translation>Text to Speech</translation>
    </message>
    <message>
        <source>Transform text into natural-sounding speech with Text-to-Speech solution</source>
        <translation>Transform text into natural-sounding speech with Text-to-Speech solution</translation>
    </message>
    <message>
        <source>File Converter</source>
        <translation>File Converter</translation>
    </message>
    <message>
        <source>Effortlessly batch convert text from txt, html, and other files into audio (MP3, WAV, AAC)</source>
        <translation>Effortlessly batch convert text from txt, html, and other files into audio (MP3, WAV, AAC)</translation>
    </message>
    <message>
        <source>Voice Cloning</source>
        <translation>Voice Cloning</translation>
    </message>
    <message>
        <source>Easily add a personal touch to every audio creation by cloning your own voice</source>
        <translation>Easily add a personal touch to every audio creation by cloning your own voice</translation>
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
        <translation>Choose a default voice.</translation>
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
        <translation>“%1” is not a text file.</translation>
    </message>
    <message>
        <source>IDS_IMPORT_DAMAGED</source>
        <translation>“%1” cannot be read: it is damaged, protected by a password or not of the type its name says.</translation>
    </message>
    <message>
        <source>IDS_IMPORT_UNSUPPORTED</source>
        <translation>“%1” is of a type that cannot be imported. Text, HTML, Markdown, EPUB, DOCX, ODT and PDF files can be imported.</translation>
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
    <name>MainHeader</name>
    <message>
        <source>Projects</source>
        <translation>Projects</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
</context>
<context>
    <name>MainLeft</name>
    <message>
        <source>Home</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>Projects</source>
        <translation>Projects</translation>
    </message>
    <message>
        <source>Voices</source>
        <translation>Voices</translation>
    </message>
    <message>
        <source>Voice Cloning</source>
        <translation>Voice Cloning</translation>
    </message>
</context>
<context>
    <name>MainModel</name>
    <message>
        <source>This version of Parlona software has become obsolete. Please download the latest version to install on your computer.</source>
        <translation>This version of Parlona software has become obsolete. Please download the latest version to install on your computer.</translation>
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
    <name>MySettingForm</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>Project</name>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>Project_ControlBar</name>
    <message>
        <source>IDS_CTRL_SETTINGS</source>
        <translation>The project settings</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Play All</source>
        <translation>Play All</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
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
        <source>IDS_ERROR_OCCURED.</source>
        <translation>An error occurred.</translation>
    </message>
    <message>
        <source>IDS_INVALID_VOICE</source>
        <translation>Invalid voice</translation>
    </message>
    <message>
        <source>Exported Completed!</source>
        <translation>Export completed!</translation>
    </message>
    <message>
        <source>Voice %1(%2) is unavailable. Please select another voice.</source>
        <translation>Voice %1(%2) is unavailable. Please select another voice.</translation>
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
        <source>The project file "manifest" could not be read, so the name was not changed.</source>
        <translation>The project file "manifest" could not be read, so the name was not changed.</translation>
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
<context>
    <name>Projects</name>
    <message>
        <source>Projects</source>
        <translation>Projects</translation>
    </message>
    <message>
        <source>No projects yet. Start one from the Home page.</source>
        <translation>No projects yet. Start one from the Home page.</translation>
    </message>
</context>
<context>
    <name>Projects_Row</name>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>ProjectSeg</name>
    <message>
        <source>IDS_SEG_PLAY</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>IDS_SEG_VOICE_SETTING</source>
        <translation>Voice Settings</translation>
    </message>
    <message>
        <source>Type or paste your text here. Each line becomes a segment.</source>
        <translation>Type or paste your text here. Each line becomes a segment.</translation>
    </message>
    <message>
        <source>Voice</source>
        <translation>Voice</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>ProjectSegSetting</name>
    <message>
        <source>IDS_TITLE_PROJECT_SEG_SETTING</source>
        <translation>Segment Voice Settings</translation>
    </message>
    <message>
        <source>IDS_SELECT_A_VOICE</source>
        <translation>Select a voice</translation>
    </message>
    <message>
        <source>Voice:</source>
        <translation>Voice:</translation>
    </message>
    <message>
        <source>Speed:</source>
        <translation>Speed:</translation>
    </message>
    <message>
        <source>%1x</source>
        <translation>%1x</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
</context>
<context>
    <name>ProjectSettingForm</name>
    <message>
        <source>IDS_TITLE_PROJECT_SETTING</source>
        <translation>Project Settings</translation>
    </message>
    <message>
        <source>IDS_SELECT_A_VOICE</source>
        <translation>Select a voice</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Voice:</source>
        <translation>Voice:</translation>
    </message>
    <message>
        <source>Speed:</source>
        <translation>Speed:</translation>
    </message>
    <message>
        <source>%1x</source>
        <translation>%1x</translation>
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
        <translation>Choose a default voice.</translation>
    </message>
    <message>
        <source>IDS_SPEED_OUT_OF_RANGE</source>
        <translation>The speed must be between 0.1x and 2.0x.</translation>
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
    <name>QObject</name>
    <message>
        <source>Parlona Text to Speech Converter for Mac</source>
        <translation>Parlona Text to Speech Converter for Mac</translation>
    </message>
</context>
<context>
    <name>Voices</name>
    <message>
        <source>Avaiable</source>
        <translation>Available</translation>
    </message>
    <message>
        <source>Voice %1 added.</source>
        <translation>Voice %1 added.</translation>
    </message>
    <message>
        <source>Select a voice&apos;s files</source>
        <translation>Select a voice&apos;s files</translation>
    </message>
    <message>
        <source>Piper voices (*.onnx *.onnx.json)</source>
        <translation>Piper voices (*.onnx *.onnx.json)</translation>
    </message>
    <message>
        <source>Download a voice</source>
        <translation>Download a voice</translation>
    </message>
    <message>
        <source>Add voice from files…</source>
        <translation>Add voice from files…</translation>
    </message>
    <message>
        <source>Clone a voice</source>
        <translation>Clone a voice</translation>
    </message>
</context>
<context>
    <name>VoiceSelector</name>
    <message>
        <source>Avaiable</source>
        <translation>Available</translation>
    </message>
    <message>
        <source>Download a voice</source>
        <translation>Download a voice</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>VoiceSelector_Gender</name>
    <message>
        <source>Male</source>
        <translation>Male</translation>
    </message>
    <message>
        <source>Female</source>
        <translation>Female</translation>
    </message>
</context>
<context>
    <name>VoiceSelector_LocalList</name>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Gender</source>
        <translation>Gender</translation>
    </message>
    <message>
        <source>No voice is installed yet.</source>
        <translation>No voice is installed yet.</translation>
    </message>
</context>
<context>
    <name>VoiceSelector_LocalRow</name>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>VoiceSelector_ServerRow</name>
    <message>
        <source>Install</source>
        <translation>Install</translation>
    </message>
</context>
<context>
    <name>VoiceSelector_ServerTab</name>
    <message>
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Gender</source>
        <translation>Gender</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>Quality</translation>
    </message>
    <message>
        <source>No voice found.</source>
        <translation>No voice found.</translation>
    </message>
    <message>
        <source>Choose a language to see its voices.</source>
        <translation>Choose a language to see its voices.</translation>
    </message>
</context>
<context>
    <name>VoiceSelector_ServerTab_Search</name>
    <message>
        <source>IDS_SELECT_LANGUAGE</source>
        <translation>Select a language</translation>
    </message>
    <message>
        <source>IDS_SEARCH_VOICE</source>
        <translation>Search a voice</translation>
    </message>
</context>
<context>
    <name>VoiceSelectorModel</name>
    <message>
        <source>IDS_FIND_INSTALLED_VOICE_FAILED</source>
        <translation>Installing voice failed.</translation>
    </message>
    <message>
        <source>IDS_CONFIRM_REMOVE_VOICE?</source>
        <translation>Confirm to delete voice?</translation>
    </message>
    <message>
        <source>Network connection error!</source>
        <translation>Network connection error!</translation>
    </message>
    <message>
        <source>Progress: %1%</source>
        <translation>Progress: %1%</translation>
    </message>
    <message>
        <source>The sample could not be played.</source>
        <translation>The sample could not be played.</translation>
    </message>
    <message>
        <source>The voice could not be deleted.</source>
        <translation>The voice could not be deleted.</translation>
    </message>
    <message>
        <source>The voice list could not be refreshed (%1). Showing the copy saved on %2.</source>
        <translation>The voice list could not be refreshed (%1). Showing the copy saved on %2.</translation>
    </message>
    <message>
        <source>Choose one voice: its .onnx file, and its .onnx.json file when it is not in the same folder.</source>
        <translation>Choose one voice: its .onnx file, and its .onnx.json file when it is not in the same folder.</translation>
    </message>
</context>
</TS>
