pkg_check_modules(VOICES_ESPEAK_NG REQUIRED IMPORTED_TARGET espeak-ng)

set(VOICES_STORE_SOURCES
    builtinvoices.cpp builtinvoices.h
    localvoices.cpp localvoices.h
    storeleftovers.cpp storeleftovers.h
    voicelanguage.cpp voicelanguage.h
    voicelabels.cpp voicelabels.h
    voicerecord.h
)
set(VOICES_STORE_LIBS Qt5::Core)
set(VOICES_STORE_PRIVATE_LIBS PkgConfig::VOICES_ESPEAK_NG)
