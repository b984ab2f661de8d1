#!/usr/bin/env python3
"""Writes the seed corpora in fuzz/corpus/. Run it again after changing the
way a fuzz target reads its input; libFuzzer grows its own corpus from here."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- fuzz_nsfheader: raw file starts ----

def field(text):
    return text[:32] + b"\0" * (32 - len(text[:32]))


def nsf(title=b"Mega Tune", artist=b"Someone", copyright=b"1990 Maker", songs=12, chips=5, size=128):
    head = b"NESM\x1a" + bytes([1, songs, 1]) + struct.pack("<HHH", 0x8000, 0x8000, 0x8003)
    head += field(title) + field(artist) + field(copyright)
    head += struct.pack("<H", 16639) + bytes(8) + struct.pack("<H", 19997) + bytes([0, chips]) + bytes(4)
    data = head + bytes((i * 37 + 11) & 0xFF for i in range(max(0, size - 128)))
    return data[:size]


put("fuzz_nsfheader", "plain", nsf())
put("fuzz_nsfheader", "inner-zero-bytes", nsf(title=b"Abc\0 \0x", artist=b"\0\0Abc", copyright=b"Abc\t   "))
put("fuzz_nsfheader", "full-fields", nsf(title=b"T" * 32, artist=b"\x80\x81\x9d\xff" * 8, copyright=b" " * 32,
                                        songs=255, chips=0xC0))
put("fuzz_nsfheader", "exactly-124", nsf(size=124))
put("fuzz_nsfheader", "one-short", nsf(size=123))
put("fuzz_nsfheader", "lowercase-signature", b"nesm" + nsf()[4:])
put("fuzz_nsfheader", "bad-fifth-byte", b"NESM\x1b" + nsf()[5:])
put("fuzz_nsfheader", "only-NES", b"NES")


# ---- fuzz_newname: FuzzedDataProvider layout ----
# Numbers and flags are taken from the end of the input, texts from the
# front; a text ends at a backslash followed by any other byte.

def fdp_input(songs, chips, texts, fields, format_text):
    front = b""
    back = []  # in the order they are consumed, each from the end
    back.append(bytes([songs]))
    back.append(bytes([chips]))
    mask = 0
    for i, t in enumerate(texts):
        if t is not None:
            mask |= 1 << i
    back.append(struct.pack("<H", mask))  # the last byte is the high one
    for t in texts:
        if t is None:
            continue
        back.append(b"\0")  # one byte per character
        front += t.replace(b"\\", b"\\\\") + b"\\ "
    for kind, t in fields:
        back.append(bytes([kind]))
        if kind >= 2:
            front += t.replace(b"\\", b"\\\\") + b"\\ "
    back.append(b"\0")
    front += format_text.replace(b"\\", b"\\\\")
    tail = b"".join(reversed(back))
    return front + tail


defaults = [None] * 9
put("fuzz_newname", "default-format",
    fdp_input(12, 5, defaults, [(2, b"Mega Tune"), (1, b""), (2, b"1990 <?>")], b"%T %F.nsf"))
put("fuzz_newname", "codes",
    fdp_input(255, 63, defaults, [(0, b""), (2, b"A ? B"), (2, b"What?  Now")], b"%a - %t (%S) %C %x %% %"))
put("fuzz_newname", "texts",
    fdp_input(0, 0x3F, [b"a/b", b"", b"  ", b"x:y", b"<>", b"|", b"Who", b"What", b"\""],
              [(0, b""), (1, b""), (3, b"")], b"%F %A %T %C"))
put("fuzz_newname", "no-percent", fdp_input(1, 0, defaults, [(2, b"x")] * 3, b"  Plain   name .NSF"))
put("fuzz_newname", "trailing-blank", fdp_input(1, 0, defaults, [(2, b"x")] * 3, b"Tune.nsf "))


# ---- fuzz_settings: store files ----

full = b"""[Quavermill]
Format=%T %F.nsf
ConfirmRename=False
LastDir=/tmp
Columns=-1
VRCVI=- (Konami VRCVI)
VRCVII=- (Konami VRCVII)
FDS=- (FDS Sound)
MMC5=- (MMC5 Audio)
NAMCO=- (Namco 106)
SUNSOFT=- (Sunsoft FME-07)
UNKNOWN_ARTIST=Unknown Artist
UNKNOWN_TITLE=Unknown Title
UNKNOWN%20COPYRIGHT=Unknown Copyright
Left=500
Top=500
Width=5000
Height=4000
WindowState=0
"""
put("fuzz_settings", "as-saved", full)
put("fuzz_settings", "quoted-and-escaped",
    b'[Quavermill]\nFormat="  %A, %T ; x=y  "\nVRCVI=a\\tb\\x263a\\0\nNAMCO=@@at\nSUNSOFT=a, b, c\n'
    b'UNKNOWN_TITLE=\\"q\\" \\\\ \\u00e9\nConfirmRename=-1\nWindowState=2\nLeft=1e39\nTop=nan\n')
put("fuzz_settings", "typed-values",
    b"[Quavermill]\nFormat=@Variant(\\0\\0\\0\\n\\0\\0\\0\\x4\\0h\\0i)\nLeft=@Size(10 20)\n"
    b"Top=@Rect(1 2 3 4)\nWidth=@ByteArray(abc)\nHeight=@String(5000)\nColumns=@Point(1 2)\n"
    b"LastDir=@DateTime(\\0\\0\\0\\x10\\0%\\x80\\0\\0\\0\\0\\0\\0\\0\\0\\0)\n"
    b"VRCVII=@Variant(\\0\\0\\0\\t\\0\\0\\0\\x2\\0\\0\\0\\n\\0\\0\\0\\0\\0\\0\\0\\x2\\0\\0\\0\\x1)\n")
put("fuzz_settings", "sections-and-continuations",
    b"; comment\n# another\n[General]\nFormat=general\n[Other]\nx=1\n[Quavermill]\nFormat=multi \\\n  line\n"
    b"[Quavermill]\nMMC5=second section\n[%51uavermill]\nFDS=percent section\n")
put("fuzz_settings", "garbage", bytes(range(256)) + b"\n[\n]\n=\n==\n[Quavermill\nFormat\n")
put("fuzz_settings", "empty", b"")
# Other programs' sections, as Qt's own writer leaves them: every value type.
put("fuzz_settings", "other-sections-qt-types",
    b"[General]\ntop%20level=kept\n\n[Mixer]\n"
    b"geometry=@ByteArray(\\0%Jo\\x94\\xb9\\xde\\x3(Mr\\x97\\xbc\\xe1\\x6+Pu\\x9a\\xbf\\xe4\\t.Sx)\n"
    b"list=1, two, 3.5, @Variant(\\0\\0\\0\\t\\0\\0\\0\\x1\\0\\0\\0\\x1\\x1)\n"
    b"map=@Variant(\\0\\0\\0\\b\\0\\0\\0\\x2\\0\\0\\0\\x2\\0\\x61\\0\\0\\0\\x2\\0\\0\\0\\x1"
    b"\\0\\0\\0\\x2\\0\\x62\\0\\0\\0\\x16?\\xf8\\0\\0\\0\\0\\0\\0@\\x4\\0\\0\\0\\0\\0\\0)\n"
    b"number=42\npoint=@Point(-5 7)\nrect=@Rect(10 20 300 400)\nsize=@Size(640 480)\n"
    b"texts=one, \"two, three\"\nwhen=@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%i\\xe8\\0\\xe0\\x65P\\x1)\n\n"
    b"[Quavermill]\nExtra=extra\nFormat=%T %F.nsf\n")
# Lists nested in raw bytes, eight to a level: Qt's reader recurses per level.
put("fuzz_settings", "nested-lists",
    b"[Other]\nx=@Variant(" + b"\0\0\0\t\0\0\0\x01" * 900 + b"\0\0\0\x02\0\0\0\0\x05)\n[Quavermill]\nFormat=%A\n")
# One @Variant value short of what the store takes.
put("fuzz_settings", "many-variants",
    b"[Quavermill]\nFormat=x %T\n[Other]\n"
    + b"".join(b"v%d=@Variant(\\0\\0\\0\\x1\\x1)\n" % i for i in range(256)))


# ---- fuzz_nsfe: NSFe files and NSF2 files with metadata ----

def chunk(fourcc, data, length=None):
    return struct.pack("<I", len(data) if length is None else length) + fourcc + data


def nsfe_info(songs=3, start=0, chips=0):
    return struct.pack("<HHH", 0x8000, 0x8003, 0x8006) + bytes([0, chips, songs, start])


def nsf2(chunks, program=64, songs=3):
    head = bytearray(nsf(songs=songs, chips=0))
    head[5] = 2
    length = program if chunks else 0
    head[0x7C] = 0
    head[0x7D:0x80] = struct.pack("<I", length)[:3]
    return bytes(head) + bytes((i * 53 + 7) & 0xFF for i in range(program)) + b"".join(chunks)


INFO = chunk(b"INFO", nsfe_info())
DATA = chunk(b"DATA", bytes(range(48)))
NEND = chunk(b"NEND", b"")
put("fuzz_nsfe", "full", b"NSFE" + INFO + chunk(b"BANK", bytes(8)) + DATA
    + chunk(b"auth", b"Game\0Artist\0Copyright\0Ripper\0")
    + chunk(b"tlbl", b"One\0Two\0Three\0") + chunk(b"taut", b"\0Guest\0")
    + chunk(b"time", struct.pack("<iii", 90000, -1, 1500)) + chunk(b"fade", struct.pack("<i", 5000))
    + chunk(b"plst", b"\x02\x00\x01") + chunk(b"psfx", b"\x02") + chunk(b"text", b"Notes\0")
    + chunk(b"zzzz", b"unknown") + NEND)
put("fuzz_nsfe", "minimal", b"NSFE" + INFO + DATA + NEND)
put("fuzz_nsfe", "unknown-mandatory", b"NSFE" + INFO + DATA + chunk(b"XTRA", b"?") + NEND)
put("fuzz_nsfe", "past-the-end", b"NSFE" + INFO + DATA + chunk(b"tlbl", b"ab", 100))
put("fuzz_nsfe", "info-after-data", b"NSFE" + DATA + INFO + NEND)
put("fuzz_nsfe", "no-nend", b"NSFE" + INFO + DATA + chunk(b"tlbl", b"a\0b"))
put("fuzz_nsfe", "unterminated", b"NSFE" + INFO + DATA + chunk(b"tlbl", b"a\0b\0c\0d\0e") + NEND)
put("fuzz_nsfe", "nsf2", nsf2([chunk(b"auth", b"T\0\0\0R\0"), chunk(b"tlbl", b"x\0y\0"), NEND]))
put("fuzz_nsfe", "nsf2-bare", nsf2([]))
put("fuzz_nsfe", "nsf2-data-chunk", nsf2([DATA]))


# ---- fuzz_m3u: NEZplug-style track lists ----

put("fuzz_m3u", "plain",
    b"# comment\ngame.nsf::NSF,1,Title,2:30,,0:05\ngame.nsf::NSF,$01,Two\\, with comma,1:02:03.5,-,,1\n")
put("fuzz_m3u", "crlf", b"game.nsf::NSF,3,Three,0:10,,\r\nother.nsf::NSF,1,Other,,,\r\n")
put("fuzz_m3u", "bad-numbers", b"game.nsf::NSF,x,Bad\ngame.nsf::NSF,0,Zero\ngame.nsf::NSF,9999,Big\n"
    b"game.nsf::NSF,2,Bad time,1:75,,\n")
put("fuzz_m3u", "no-final-newline", b"GAME.NSF::NSF,4,Loose case")
put("fuzz_m3u", "other-types", b"game.gbs::GBS,1,Not ours\nplain/path.mp3\n\n#\n")
# A line ending "\r\r\n" and a CRLF line in a list of LF lines: each keeps its own end.
put("fuzz_m3u", "regression-mixed-line-ends",
    b"# comment\ngame.nsf::NSF,$01,Two\\, two,,,\r\nother.nsf::NSF,1,x\r\r\ngame.nsf:SS\r\r\n")


# ---- fuzz_journal: block size byte, longest-line byte, journal bytes ----
# "/T/" stands for the target's scratch folder (a.nsf, notes.txt, box/, link.nsf).

JOURNAL_HEAD = b"chiplore-journal 1\n"


def journal(*lines):
    return JOURNAL_HEAD + b"".join(line + b"\n" for line in lines)


B = b"1766589000000-abc"
put("fuzz_journal", "entries", bytes([7, 200]) + journal(
    b"begin " + B,
    b"entry " + B + b" 0 2049 12 0 128 1766589000000000000 1f2e3d4c5b6a7988 /T/a.nsf /T/A%20Tune.nsf",
    b"entry " + B + b" 1 2049 13 0 10 0 0 /T/old.nsf /T/link.nsf",
    b"companion " + B + b" 2 0 17 3dc4a3322169fe1d 0:a.nsf,3:A%2C%20b.nsf /T/a.m3u /T/A%20Tune.m3u",
    b"end " + B,
    b"restored " + B + b" 0-1,5"))
put("fuzz_journal", "saves", bytes([5, 100]) + journal(
    b"begin " + B,
    b"saved " + B + b" 0 2049 12 16400 1766589000000000000 14 /T/a.nsf Old%00%00 New%00%00",
    b"replaced " + B + b" 1 900 1f2e3d4c5b6a7988 1766589000000000000 2a /T/b.nsfe " + B + b"-1",
    b"replaced " + B + b" 2 40 3 4 5 /T/c.m3u ",
    b"end " + B,
    b"restored " + B + b" 1"))
put("fuzz_journal", "created", bytes([5, 200]) + journal(
    b"begin 1766589000001-conv",
    b"created 1766589000001-conv 0 2049 14 0 300 1766589000000000000 1f2e3d4c5b6a7988 /T/a.nsfe",
    b"created 1766589000001-conv 1 2049 15 0 20 0 0 /T/A%20Tune.m3u",
    b"end 1766589000001-conv",
    b"restored 1766589000001-conv 1"))
put("fuzz_journal", "crafted", bytes([3, 255]) + journal(
    b"begin 1-1",
    b"rename 1-1 1 2 /elsewhere/.hidden%20name /T/notes.txt",
    b"rename 1-1 1 2 /other/box /T/box",
    b"rename 1-1 1 2 /T/.a.nsf /T/a.nsf",
    b"rename 1-1 1 2 /T/x%00y.nsf /T/a.nsf",
    b"rename 1-1 99999999999999999999999 2 /T/b.nsf /T/a.nsf 123",
    b"end 1-1",
    b"undone 1-0"))
put("fuzz_journal", "zeros-and-torn", bytes([16, 40]) + JOURNAL_HEAD + b"begin 2-2\n" + bytes(300)
    + b"entry 2-2 0 1 2 3 4 5 6 /T/a.nsf /T/b.nsf\n" + b"\0\n" + b"entry 2-2 1 1 2 3 4 5 6 /T/c.nsf /T/d.n")

# ---- fuzz_convert: tunes of the three forms, and M3U lists ----

put("fuzz_convert", "nsf", nsf(size=200))
put("fuzz_convert", "nsf-banked-pal", nsf(size=300)[:0x70] + bytes(range(8)) + nsf(size=300)[0x78:0x7A]
    + bytes([2, 0x11]) + bytes(4) + nsf(size=300)[0x80:])
put("fuzz_convert", "nsf2-metadata", nsf2([chunk(b"auth", b"Game\0Artist\0\0Ripper\0"),
                                           chunk(b"tlbl", b"One\0Two\0"),
                                           chunk(b"RATE", struct.pack("<HHH", 16639, 19997, 19997)),
                                           chunk(b"xtra", b"?"), NEND]))
put("fuzz_convert", "nsfe-full", b"NSFE" + INFO + chunk(b"BANK", bytes(range(8)))
    + chunk(b"RATE", struct.pack("<HH", 16666, 20000)) + chunk(b"NSF2", b"\x30") + DATA
    + chunk(b"auth", "ゲーム\0作曲\0\0R\0".encode()) + chunk(b"tlbl", b"One\0Two\0Three\0")
    + chunk(b"time", struct.pack("<iii", 90000, -1, 1500)) + chunk(b"plst", b"\x02\x00")
    + chunk(b"mixe", b"\0\0\0") + chunk(b"VRC7", b"\x01") + NEND)
put("fuzz_convert", "m3u", b"# @TITLE Whole\na.nsf::NSF,1,One\\, two,1:00,0:30-,0:05\nab.nsf::NSF,$02,,,,\n")

# ---- fuzz_lengths: small tunes whose code runs ----
# init at $8000, play at $8080, a table at $8100, as the tests' tunes lay
# them out.

def tune(init, play, table=b"", songs=1, speed=16639, pal=False, banks=None, chips=0, version=1):
    code = bytearray(0x200)
    code[0:len(init)] = init
    code[0x80:0x80 + len(play)] = play
    code[0x100:0x100 + len(table)] = table
    head = bytearray(128)
    head[0:5] = b"NESM\x1a"
    head[5] = version
    head[6] = songs
    head[7] = 1
    head[8:14] = struct.pack("<HHH", 0x8000, 0x8000, 0x8080)
    head[0x0E:0x0E + 4] = b"Tune"
    head[0x6E:0x70] = struct.pack("<H", 16639 if pal else speed)
    head[0x78:0x7A] = struct.pack("<H", speed if pal else 19997)
    if banks:
        head[0x70:0x78] = bytes(banks)
    head[0x7A] = 1 if pal else 0
    head[0x7B] = chips
    return bytes(head) + bytes(code)


TONE_ON = bytes([0xA9, 0xBF, 0x8D, 0x00, 0x40, 0xA9, 0x00, 0x8D, 0x03, 0x40,  # pulse 1 at full volume
                 0xA9, 0x00, 0x85, 0x00])                                   # the step count
# play: a period from the table each call, eight steps round: a loop.
STEPS = bytes([0xA6, 0x00, 0xBD, 0x00, 0x81, 0x8D, 0x02, 0x40,  # LDX $00; LDA $8100,X; STA $4002
               0xE8, 0xE0, 0x08, 0xD0, 0x02, 0xA2, 0x00,        # INX; CPX #8; BNE +2; LDX #0
               0x86, 0x00, 0x60])                               # STX $00; RTS
TABLE = bytes([0x40, 0x50, 0x60, 0x50, 0x70, 0x80, 0x70, 0x90])
put("fuzz_lengths", "loop", tune(TONE_ON + b"\x60", STEPS, TABLE))
put("fuzz_lengths", "loop-pal-fast", tune(TONE_ON + b"\x60", STEPS, TABLE, speed=4000, pal=True))
put("fuzz_lengths", "loop-nsf2-songs", tune(TONE_ON + b"\x60", STEPS, TABLE, songs=3, version=2))
put("fuzz_lengths", "loop-banked", tune(TONE_ON + b"\x60", STEPS, TABLE, banks=[0, 0, 1, 2, 3, 4, 5, 6]))
# play: twenty calls of sound, then the volume goes to 0: a jingle.
JINGLE = bytes([0xE6, 0x00, 0xA5, 0x00, 0xC9, 0x14, 0x90, 0x05,  # INC $00; LDA $00; CMP #20; BCC +5
                0xA9, 0x30, 0x8D, 0x00, 0x40,                    # LDA #$30; STA $4000
                0x8D, 0x02, 0x40, 0x60])                         # STA $4002; RTS
put("fuzz_lengths", "jingle", tune(TONE_ON + b"\x60", JINGLE))
# play: a 16-bit count written to the periods: no repeat within the horizon.
COUNT = bytes([0xE6, 0x00, 0xD0, 0x02, 0xE6, 0x01, 0xA5, 0x00, 0x8D, 0x02, 0x40,
               0xA5, 0x01, 0x8D, 0x06, 0x40, 0x60])
put("fuzz_lengths", "counting", tune(TONE_ON + b"\x8D\x04\x40\x60", COUNT))
put("fuzz_lengths", "hangs-in-init", tune(bytes([0x4C, 0x00, 0x80]), b"\x60"))
put("fuzz_lengths", "hangs-in-play", tune(TONE_ON + b"\x60", bytes([0x4C, 0x80, 0x80])))
put("fuzz_lengths", "bad-opcode", tune(TONE_ON + b"\x60", b"\x02"))
# An expansion chip's register (VRC6 pulse 1) written each call.
put("fuzz_lengths", "vrc6", tune(TONE_ON + b"\x60", bytes([0xA6, 0x00, 0xBD, 0x00, 0x81, 0x8D, 0x01, 0x90,
                                                            0xA9, 0x8F, 0x8D, 0x02, 0x90,
                                                            0xA9, 0x7F, 0x8D, 0x00, 0x90,
                                                            0xE8, 0xE0, 0x08, 0xD0, 0x02, 0xA2, 0x00,
                                                            0x86, 0x00, 0x60]), TABLE, chips=1))
loop = tune(TONE_ON + b"\x60", STEPS, TABLE)
put("fuzz_lengths", "loop-nsfe", b"NSFE" + chunk(b"INFO", struct.pack("<HHHBBBB", 0x8000, 0x8000, 0x8080, 0, 0, 1, 0))
    + chunk(b"DATA", loop[128:]) + chunk(b"RATE", struct.pack("<H", 8000)) + chunk(b"NEND", b""))
