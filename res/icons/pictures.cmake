# The pictures of the resource bundle, drawn at build time by tools/artwork from the SVG sources in
# res/icons/breeze (Breeze icons, see res/icons/README.md). Each picture is drawn at its size and at
# twice that ("@2x"), which Qt Quick picks on high-density screens.
#
# Included by qml/CMakeLists.txt; fills PARLONA_PICTURES (the files) and PARLONA_PICTURE_QRC (the
# resource entries).

set(PARLONA_PICTURE_DIR ${CMAKE_CURRENT_BINARY_DIR}/res)
set(PARLONA_ICON_SOURCES ${CMAKE_SOURCE_DIR}/res/icons/breeze)
set(PARLONA_PICTURES "")
set(PARLONA_PICTURE_QRC "")
file(MAKE_DIRECTORY ${PARLONA_PICTURE_DIR})

set(GLYPH_GREY "#444E63")
set(GLYPH_WHITE "#FFFFFF")
set(BRAND_BLUE "#02BAFF")

# parlona_picture(<name> <size> <artwork mode and arguments, with @OUT@ and @SIZE@ placeholders>)
macro(parlona_picture name size)
    set(_outs "")
    foreach(_scale 1 2)
        if(_scale EQUAL 1)
            set(_file "${PARLONA_PICTURE_DIR}/${name}.png")
            set(_alias "res/${name}.png")
        else()
            set(_file "${PARLONA_PICTURE_DIR}/${name}@2x.png")
            set(_alias "res/${name}@2x.png")
        endif()
        math(EXPR _px "${size} * ${_scale}")
        set(_args "${ARGN}")
        list(TRANSFORM _args REPLACE "@OUT@" "${_file}")
        list(TRANSFORM _args REPLACE "@SIZE@" "${_px}")
        list(TRANSFORM _args REPLACE "@SCALE@" "${_scale}")
        add_custom_command(OUTPUT "${_file}"
            COMMAND artwork ${_args}
            DEPENDS artwork ${_depends}
            COMMENT "Drawing ${_alias}"
            VERBATIM)
        list(APPEND PARLONA_PICTURES "${_file}")
        string(APPEND PARLONA_PICTURE_QRC "    <file alias=\"${_alias}\">${_file}</file>\n")
    endforeach()
endmacro()

macro(parlona_glyph name svg size color)
    set(_depends ${PARLONA_ICON_SOURCES}/${svg}.svg)
    parlona_picture("${name}" ${size} glyph ${_depends} @OUT@ @SIZE@ ${color})
endmacro()

macro(parlona_colour_icon name svg size)
    set(_depends ${PARLONA_ICON_SOURCES}/${svg}.svg)
    parlona_picture("${name}" ${size} full ${_depends} @OUT@ @SIZE@)
endmacro()

macro(parlona_tile name shape svg size background)
    set(_depends ${PARLONA_ICON_SOURCES}/${svg}.svg)
    parlona_picture("${name}" ${size} ${shape} ${_depends} @OUT@ @SIZE@ ${background} ${GLYPH_WHITE})
endmacro()

# Left navigation: grey when normal, white on the highlighted entry.
parlona_glyph(home-1 go-home 20 ${GLYPH_GREY})
parlona_glyph(home-2 go-home 20 ${GLYPH_WHITE})
parlona_glyph(project-1 document-open-folder 20 ${GLYPH_GREY})
parlona_glyph(project-2 document-open-folder 20 ${GLYPH_WHITE})
parlona_glyph(voices view-media-artist 20 ${GLYPH_GREY})
parlona_glyph(voices-1 view-media-artist 20 ${GLYPH_WHITE})
parlona_glyph(recordings audio-input-microphone 20 ${GLYPH_GREY})
parlona_glyph(recordings-1 audio-input-microphone 20 ${GLYPH_WHITE})

# Main menu.
parlona_glyph(menuitem_projects document-open-folder 18 ${GLYPH_GREY})
parlona_glyph(menuitem_help help-contents 18 ${GLYPH_GREY})
parlona_glyph(menuitem_about help-about 18 ${GLYPH_GREY})

# Message boxes.
parlona_colour_icon(icon_alert dialog-information 48)
parlona_colour_icon(icon_warning dialog-warning 48)
parlona_colour_icon(icon_question dialog-question 48)
parlona_colour_icon(icon_error dialog-error 48)
parlona_colour_icon(icon_suc dialog-positive 48)

# Buttons: white glyphs sit on MAIN_COLOR buttons and voice badges, grey ones on white.
parlona_glyph(btn_delete edit-delete 16 ${GLYPH_GREY})
parlona_glyph(ellipsis overflow-menu 16 ${GLYPH_GREY})
parlona_glyph(btn_settings configure 18 ${GLYPH_GREY})
parlona_glyph(export document-export 16 ${GLYPH_GREY})
parlona_glyph(export2 document-export 16 ${GLYPH_WHITE})
parlona_glyph(download download 16 ${GLYPH_WHITE})
parlona_glyph(search edit-find 16 ${GLYPH_WHITE})
parlona_glyph(btn_play2 media-playback-start 16 ${GLYPH_WHITE})
parlona_glyph(btn_stop2 media-playback-stop 16 ${GLYPH_WHITE})
parlona_glyph(btn_pause2 media-playback-pause 16 ${GLYPH_WHITE})
parlona_tile(play-sample disc media-playback-start 24 ${BRAND_BLUE})

# Voice quality: one, two or three lit bars.
set(_depends "")
parlona_picture(qlow 30 bars @OUT@ @SIZE@ 16 1 ${BRAND_BLUE} "#D7D9DE")
parlona_picture(qmedium 30 bars @OUT@ @SIZE@ 16 2 ${BRAND_BLUE} "#D7D9DE")
parlona_picture(qhigh 30 bars @OUT@ @SIZE@ 16 3 ${BRAND_BLUE} "#D7D9DE")

# Soft shadow of the window body and popups, a nine-part border image.
parlona_picture(shadow 1 shadow @OUT@ @SCALE@)

# Application image and the home page's tiles.
parlona_tile(icon64 tile text-speak 64 ${BRAND_BLUE})
parlona_tile(icon76 tile text-speak 76 ${BRAND_BLUE})
parlona_tile(main-icon tile text-speak 80 ${BRAND_BLUE})
parlona_tile("text to speech" tile text-speak 80 ${BRAND_BLUE})
parlona_tile(home-convert tile gtk-convert 80 "#7C5CFA")
parlona_tile(voice-clone tile audio-input-microphone 80 "#FF8A3D")

# The desktop's icon of the application, in the sizes of the hicolor theme (installed, not bundled).
set(PARLONA_DESKTOP_ICONS "")
foreach(_size 16 24 32 48 64 128 256)
    set(_file ${CMAKE_CURRENT_BINARY_DIR}/hicolor/${_size}x${_size}/parlona.png)
    add_custom_command(OUTPUT ${_file}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/hicolor/${_size}x${_size}
        COMMAND artwork tile ${PARLONA_ICON_SOURCES}/text-speak.svg ${_file} ${_size} ${BRAND_BLUE} ${GLYPH_WHITE}
        DEPENDS artwork ${PARLONA_ICON_SOURCES}/text-speak.svg
        VERBATIM)
    list(APPEND PARLONA_DESKTOP_ICONS ${_file})
endforeach()
