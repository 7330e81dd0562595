#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora into fuzz/corpus/<target>/.

The seeds are small, valid-looking inputs that take each target past its first checks
at once: a complete ROM set as one and as two archives, statistics files in the
program's own format and near misses, board images with programs that drive the
processors, the sound chips, the latch and the tracker's memory, and machine states and
movies laid out field by field, both ones that load and ones no play can produce. Run
it again after changing an input layout or the state layout; the output is
deterministic. With the path of a built
cartridge ROM set (build/cartridge/zandik.zip) it also writes seeds made from it.
"""
import hashlib
import io
import json
import os
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))

ROM_TABLE = [
    ("1.4a", 8192), ("2.5a", 8192), ("3.6a", 8192), ("4.7a", 8192),
    ("xx.7a", 4096), ("xx.8a", 4096), ("8.10g", 4096), ("7.9g", 4096),
    ("6.9a", 4096), ("5.8a", 4096),
    ("zandik.pr1", 32), ("zandik.pr3", 256), ("zandik.pr2", 256),
]


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def rom(row, size):
    # A pattern with a short period compresses to almost nothing.
    return bytes((row * 37 + i * 7) & 0xFF for i in range(size))


def zip_of(entries, method=zipfile.ZIP_DEFLATED):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = method
            z.writestr(info, data)
    return buf.getvalue()


REGIONS = [("Main", 32768), ("Sound", 8192), ("Tiles", 8192), ("Sprites", 8192), ("PROM", 544)]
PLACES = {  # name: (region, offset), as the loader places them
    "1.4a": ("Main", 0x0000), "2.5a": ("Main", 0x2000), "3.6a": ("Main", 0x4000), "4.7a": ("Main", 0x6000),
    "xx.7a": ("Sound", 0x0000), "xx.8a": ("Sound", 0x1000), "8.10g": ("Tiles", 0x0000), "7.9g": ("Tiles", 0x1000),
    "6.9a": ("Sprites", 0x0000), "5.8a": ("Sprites", 0x1000),
    "zandik.pr1": ("PROM", 0x000), "zandik.pr3": ("PROM", 0x020), "zandik.pr2": ("PROM", 0x120),
}


def cartridge_seeds(zip_path):
    """The bundled cartridge as a loader seed and, laid out by region, as a board seed."""
    data = open(zip_path, "rb").read()
    write("assets", "cartridge", b"\x00" + data)
    regions = {name: bytearray(size) for name, size in REGIONS}
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        for entry in z.namelist():
            key = entry.split("/")[-1].lower()
            if key in PLACES:
                region, at = PLACES[key]
                blob = z.read(entry)
                regions[region][at:at + len(blob)] = blob
    header = bytes([3, 0x03, 0xFF, 0x7B, 0xFF, 0xFF, 0xFF, 0])
    write("board", "cartridge", header + b"".join(bytes(regions[n]) for n, _ in REGIONS))


def assets_seeds():
    full = [(n, rom(i, s)) for i, (n, s) in enumerate(ROM_TABLE)]
    write("assets", "full_set", b"\x00" + zip_of(full))
    first = zip_of(full[:6])
    second = zip_of(full[6:], zipfile.ZIP_STORED)
    write("assets", "two_zips", b"\x01" + struct.pack("<I", len(first)) + first + second)
    odd = [("ROMS/" + n.upper(), d) for n, d in full[:12]] + [("zandik.pr2", b"\x01" * 100), ("readme.txt", b"hi")]
    write("assets", "folders_short_entry", b"\x00" + zip_of(odd))
    write("assets", "missing_third", b"\x02" + zip_of(full[:3]))
    write("assets", "not_a_zip", b"\x00PK\x03\x04 not really")


def stats_seeds():
    counts = {"Games": 12, "Arrows": 345, "Wolves": 210, "BestScore": 45670, "BestAcc": 608}
    write("stats", "saved", json.dumps(counts, indent=1).encode())
    write("stats", "lower_case_partial", b'{"games": 5, "bestscore": 100}')
    write("stats", "wrong_types", b'{"Games": "5", "Arrows": 1.5, "Wolves": null, "BestScore": true, "BestAcc": [1]}')
    write("stats", "huge_numbers", b'{"Games": 18446744073709551615, "Arrows": -9223372036854775808, "Wolves": 1e300}')
    write("stats", "cut_off", json.dumps(counts, indent=1).encode()[:40])
    write("stats", "not_object", b"[1, 2, 3]")
    write("stats", "repeats_and_overflow", b'{"Games": 1, "gAMES": 2, "Wolves": 1e400, "Arrows": "\\u00e9", "Arrows": 4}')
    write("stats", "byte_order_mark", b'\xef\xbb\xbf{"Games": 3}')


def board_input(frames, opts, main, sound, tiles, sprites, prom, rate=0, dsw=(0xFF, 0x7B)):
    part = max(len(main), len(sound), len(tiles), len(sprites), len(prom))
    pad = lambda b: b + bytes(part - len(b))
    header = bytes([frames, opts, dsw[0], dsw[1], 0xFF, 0xFF, 0xFF, rate])
    return header + pad(main) + pad(sound) + pad(tiles) + pad(sprites) + pad(prom)


def place(img, at, code):
    img[at:at + len(code)] = code


def board_seeds():
    # Main: NMI on, then forever: a game in progress at 8806h, arrow sound commands with
    # a rising edge on latch bit 1, the wolves counter going down, the score going up,
    # tile codes and sprites written. The NMI handler counts frames.
    main = bytearray(0x80)
    place(main, 0x00, bytes([
        0x31, 0x00, 0x90,        # LD SP,9000h
        0x3E, 0x01,              # LD A,1
        0x32, 0x80, 0xA1,        # LD (A180h),A      NMI on
        0x32, 0x06, 0x88,        # LD (8806h),A      playing
        0x3E, 0x01,              # 000B LD A,1
        0x32, 0x00, 0xA1,        # LD (A100h),A      arrow
        0xAF,                    # XOR A
        0x32, 0x81, 0xA1,        # LD (A181h),A
        0x3C,                    # INC A
        0x32, 0x81, 0xA1,        # LD (A181h),A      rising edge
        0x21, 0x01, 0x89,        # LD HL,8901h
        0x35,                    # DEC (HL)          a wolf hit
        0x21, 0xA4, 0x88,        # LD HL,88A4h
        0x34,                    # INC (HL)          score
        0x21, 0x00, 0x84,        # LD HL,8400h
        0x34,                    # INC (HL)          a tile code
        0x21, 0x10, 0x90,        # LD HL,9010h
        0x34,                    # INC (HL)          a sprite's X
        0x18, 0xE1,              # JR 000Bh
    ]))
    place(main, 0x66, bytes([0xF5, 0x3A, 0x00, 0x88, 0x3C, 0x32, 0x00, 0x88, 0xF1, 0xED, 0x45]))

    # Sound: both chips' mixers and volumes set, then tone registers and the filter
    # word changed in a loop; the interrupt handler reads the command and the timer.
    sound = bytearray(0x80)
    place(sound, 0x00, bytes([0x31, 0x00, 0x34, 0xC3, 0x40, 0x00]))
    place(sound, 0x38, bytes([0xF5, 0x3E, 0x0E, 0x32, 0x00, 0x50, 0x3A, 0x00, 0x40, 0xF1, 0xFB, 0xED, 0x4D]))
    place(sound, 0x40, bytes([
        0xED, 0x56,              # IM 1
        0x3E, 0x07, 0x32, 0x00, 0x50, 0x32, 0x00, 0x70,   # select R7 on both
        0x3E, 0x38, 0x32, 0x00, 0x40, 0x32, 0x00, 0x60,   # tones on
        0x3E, 0x08, 0x32, 0x00, 0x50, 0x32, 0x00, 0x70,   # select R8
        0x3E, 0x0F, 0x32, 0x00, 0x40, 0x32, 0x00, 0x60,   # full volume
        0xFB,                    # EI
        0xAF,                    # XOR A
        0x32, 0x00, 0x50,        # 0064 LD (5000h),A   select a register
        0x3C,                    # INC A
        0x32, 0x00, 0x40,        # LD (4000h),A
        0x32, 0x55, 0x8A,        # LD (8A55h),A     filter word
        0x18, 0xF4,              # JR 0064h
    ]))

    tiles = bytes((i * 29 + (i >> 3)) & 0xFF for i in range(0x80))
    sprites = bytes((i * 53 + 11) & 0xFF for i in range(0x80))
    prom = bytes((i * 71 + 5) & 0xFF for i in range(0x80))
    write("board", "busy_both", board_input(3, 0x03, main, sound, tiles, sprites, prom))
    write("board", "busy_resets", board_input(4, 0x1D, main, sound, tiles, sprites, prom, rate=3))
    write("board", "all_nops", board_input(1, 0x02, b"", b"", b"", b"", b"") + bytes(40))
    write("board", "prefix_runs", board_input(2, 0x02, b"\xDD" * 16, b"\xFD" * 16, b"", b"", b""))
    # HALT with the NMI on: the processor idles until line 240 every frame.
    halt = bytearray(0x70)
    place(halt, 0x00, bytes([0x3E, 0x01, 0x32, 0x80, 0xA1, 0x76, 0x18, 0xFD]))
    place(halt, 0x66, bytes([0xED, 0x45]))
    write("board", "halt_nmi", board_input(2, 0x01, halt, b"\x76", b"", b"", b""))


def settings_seeds():
    write("settings", "saved", b'{\n "View": 0,\n "Plus": true,\n "DSW0": 255,\n "DSW1": 123\n}')
    write("settings", "lower_case", b'{"view": 1, "plus": false}')
    write("settings", "view_out_of_range", b'{"View": 5}')
    write("settings", "wrong_types", b'{"DSW0": "255", "DSW1": null, "View": true, "Plus": 1}')
    write("settings", "wide_bytes", b'{"DSW0": 300, "DSW1": -1, "dsw0": 18446744073709551615}')
    write("settings", "cut_off", b'{\n "View": 1,\n "Plus": fa')


def dipui_seeds():
    # Board sheet; live bytes; then operations (the provider reads integers from the
    # end, so these only have to be varied bytes).
    write("dipui", "board_sheet_clicks", bytes([0x00, 0xFF, 0x7B]) + bytes(range(0, 256, 3)))
    write("dipui", "own_sheet", bytes([0x01]) + b"SHEET\x00" + bytes(range(255, 0, -5)) * 3)


def cabinet_seeds():
    # Flags, then operations; the provider takes integers from the end, so varied bytes
    # in both halves make varied scripts.
    write("cabinet", "mixed", bytes([1, 0, 0, 1]) + bytes((i * 37 + 11) & 0xFF for i in range(300)))
    write("cabinet", "many_steps", bytes([0, 1, 1, 0]) + bytes([11, 8] * 40) + bytes(range(255, 0, -3)))
    write("cabinet", "editor", bytes([0, 0, 0, 1]) + b"\x01\x0b\x0c" * 30 + bytes(range(0, 256, 7)))


# ---- movies with a header (machine/movie.h), for verify_fuzz.cpp ----

def text(t):
    return bytes([len(t)]) + t.encode()


def movie_header(fmt=1, start=1, rate=48000, dsw=(0x3C, 0x7B), view=0, plus=0, roms=None, assists=()):
    """A header as the target's own recording holds it: from power-on on the zero ROM set."""
    out = struct.pack("<IB", fmt, start) + text("fuzz") + text("1") + text("r")
    out += struct.pack("<IBBBB", rate, dsw[0], dsw[1], view, plus)
    files = roms if roms is not None else [(n, hashlib.sha256(bytes(size)).digest()) for n, size in ROM_TABLE]
    out += bytes([len(files)]) + b"".join(text(n) + d for n, d in files)
    out += struct.pack("<I", len(assists)) + b"".join(struct.pack("<BBIII", *a) for a in assists)
    return out


def movie_hashes(places, every=60):
    return struct.pack("<II", every, len(places)) + b"".join(struct.pack("<IQ", f, 0x0123456789ABCDEF) for f in places)


def movie_inputs(frames, count=None):
    body = b"".join(bytes(f) for f in frames)
    return struct.pack("<I", len(frames) if count is None else count) + body


def verify_seeds():
    # The target's recording: 126 frames, a pause after frame 40, fast-forward over 56-96.
    assists = [(1, 0, 40, 40, 4), (3, 0, 56, 96, 10)]
    write("verify", "recorded", b"\x00")
    write("verify", "header_as_recorded", b"\x01" + movie_header(assists=assists))
    write("verify", "header_run_ahead", b"\x01" + movie_header(assists=assists + [(4, 2, 0, 126, 120), (2, 0, 40, 41, 1)]))
    write("verify", "header_newer_format", b"\x01" + movie_header(fmt=2))
    write("verify", "header_state_start", b"\x01" + movie_header(start=0, view=1, plus=1))
    other = [(n, hashlib.sha256(bytes([i]) * size).digest()) for i, (n, size) in enumerate(ROM_TABLE)]
    write("verify", "header_other_roms", b"\x01" + movie_header(roms=other))
    write("verify", "header_assist_past_end", b"\x01" + movie_header(assists=[(3, 0, 100, 200, 5)]))
    write("verify", "header_cut_short", b"\x01" + movie_header(assists=assists)[:60])
    write("verify", "hashes_in_place", b"\x02" + movie_hashes([60, 120, 126]))
    write("verify", "hashes_out_of_place", b"\x02" + movie_hashes([60, 121, 126]))
    write("verify", "hashes_every_30", b"\x02" + movie_hashes([30, 60, 90, 120, 126], every=30))
    frames = [(0, 0xFF, 0xEF if i % 3 == 0 else 0xFF, 0xFF, 0x3C, 0x7B) for i in range(126)]
    write("verify", "inputs_released", b"\x03" + movie_inputs(frames))
    write("verify", "inputs_claim_more", b"\x03" + movie_inputs(frames, count=127))
    write("verify", "inputs_with_resets", b"\x03" + movie_inputs([(3,) + f[1:] for f in frames]))


# ---- machine states and movies (the layout of board/state.cpp and state/state.h) ----

MAX_UNDRAINED = 4096
ZERO_ROMS_PRINT = hashlib.sha256(bytes(32768 + 8192 * 3 + 544)).digest()


def cpu_bytes(cycles=0, pc=0, sp=0, halted=0, im=1):
    regs = bytes([0xFF, 0xFF] + [0] * 14)
    return (regs + struct.pack("<HHHH", 0, 0, sp, pc) + bytes([0, 0, 0, 0, im, halted, 0]) +
            struct.pack("<Q", cycles) + bytes([0]))


def chip_bytes(reg=None, tone=(0, 0, 0), noise_c=0, lfsr=1, env_c=0, env_pos=0, env_hold=0, env_att=0,
               env_alt=0, env_on=0):
    reg = reg if reg is not None else [0] * 7 + [0xFF] + [0] * 8
    return (bytes(reg) + bytes([0]) + struct.pack("<HHH", *tone) + bytes([0, 1, 0]) + struct.pack("<H", noise_c) +
            struct.pack("<I", lfsr) + bytes([0]) + struct.pack("<I", env_c) +
            bytes([env_pos, env_hold, env_att, env_alt, env_on]))


def board_section(f=None):
    """A board section; f overrides the fields named below."""
    f = dict(f or {})
    out = cpu_bytes(f.get("main_cycles", 0)) + cpu_bytes(f.get("sound_cycles", 0))
    out += chip_bytes(**f.get("chip0", {})) + chip_bytes(**f.get("chip1", {}))
    samples = f.get("samples", [])
    out += struct.pack("<qddq", f.get("pending", 0), f.get("tick_acc", 0.0), f.get("sum", 0.0), f.get("n", 0))
    out += struct.pack("<6d", *f.get("lp", [0.0] * 6)) + struct.pack("<dd", f.get("hp_x", 0.0), f.get("hp_y", 0.0))
    out += struct.pack("<I", len(samples)) + b"".join(struct.pack("<f", v) for v in samples)
    out += f.get("padding", bytes(4 * (MAX_UNDRAINED - len(samples))))
    out += bytes(2048 + 1024 + 1024 + 512 + 1024)  # work, colour, video, sprite and sound RAM
    latch = f.get("latch", 0)
    out += bytes([0xFF, 0xFF, 0xFF, 0xFF, 0x7B, latch, f.get("nmi", latch & 1), 0, 0])
    out += struct.pack("<H", f.get("filter", 0)) + bytes([f.get("mute", latch >> 2 & 1)])
    out += struct.pack("<QQd", f.get("frames", 0), f.get("frame_main", 0), f.get("frame_sound", 0.0))
    return out


def state_file(sections, seal=True):
    head = b"ZANDIKST" + struct.pack("<I", 1) + ZERO_ROMS_PRINT + struct.pack("<I", len(sections))
    head += b"".join(tag + struct.pack("<I", len(data)) for tag, data in sections)
    body = head + b"".join(data for _, data in sections)
    return body + (hashlib.sha256(body).digest() if seal else bytes(32))


# Values inside every bound: a board in the middle of a sound.
BUSY = {
    "main_cycles": 5000, "sound_cycles": 3000, "frame_main": 0, "frame_sound": 0.0, "frames": 7,
    "pending": 100, "tick_acc": 3.5, "n": 3, "sum": 10.0,
    "lp": [1.0, 0.5, 0.25, 0.0, 0.75, 0.1], "hp_x": 1.2, "hp_y": -0.8,
    "samples": [0.25, 0.25, -0.5, -0.5], "latch": 0x05, "filter": 0xABC,
    "chip0": {"reg": [0x10, 0x01, 0x20, 0x00, 0x30, 0x00, 0x05, 0x38, 0x0F, 0x10, 0x08, 0x20, 0x00, 0x0E, 0, 0],
              "tone": (5, 17, 40), "noise_c": 3, "lfsr": 0x1ACE, "env_c": 30, "env_pos": 7, "env_att": 1,
              "env_on": 1},
    "chip1": {"env_pos": 15, "env_hold": 1, "env_on": 1},
}


def with_fields(**changes):
    f = json.loads(json.dumps(BUSY))
    for k, v in changes.items():
        if isinstance(v, dict):
            f[k] = {**f.get(k, {}), **v}
        else:
            f[k] = v
    return f


def state_seeds():
    # Mode byte: bit 0 a bare board section, else a file; bit 1 reseal the file.
    write("state", "power_on_section", b"\x01" + board_section())
    write("state", "power_on_file", b"\x00" + state_file([(b"BORD", board_section())]))
    write("state", "undrained_section", b"\x01" + board_section({"samples": [0.25] * 1600}))
    write("state", "undrained_file", b"\x00" + state_file([(b"BORD", board_section({"samples": [0.25] * 1600}))]))
    write("state", "with_cabinet_file",
          b"\x00" + state_file([(b"BORD", board_section()), (b"CABN", struct.pack("<q", 2))]))
    write("state", "busy_section", b"\x01" + board_section(BUSY))
    write("state", "every_register_ff", b"\x01" + board_section(with_fields(chip0={"reg": [0xFF] * 16})))
    write("state", "stale_checksum_file", b"\x02" + state_file([(b"BORD", board_section(BUSY))], seal=False))
    # States no play can reach; each is refused.
    hostile = {
        "low_pass_1e308": with_fields(lp=[1e308, 0, 0, 0, 0, 0]),
        "high_pass_1e30": with_fields(hp_y=1e30),
        "position_1e6": with_fields(tick_acc=1e6),
        "sum_without_ticks": with_fields(n=0, sum=1e-300),
        "pending_a_catch_up": with_fields(pending=256),
        "stereo_halves_differ": with_fields(samples=[0.25, 0.5]),
        "padding_ff": with_fields(padding=b"\xFF" * (4 * (MAX_UNDRAINED - 4))),
        "tone_counter_ffff": with_fields(chip1={"tone": (0xFFFF, 0, 0)}),
        "envelope_alternate_flag": with_fields(chip1={"env_alt": 1}),
        "mute_without_latch": with_fields(latch=0, mute=1, nmi=0),
    }
    for name, f in sorted(hostile.items()):
        write("state", name, b"\x01" + board_section(f))
    write("state", "low_pass_1e308_resealed_file",
          b"\x02" + state_file([(b"BORD", board_section(hostile["low_pass_1e308"]))], seal=False))


def movie_file(board, frames, coin=0, count=None, seal=True):
    inputs = struct.pack("<I", len(frames) if count is None else count) + b"".join(bytes(f) for f in frames)
    return state_file([(b"BORD", board), (b"CABN", struct.pack("<q", coin)), (b"INPT", inputs)], seal)


def movie_seeds():
    # Mode byte: bit 0 reseal the file. Frames: resets, In0, In1, In2, DSW0, DSW1.
    frames = [(1 if i == 40 else 0, 0xFE if 10 <= i < 14 else 0xFF, 0xEF if i % 3 else 0xFF,
               0xEF if i % 3 else 0xFF, 0xFF, 0x7B) for i in range(90)]
    write("movie", "plays", b"\x00" + movie_file(board_section(BUSY), frames, coin=3))
    write("movie", "resealed", b"\x01" + movie_file(board_section(BUSY), frames, seal=False))
    write("movie", "start_low_pass_1e308", b"\x00" + movie_file(board_section(with_fields(lp=[1e308] * 6)), frames))
    write("movie", "start_position_1e6", b"\x00" + movie_file(board_section(with_fields(tick_acc=1e6)), frames))
    write("movie", "seventeen_resets", b"\x00" + movie_file(board_section(), [(17, 0xFF, 0xFF, 0xFF, 0xFF, 0x7B)]))
    write("movie", "inputs_cut_short", b"\x00" + movie_file(board_section(), frames, count=91))
    write("movie", "coin_pulse_negative", b"\x00" + movie_file(board_section(), frames, coin=-1))


if __name__ == "__main__":
    import sys
    if len(sys.argv) > 1:
        cartridge_seeds(sys.argv[1])
    assets_seeds()
    stats_seeds()
    board_seeds()
    settings_seeds()
    dipui_seeds()
    cabinet_seeds()
    verify_seeds()
    state_seeds()
    movie_seeds()
