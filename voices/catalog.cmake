# The catalogue client: HTTP transfer, catalogue lists, samples and voice package installation.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)

set(VOICES_CATALOG_SOURCES
    cancelhook.h
    downloadfile.cpp
    downloadutil.cpp downloadutil.h
    failure.h
    installfailure.cpp installfailure.h
    pipercatalog.cpp pipercatalog.h
    piperconfig.cpp piperconfig.h
    piperindex.cpp piperindex.h
    piperindexcache.cpp
    onnxcheck.cpp onnxcheck.h
    speakerdescriptor.cpp speakerdescriptor.h
    servervoices.cpp servervoices.h
    serverurls.cpp serverurls.h
    voiceconfigcheck.cpp voiceconfigcheck.h
    voicefiles.cpp voicefiles.h
    voiceinstall.cpp
    voiceuid.cpp
    ziphelper.cpp ziphelper.h
)
set(VOICES_CATALOG_LIBS PkgConfig::CURL PkgConfig::LIBCRYPTO PkgConfig::LIBARCHIVE)
