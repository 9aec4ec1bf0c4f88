#!/usr/bin/env python3
"""Synthesizes the game's sound clips and writes them as WAV files.

Output (relative to the repository root): content/Sounds/<clip>.wav, 16-bit
PCM mono, for the clips below. Every clip is 22050 Hz except menu_music,
which is 11025 Hz: a calm pad-and-melody loop needs no high band, and half
the rate keeps the file near 470 KB.

  gun_loop       machine-gun burst, 10 shots a second, loops seamlessly (1 s)
  reload_start   magazine out: clack, slide, clack
  reload_end     magazine in, bolt forward: slide, double clack
  shell_drop     a spent case bouncing on metal
  impact_player  a hit on our own aircraft: dull thud with crackle
  impact_metal   our shell striking an enemy: sharp ping / crack
  engine_hum     propeller engine drone, loops seamlessly (2 s)
  explosion      an enemy going down
  ui_click       a button press
  coin           the money counter ticking up
  level_up       rising arpeggio and a bright chord
  box_open       a reward box opening: whoosh, pop, sparkle
  menu_music     calm loop with a simple melody (19.2 s, 100 bpm)
  battle_start   horn call over a drum roll

Run:  python3 tools/make_sounds.py   (from anywhere; Python 3 standard
library only: wave, struct, math, random). With clip names as arguments it
rewrites only those.

Output must be byte-identical from run to run: every noise source is a
random.Random seeded per clip and read only through random(), whose
sequence Python keeps stable, and samples are rounded once, at the end.

Levels: each clip is normalised to the peak in PEAK_DB (dBFS), so no sample
clips and the clips sit at levels that match their role (interface sounds
quieter than explosions). One-shots get short raised-cosine fades at both
ends so playback starts and stops without a click. The loops get no fades:
their sounds are mixed into a ring (what runs past the end continues at the
start) and their filters run twice round the ring, so the last sample leads
into the first as smoothly as any two neighbours.
"""

import math
import pathlib
import random
import struct
import sys
import wave

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT_DIR = ROOT / "content" / "Sounds"

RATE = 22050
MUSIC_RATE = 11025
TAU = 2.0 * math.pi

# Peak level of each clip after normalising, in dBFS.
PEAK_DB = {
    "gun_loop": -1.0, "reload_start": -3.0, "reload_end": -3.0, "shell_drop": -6.0,
    "impact_player": -1.0, "impact_metal": -2.0, "engine_hum": -4.0, "explosion": -0.5,
    "ui_click": -6.0, "coin": -5.0, "level_up": -3.0, "box_open": -3.0,
    "menu_music": -3.0, "battle_start": -1.5,
}
LOOPS = {"gun_loop", "engine_hum", "menu_music"}
FADE_IN_SEC = 0.002
FADE_OUT_SEC = 0.020


# --------------------------------------------------------------------------
# Signal helpers. A signal is a list of floats at `rate` samples a second.
# --------------------------------------------------------------------------

def zeros(sec, rate=RATE):
    return [0.0] * int(round(sec * rate))


def noise(n, rnd):
    return [rnd.random() * 2.0 - 1.0 for _ in range(n)]


def biquad(x, kind, freq, q=0.707, rate=RATE, ring=False):
    """RBJ biquad: kind is "lp", "hp" or "bp" (0 dB peak). With ring=True the
    signal is treated as a loop: the filter runs round it twice and the second
    pass is kept, so the state at the start is the one the end left."""
    w0 = TAU * freq / rate
    cw, alpha = math.cos(w0), math.sin(w0) / (2.0 * q)
    if kind == "lp":
        b0, b1, b2 = (1 - cw) / 2, 1 - cw, (1 - cw) / 2
    elif kind == "hp":
        b0, b1, b2 = (1 + cw) / 2, -(1 + cw), (1 + cw) / 2
    else:
        b0, b1, b2 = alpha, 0.0, -alpha
    a0, a1, a2 = 1 + alpha, -2 * cw, 1 - alpha
    b0, b1, b2, a1, a2 = b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0
    x1 = x2 = y1 = y2 = 0.0
    out = [0.0] * len(x)
    for _ in range(2 if ring else 1):
        for i, v in enumerate(x):
            y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
            x2, x1, y2, y1 = x1, v, y1, y
            out[i] = y
    return out


def onepole_lp(x, freq, rate=RATE, ring=False):
    a = math.exp(-TAU * freq / rate)
    y = 0.0
    out = [0.0] * len(x)
    for _ in range(2 if ring else 1):
        for i, v in enumerate(x):
            y = (1 - a) * v + a * y
            out[i] = y
    return out


def sweep_lp(x, f_start, f_end, tau_sec, rate=RATE):
    """Two one-pole low-passes whose cutoff glides from f_start toward f_end
    with time constant tau_sec: a boom that darkens as it fades."""
    y1 = y2 = 0.0
    out = [0.0] * len(x)
    for i, v in enumerate(x):
        f = f_end + (f_start - f_end) * math.exp(-i / rate / tau_sec)
        a = math.exp(-TAU * f / rate)
        y1 = (1 - a) * v + a * y1
        y2 = (1 - a) * y1 + a * y2
        out[i] = y2
    return out


def decay(x, tau_sec, delay_sec=0.0, rate=RATE):
    d = int(delay_sec * rate)
    return [v * (math.exp(-(i - d) / rate / tau_sec) if i >= d else 0.0) for i, v in enumerate(x)]


def tone(sec, freq, tau_sec=None, phase=0.0, rate=RATE, harmonics=((1, 1.0),), attack_sec=0.0, vibrato=(0.0, 0.0)):
    """A note of `sec` seconds: the given harmonics (number, amplitude) of
    freq, decaying with tau_sec (held when None), with an optional linear
    attack and vibrato (rate in Hz, depth as a frequency ratio)."""
    n = int(round(sec * rate))
    out = [0.0] * n
    vib_rate, vib_depth = vibrato
    ph = phase
    for i in range(n):
        t = i / rate
        f = freq * (1.0 + vib_depth * math.sin(TAU * vib_rate * t)) if vib_depth else freq
        ph += TAU * f / rate
        v = 0.0
        for k, amp in harmonics:
            v += amp * math.sin(k * ph)
        env = math.exp(-t / tau_sec) if tau_sec else 1.0
        if attack_sec and t < attack_sec:
            env *= t / attack_sec
        out[i] = v * env
    return out


def glide(sec, f_start, f_end, tau_f, tau_amp, rate=RATE):
    """A sine whose pitch falls from f_start toward f_end (time constant
    tau_f) while it fades with tau_amp: the body of a thump."""
    n = int(round(sec * rate))
    out = [0.0] * n
    ph = 0.0
    for i in range(n):
        t = i / rate
        ph += TAU * (f_end + (f_start - f_end) * math.exp(-t / tau_f)) / rate
        out[i] = math.sin(ph) * math.exp(-t / tau_amp)
    return out


def mix(into, sig, at_sec=0.0, gain=1.0, rate=RATE, ring=False):
    """Adds sig into `into` starting at at_sec; with ring=True what runs past
    the end wraps round to the start (loops)."""
    start = int(round(at_sec * rate))
    n = len(into)
    for i, v in enumerate(sig):
        j = start + i
        if ring:
            j %= n
        elif j >= n:
            break
        into[j] += v * gain
    return into


def scale(x, gain):
    return [v * gain for v in x]


def soft_clip(x, drive):
    """tanh saturation: thickens transients without hard edges."""
    norm = math.tanh(drive)
    return [math.tanh(v * drive) / norm for v in x]


def normalise(x, peak_db):
    peak = max(abs(v) for v in x)
    if peak == 0.0:
        return x
    return scale(x, 10.0 ** (peak_db / 20.0) / peak)


def fade(x, rate=RATE):
    n_in = max(1, int(FADE_IN_SEC * rate))
    n_out = max(1, int(FADE_OUT_SEC * rate))
    out = list(x)
    for i in range(min(n_in, len(out))):
        out[i] *= 0.5 - 0.5 * math.cos(math.pi * i / n_in)
    for i in range(min(n_out, len(out))):
        out[-1 - i] *= 0.5 - 0.5 * math.cos(math.pi * i / n_out)
    return out


def remove_dc(x, rate=RATE, ring=False):
    return biquad(x, "hp", 25.0, 0.707, rate, ring)


def note_hz(name):
    """"A4" -> 440 Hz; sharps as "C#5"."""
    steps = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    letter, rest = name[0], name[1:]
    semis = steps[letter]
    if rest.startswith("#"):
        semis += 1
        rest = rest[1:]
    octave = int(rest)
    return 440.0 * 2.0 ** ((semis + 12 * (octave - 4)) / 12.0)


# --------------------------------------------------------------------------
# Building blocks
# --------------------------------------------------------------------------

def click(rnd, sec=0.03, centre=2600.0, q=2.0, tau=0.004, ring_hz=(1750.0, 2950.0), knock_hz=140.0):
    """A mechanical clack: a band of noise, a short metallic ring and a low
    knock of the part that stops."""
    n = int(sec * RATE)
    burst = decay(biquad(noise(n, rnd), "bp", centre, q), tau)
    out = scale(burst, 2.2)
    for f in ring_hz:
        mix(out, tone(sec, f * (0.97 + 0.06 * rnd.random()), tau * 3.0), gain=0.22)
    mix(out, glide(sec, knock_hz * 1.6, knock_hz, 0.004, tau * 2.5), gain=0.5)
    return out


def slide(rnd, sec, centre=1400.0, gain=0.25):
    """Metal sliding on metal: band-passed noise that swells and dies."""
    n = int(sec * RATE)
    band = biquad(noise(n, rnd), "bp", centre, 1.2)
    return [v * gain * math.sin(math.pi * i / n) ** 2 for i, v in enumerate(band)]


def gun_shot(rnd):
    sec = 0.22
    n = int(sec * RATE)
    crack = biquad(decay(noise(n, rnd), 0.005), "hp", 1400.0)
    body = onepole_lp(decay(noise(n, rnd), 0.03), 900.0)
    boom = glide(sec, 220.0, 58.0, 0.012, 0.032)
    tail = onepole_lp(decay(noise(n, rnd), 0.06), 500.0)
    bolt = scale(click(rnd, 0.02, 3200.0, 2.5, 0.002, (2400.0, 3900.0), 300.0), 0.18)
    out = scale(crack, 1.6)
    mix(out, body, gain=1.6)
    mix(out, boom, gain=0.6)
    mix(out, tail, gain=1.0)
    mix(out, bolt, at_sec=0.045)
    return out


def ping(rnd, sec, partials, gain=1.0):
    """An inharmonic metallic ring: (frequency, amplitude, tau) partials with
    a slight random detune so repeated pings do not sound identical."""
    out = zeros(sec)
    for f, amp, tau in partials:
        mix(out, tone(sec, f * (0.985 + 0.03 * rnd.random()), tau, phase=rnd.random() * TAU), gain=amp * gain)
    return out


def crackle(rnd, sec, count, spread_tau, gain):
    """Sparse clicks that thin out: debris, sparks, tearing metal."""
    out = zeros(sec)
    for _ in range(count):
        t = -spread_tau * math.log(1.0 - rnd.random() * 0.98)
        if t > sec - 0.01:
            continue
        grain = biquad(decay(noise(int(0.008 * RATE), rnd), 0.0012), "hp", 2000.0)
        mix(out, grain, at_sec=t, gain=gain * (0.4 + 0.6 * rnd.random()) * math.exp(-t / (spread_tau * 2)))
    return out


# --------------------------------------------------------------------------
# The clips
# --------------------------------------------------------------------------

def make_gun_loop(rnd):
    loop = zeros(1.0)
    for k in range(10):
        shot = gun_shot(rnd)
        # Shots fall midway between loop boundaries, so the seam sits in a
        # tail, where a join cannot be heard, and not on an attack.
        mix(loop, shot, at_sec=0.05 + k * 0.1, gain=0.9 + 0.2 * rnd.random(), ring=True)
    return soft_clip(remove_dc(loop, ring=True), 1.8)


def make_reload_start(rnd):
    out = zeros(0.5)
    mix(out, click(rnd, 0.06, 2400.0, 1.6, 0.006), at_sec=0.0)
    mix(out, slide(rnd, 0.16, 1300.0, 0.35), at_sec=0.06)
    mix(out, click(rnd, 0.08, 1800.0, 1.4, 0.008, (1500.0, 2300.0), 110.0), at_sec=0.24, gain=1.2)
    return out


def make_reload_end(rnd):
    out = zeros(0.45)
    mix(out, slide(rnd, 0.12, 1600.0, 0.3), at_sec=0.0)
    mix(out, click(rnd, 0.07, 2000.0, 1.5, 0.007, (1600.0, 2600.0), 120.0), at_sec=0.11, gain=1.2)
    mix(out, slide(rnd, 0.08, 2100.0, 0.25), at_sec=0.2)
    mix(out, click(rnd, 0.09, 2800.0, 1.8, 0.006, (2100.0, 3300.0), 160.0), at_sec=0.28, gain=1.4)
    return out


def make_shell_drop(rnd):
    out = zeros(0.7)
    partials = [(3150.0, 1.0, 0.05), (4620.0, 0.6, 0.035), (6280.0, 0.35, 0.025), (8100.0, 0.2, 0.015)]
    for at, gain in ((0.0, 1.0), (0.13, 0.6), (0.22, 0.42), (0.28, 0.28), (0.32, 0.18), (0.35, 0.1)):
        hit = ping(rnd, 0.25, partials, gain)
        mix(hit, biquad(decay(noise(int(0.01 * RATE), rnd), 0.001), "hp", 3000.0), gain=0.5 * gain)
        mix(out, hit, at_sec=at)
    return out


def make_impact_player(rnd):
    sec = 0.6
    n = int(sec * RATE)
    out = scale(glide(sec, 120.0, 42.0, 0.03, 0.09), 1.0)
    mix(out, onepole_lp(decay(noise(n, rnd), 0.07), 380.0), gain=2.4)
    mix(out, biquad(decay(noise(n, rnd), 0.004), "bp", 1200.0, 0.8), gain=0.5)
    mix(out, crackle(rnd, sec, 70, 0.08, 0.9))
    return soft_clip(remove_dc(out), 1.5)


def make_impact_metal(rnd):
    sec = 0.45
    n = int(sec * RATE)
    out = scale(biquad(decay(noise(n, rnd), 0.0025), "hp", 2500.0), 1.4)
    mix(out, ping(rnd, sec, [(2130.0, 0.7, 0.09), (3420.0, 0.5, 0.06), (5260.0, 0.35, 0.04), (7010.0, 0.2, 0.02)]))
    mix(out, glide(sec, 400.0, 180.0, 0.01, 0.02), gain=0.4)
    mix(out, crackle(rnd, 0.2, 12, 0.02, 0.3))
    return out


def make_engine_hum(rnd):
    """A radial engine's firing at 42 Hz with a propeller beat at 21 Hz.
    Every periodic part makes a whole number of cycles in the 2 s loop
    (frequencies are multiples of 0.5 Hz), so the loop closes."""
    sec = 2.0
    n = int(sec * RATE)
    f0 = 42.0
    harmonics = [(k, 1.0 / k ** 0.8, rnd.random() * TAU) for k in range(1, 16)]
    out = [0.0] * n
    for i in range(n):
        t = i / RATE
        v = 0.0
        for k, amp, ph in harmonics:
            v += amp * math.sin(TAU * k * f0 * t + ph)
        beat = 1.0 + 0.35 * math.sin(TAU * 21.0 * t)
        wobble = 1.0 + 0.08 * math.sin(TAU * 1.0 * t + 0.7)
        out[i] = v * beat * wobble
    out = biquad(out, "lp", 900.0, 0.707, ring=True)
    rumble = biquad(noise(n, rnd), "lp", 260.0, 0.707, ring=True)
    air = biquad(noise(n, rnd), "bp", 1500.0, 0.7, ring=True)
    for i in range(n):
        t = i / RATE
        out[i] += 1.8 * rumble[i] + 0.25 * air[i] * (1.0 + 0.5 * math.sin(TAU * 21.0 * t))
    return remove_dc(out, ring=True)


def make_explosion(rnd):
    sec = 2.2
    n = int(sec * RATE)
    out = scale(biquad(decay(noise(n, rnd), 0.008), "hp", 800.0), 0.9)
    mix(out, sweep_lp(decay(noise(n, rnd), 0.45), 2600.0, 160.0, 0.25), gain=4.5)
    mix(out, glide(sec, 90.0, 32.0, 0.12, 0.35), gain=1.1)
    mix(out, crackle(rnd, sec, 140, 0.35, 0.3))
    # A second, smaller burst: the fuel tank going.
    mix(out, sweep_lp(decay(noise(n, rnd), 0.25), 1800.0, 200.0, 0.15), at_sec=0.32, gain=2.2)
    return soft_clip(remove_dc(out), 1.6)


def make_ui_click(rnd):
    sec = 0.05
    n = int(sec * RATE)
    out = tone(sec, 1900.0, 0.006, harmonics=((1, 1.0), (2, 0.25)))
    mix(out, tone(sec, 760.0, 0.01), gain=0.6)
    mix(out, biquad(decay(noise(n, rnd), 0.0008), "hp", 3000.0), gain=0.5)
    return out


def make_coin(rnd):
    out = zeros(0.4)
    bell = ((1, 1.0), (2, 0.3), (3, 0.12))
    mix(out, tone(0.06, note_hz("B6"), 0.05, harmonics=bell))
    mix(out, tone(0.34, note_hz("E7"), 0.08, harmonics=bell), at_sec=0.055)
    return out


def make_level_up(rnd):
    out = zeros(1.4)
    voice = ((1, 1.0), (2, 0.35), (3, 0.2), (5, 0.08))
    for k, name in enumerate(("C5", "E5", "G5", "C6")):
        mix(out, tone(0.4, note_hz(name), 0.16, harmonics=voice), at_sec=k * 0.085, gain=0.7)
    for name in ("C5", "E5", "G5", "C6", "E6"):
        mix(out, tone(1.0, note_hz(name), 0.38, harmonics=voice, attack_sec=0.01, vibrato=(5.5, 0.004)),
            at_sec=0.36, gain=0.38)
    for k in range(10):
        f = note_hz(("C7", "E7", "G7", "A6", "D7")[k % 5])
        mix(out, tone(0.25, f, 0.06), at_sec=0.4 + k * 0.06 + rnd.random() * 0.02, gain=0.12)
    return out


def make_box_open(rnd):
    sec = 1.3
    out = zeros(sec)
    n = int(0.32 * RATE)
    # The whoosh: noise through a band that rises.
    whoosh = noise(n, rnd)
    y1 = y2 = 0.0
    for i in range(n):
        f = 300.0 + 2400.0 * (i / n) ** 2
        a = math.exp(-TAU * f / RATE)
        y1 = (1 - a) * whoosh[i] + a * y1
        y2 = (1 - a) * y1 + a * y2
        whoosh[i] = (y1 - y2) * math.sin(math.pi * i / n) ** 1.5
    mix(out, whoosh, gain=6.0)
    mix(out, glide(0.3, 260.0, 90.0, 0.02, 0.06), at_sec=0.3, gain=0.9)
    mix(out, click(rnd, 0.05, 1500.0, 1.2, 0.006, (900.0, 1400.0), 90.0), at_sec=0.3, gain=0.7)
    scale_notes = ("C6", "D6", "E6", "G6", "A6", "C7", "D7", "E7")
    for k in range(9):
        f = note_hz(scale_notes[int(rnd.random() * len(scale_notes))])
        mix(out, tone(0.5, f, 0.14, harmonics=((1, 1.0), (3, 0.15))), at_sec=0.36 + k * 0.07, gain=0.28)
    return out


def make_battle_start(rnd):
    sec = 1.8
    n = int(sec * RATE)
    out = zeros(sec)
    # Snare roll: noise grains at 24 a second, swelling.
    for k in range(24):
        t = k / 24.0 * 0.9
        grain = biquad(decay(noise(int(0.05 * RATE), rnd), 0.012), "bp", 2200.0, 0.7)
        mix(out, grain, at_sec=t, gain=0.8 + 1.6 * k / 24.0)
    # Horn call: G4 G4 C5 (short, short, long), a sawtooth's first harmonics.
    horn = tuple((k, 1.0 / k) for k in range(1, 9))
    for at, dur, name in ((0.0, 0.16, "G4"), (0.2, 0.16, "G4"), (0.4, 1.2, "C5")):
        note = tone(dur, note_hz(name), None, harmonics=horn, attack_sec=0.025, vibrato=(5.0, 0.006 if dur > 1 else 0.0))
        rel = int(0.05 * RATE)
        for i in range(min(rel, len(note))):
            note[-1 - i] *= i / rel
        mix(out, note, at_sec=at, gain=0.35)
        mix(out, tone(dur, note_hz(name) / 2, None, harmonics=horn, attack_sec=0.03), at_sec=at, gain=0.15)
    out = biquad(out, "lp", 3200.0)
    # The boom that lands with the long note.
    mix(out, glide(1.2, 110.0, 40.0, 0.05, 0.3), at_sec=0.4, gain=1.0)
    mix(out, onepole_lp(decay(noise(n, rnd), 0.2), 300.0), at_sec=0.4, gain=1.5)
    return soft_clip(remove_dc(out), 1.3)


def make_menu_music(rnd):
    """Eight bars of 4/4 at 100 bpm over C - Am - F - G, twice; the second
    half answers the first. Mixed in a ring, so the last bar's tails run
    into the first bar and the loop has no seam."""
    rate = MUSIC_RATE
    beat = 0.6
    total = zeros(32 * beat, rate)
    chords = [("C3", ("C4", "E4", "G4")), ("A2", ("A3", "C4", "E4")), ("F2", ("F3", "A3", "C4")),
              ("G2", ("G3", "B3", "D4"))] * 2
    pad_voice = ((1, 1.0), (2, 0.28), (3, 0.08))
    bass_voice = ((1, 1.0), (2, 0.5), (3, 0.22), (4, 0.1))
    for bar, (root, triad) in enumerate(chords):
        at = bar * 4 * beat
        for name in triad:
            note = tone(4 * beat + 0.6, note_hz(name), None, rate=rate, harmonics=pad_voice, attack_sec=0.35,
                        phase=rnd.random() * TAU)
            rel = int(0.9 * rate)
            for i in range(rel):
                note[-1 - i] *= (i / rel) ** 2
            mix(total, note, at_sec=at, gain=0.075, rate=rate, ring=True)
        for b, name in ((0, root), (2, root), (3, root[0] + str(int(root[1]) + 1))):
            mix(total, tone(1.4, note_hz(name), 0.35, rate=rate, harmonics=bass_voice, attack_sec=0.008),
                at_sec=at + b * beat, gain=0.22 if b != 3 else 0.12, rate=rate, ring=True)
        # A soft arpeggio of the chord in eighths.
        for e in range(8):
            name = (triad + (triad[1],))[e % 4]
            f = note_hz(name) * 2
            mix(total, tone(0.5, f, 0.12, rate=rate, harmonics=((1, 1.0), (2, 0.1))),
                at_sec=at + e * beat / 2, gain=0.05, rate=rate, ring=True)
    # Melody: (beat, length in beats, note); C major pentatonic.
    melody = [
        (0, 1.5, "E5"), (1.5, 0.5, "G5"), (2, 2, "A5"),
        (4, 1, "G5"), (5, 1, "E5"), (6, 2, "C5"),
        (8, 1.5, "D5"), (9.5, 0.5, "E5"), (10, 1, "G5"), (11, 1, "A5"),
        (12, 3, "G5"), (15, 1, "D5"),
        (16, 1.5, "E5"), (17.5, 0.5, "G5"), (18, 2, "C6"),
        (20, 1, "A5"), (21, 1, "G5"), (22, 2, "E5"),
        (24, 1, "D5"), (25, 1, "E5"), (26, 1, "D5"), (27, 1, "C5"),
        (28, 2, "D5"), (30, 2, "G4"),
    ]
    lead = ((1, 1.0), (2, 0.22), (3, 0.1), (4, 0.04))
    for start, length, name in melody:
        dur = length * beat + 0.8
        note = tone(dur, note_hz(name), 0.9, rate=rate, harmonics=lead, attack_sec=0.02, vibrato=(4.8, 0.004))
        rel = int(0.25 * rate)
        for i in range(rel):
            note[-1 - i] *= i / rel
        mix(total, note, at_sec=start * beat, gain=0.2, rate=rate, ring=True)
    return remove_dc(total, rate=rate, ring=True)


CLIPS = {
    "gun_loop": make_gun_loop,
    "reload_start": make_reload_start,
    "reload_end": make_reload_end,
    "shell_drop": make_shell_drop,
    "impact_player": make_impact_player,
    "impact_metal": make_impact_metal,
    "engine_hum": make_engine_hum,
    "explosion": make_explosion,
    "ui_click": make_ui_click,
    "coin": make_coin,
    "level_up": make_level_up,
    "box_open": make_box_open,
    "menu_music": make_menu_music,
    "battle_start": make_battle_start,
}


def write_wav(name, samples, rate):
    peak = 32767
    ints = [max(-peak, min(peak, int(round(v * peak)))) for v in samples]
    path = OUT_DIR / f"{name}.wav"
    path.parent.mkdir(parents=True, exist_ok=True)
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(struct.pack(f"<{len(ints)}h", *ints))
    size = path.stat().st_size
    print(f"wrote {path.relative_to(ROOT)} ({len(ints) / rate:.2f} s, {size} bytes)")
    return size


def main():
    names = sys.argv[1:] or list(CLIPS)
    unknown = [n for n in names if n not in CLIPS]
    if unknown:
        sys.exit(f"unknown clip(s): {', '.join(unknown)}; known: {', '.join(CLIPS)}")
    total = 0
    for seed, name in enumerate(CLIPS):
        if name not in names:
            continue
        rate = MUSIC_RATE if name == "menu_music" else RATE
        samples = CLIPS[name](random.Random(1000 + seed))
        if name not in LOOPS:
            samples = fade(samples, rate)
        samples = normalise(samples, PEAK_DB[name])
        total += write_wav(name, samples, rate)
    print(f"{total} bytes of sound")


if __name__ == "__main__":
    main()
