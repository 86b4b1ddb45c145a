#!/usr/bin/python3
"""Records espeak-ng's own phonemes for the test sentences, as Piper voices expect them.

For each line of sentences.tsv (espeak voice, tab, text; "\\n" in a text is a line break) it runs the
espeak-ng program (`espeak-ng -q --ipa -v VOICE TEXT`, one line of phonemes per clause) and applies
Piper's clause handling: Unicode NFD, language-switch marks like "(en)" removed, and after each clause
the punctuation that ended it: "." "?" "!" end the sentence, ", " ": " "; " do not, any other end adds
nothing. Where each clause ends and which sentences espeak-ng starts come from libespeak-ng itself
(the text each espeak_TextToPhonemes call consumed, the sentence events of espeak_Synth); the two are
checked against each other and against the program's clause count, so a fixture is only written when
all three agree.

Usage: /usr/bin/python3 tools/phonemes/record.py [--data ESPEAK_DATA] [--out FILE] [SENTENCES]
Writes one JSON object a line: {"voice", "text", "sentences": [phonemes of each sentence]}.
"""

import argparse
import ctypes
import json
import os
import subprocess
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

# espeak-ng's clause punctuation for the marks the sentences use: (class, needs a space after it).
# Classes: period, question, exclamation, comma, colon, semicolon, ellipsis. Dashes and the inverted
# Spanish marks end a clause like a semicolon; marks that need no space after them are another
# clause type to espeak-ng, so Piper adds nothing after them.
MARKS = {
    '.': ('period', True), '?': ('question', True), '!': ('exclamation', True),
    ',': ('comma', True), ':': ('colon', True), ';': ('semicolon', True),
    '\u00bf': ('semicolon', False), '\u00a1': ('semicolon', False),
    '\u2013': ('semicolon', True), '\u2014': ('semicolon', True), '\u2026': ('ellipsis', False),
    '\u037e': ('question', True), '\u0387': ('semicolon', True),
    '\u060c': ('comma', True), '\u061b': ('semicolon', True), '\u061f': ('question', True),
    '\u06d4': ('period', True), '\u0964': ('period', False), '\u0589': ('period', False),
    '\u3002': ('period', False), '\u3001': ('comma', False), '\uff0c': ('comma', False),
    '\uff01': ('exclamation', False), '\uff1f': ('question', False), '\uff1a': ('colon', False),
    '\uff1b': ('semicolon', False),
}
PIPER = {'period': '.', 'question': '?', 'exclamation': '!', 'comma': ', ', 'colon': ': ',
         'semicolon': '; '}
SENTENCE = {'period', 'question', 'exclamation'}


class Espeak:
    """The parts of libespeak-ng the recorder needs, through ctypes."""

    SYNCHRONOUS = 0x02
    IPA = 0x02
    UTF8 = 1
    EVENT_SENTENCE = 2

    class Event(ctypes.Structure):
        _fields_ = [('type', ctypes.c_int), ('unique_identifier', ctypes.c_uint),
                    ('text_position', ctypes.c_int), ('length', ctypes.c_int),
                    ('audio_position', ctypes.c_int), ('sample', ctypes.c_int),
                    ('user_data', ctypes.c_void_p), ('id', ctypes.c_char * 8)]

    class Voice(ctypes.Structure):
        _fields_ = [('name', ctypes.c_char_p), ('languages', ctypes.c_char_p),
                    ('identifier', ctypes.c_char_p), ('gender', ctypes.c_ubyte),
                    ('age', ctypes.c_ubyte), ('variant', ctypes.c_ubyte), ('xx1', ctypes.c_ubyte),
                    ('score', ctypes.c_int), ('spare', ctypes.c_void_p)]

    def __init__(self, data):
        self.lib = lib = ctypes.CDLL('libespeak-ng.so.1')
        lib.espeak_Initialize.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
        lib.espeak_SetVoiceByName.argtypes = [ctypes.c_char_p]
        lib.espeak_SetVoiceByProperties.argtypes = [ctypes.POINTER(Espeak.Voice)]
        lib.espeak_TextToPhonemes.restype = ctypes.c_char_p
        lib.espeak_TextToPhonemes.argtypes = [ctypes.POINTER(ctypes.c_void_p), ctypes.c_int, ctypes.c_int]
        lib.espeak_Synth.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_uint, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_void_p, ctypes.c_void_p]
        if lib.espeak_Initialize(Espeak.SYNCHRONOUS, 0, data.encode() if data else None, 0) <= 0:
            sys.exit('espeak-ng did not start')
        self.starts = []
        self.clauses = 0
        self._on_audio = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_int,
                                          ctypes.POINTER(Espeak.Event))(self._audio)
        self._on_phonemes = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_char_p)(self._phonemes)
        lib.espeak_SetSynthCallback(self._on_audio)
        lib.espeak_SetPhonemeCallback(self._on_phonemes)

    def _phonemes(self, _):
        self.clauses += 1
        return 0

    def _audio(self, _samples, _count, events):
        i = 0
        while events[i].type != 0:
            if events[i].type == Espeak.EVENT_SENTENCE:
                self.starts.append(self.clauses - 1)  # the clause whose audio this is
            i += 1
        return 0

    def select(self, voice):
        if self.lib.espeak_SetVoiceByName(voice.encode()) == 0:
            return
        wanted = Espeak.Voice(languages=voice.encode())
        if self.lib.espeak_SetVoiceByProperties(ctypes.byref(wanted)) != 0:
            sys.exit('espeak-ng voice not found: ' + voice)

    def clause_texts(self, text):
        """The text each clause consumed, without the character espeak-ng read ahead."""
        raw = text.encode()
        buf = ctypes.create_string_buffer(raw)
        base = ctypes.addressof(buf)
        pos = ctypes.c_void_p(base)
        start = 0
        out = []
        while pos.value:
            self.lib.espeak_TextToPhonemes(ctypes.byref(pos), Espeak.UTF8, Espeak.IPA)
            end = pos.value - base if pos.value else len(raw)
            if pos.value:
                end -= 1
                while end > start and (raw[end] & 0xC0) == 0x80:
                    end -= 1
            out.append((raw[start:end].decode(), pos.value is None))
            start = end
        return out

    def sentence_starts(self, text):
        """Indexes of the clauses espeak-ng starts a sentence with."""
        self.starts, self.clauses = [], 0
        raw = text.encode()
        self.lib.espeak_Synth(raw, len(raw) + 1, 0, 1, 0, Espeak.UTF8, None, None)
        return sorted(set(self.starts)), self.clauses


def clause_end(clause, at_end):
    """(Piper's punctuation, ends a sentence) for how espeak-ng ended a clause."""
    body = clause.rstrip()
    paragraph = clause[len(body):].count('\n') >= 2
    run = len(body)
    while run > 0 and body[run - 1] in MARKS:
        run -= 1
    if run < len(body) and any(c.isalnum() for c in body[:run]):
        if paragraph:
            return '', True
        if body[run:run + 3] == '...':
            return '', False
        kind, plain = MARKS[body[run]]
        return (PIPER.get(kind, '') if plain else ''), kind in SENTENCE
    tail = body[-1:]
    if tail and not tail.isalnum() and unicodedata.category(tail)[0] == 'P' and tail not in '"\'»«“”„’)]}':
        sys.exit('unknown clause mark %r in %r: add it to MARKS' % (tail, clause))
    return '', at_end or paragraph


def without_language_marks(phonemes):
    out, inside = [], False
    for c in phonemes:
        if inside:
            inside = c != ')'
        elif c == '(':
            inside = True
        else:
            out.append(c)
    return ''.join(out)


def program_clauses(voice, text, data):
    command = ['espeak-ng', '-q', '--ipa', '-v', voice]
    if data:
        command += ['--path', data]
    result = subprocess.run(command + [text], capture_output=True, check=True)
    lines = result.stdout.decode().split('\n')
    return lines[:-1] if lines and lines[-1] == '' else lines


def record(espeak, voice, text, data):
    espeak.select(voice)
    spoken = program_clauses(voice, text, data)
    clauses = espeak.clause_texts(text)
    starts, synthesized = espeak.sentence_starts(text)
    if not (len(spoken) == len(clauses) == synthesized):
        sys.exit('clause counts differ for %r: program %d, library %d, synthesis %d'
                 % (text, len(spoken), len(clauses), synthesized))
    sentences, current = [], None
    for i, (phonemes, (clause, at_end)) in enumerate(zip(spoken, clauses)):
        if current is None:
            current = []
            sentences.append(current)
        current.append(without_language_marks(unicodedata.normalize('NFD', phonemes)))
        punctuation, ends = clause_end(clause, at_end)
        current.append(punctuation)
        # A clause without phonemes has no audio, so espeak-ng reports no sentence start for it.
        if i + 1 < len(clauses) and spoken[i + 1] and ends != (i + 1 in starts):
            sys.exit('sentence end after clause %d of %r: ours %s, espeak-ng %s'
                     % (i, text, ends, i + 1 in starts))
        if ends:
            current = None
    return [''.join(s) for s in sentences]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('sentences', nargs='?', default=os.path.join(HERE, 'sentences.tsv'))
    parser.add_argument('--data', help='espeak-ng-data folder (default: the library default)')
    parser.add_argument('--out', default=os.path.join(ROOT, 'tests', 'data', 'phonemes', 'espeak-ng.jsonl'))
    args = parser.parse_args()

    espeak = Espeak(args.data)
    lines = []
    with open(args.sentences, encoding='utf-8') as f:
        for row in f:
            row = row.rstrip('\n')
            if not row or row.startswith('#'):
                continue
            voice, text = row.split('\t', 1)
            text = text.replace('\\n', '\n')
            sentences = record(espeak, voice, text, args.data)
            lines.append(json.dumps({'voice': voice, 'text': text, 'sentences': sentences},
                                    ensure_ascii=False))
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')
    print('%d texts recorded into %s' % (len(lines), args.out))


if __name__ == '__main__':
    main()
