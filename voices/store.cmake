set(VOICES_STORE_SOURCES localvoices.cpp localvoices.h storeleftovers.cpp storeleftovers.h voicerecord.h)
set(VOICES_STORE_LIBS Qt5::Core)
