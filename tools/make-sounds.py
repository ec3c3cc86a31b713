#!/usr/bin/env python3
"""Writes the default event sounds into data/sounds/: short 16-bit PCM mono wav files, one per
notification event, named as the settings' default sound paths expect ("<event>.wav" in lower
case). Each sound is a few soft bell-like notes; the patterns differ so the events can be told
apart by ear. Standard library only, and the output is the same on every run.

Usage: tools/make-sounds.py [output folder]   (default: data/sounds beside this script's parent)
"""
import math
import pathlib
import struct
import sys
import wave

RATE = 22050
PEAK = 0.45  # of full scale: pleasant, never clipping when notes overlap


def note(freq, length, start=0.0, decay=9.0, bright=0.25):
    """(start, samples) of one note: a sine with a touch of its octave, quick attack, soft decay."""
    count = int(length * RATE)
    attack = int(0.006 * RATE)
    samples = []
    for i in range(count):
        t = i / RATE
        env = math.exp(-decay * t) * min(1.0, i / attack if attack else 1.0)
        # A short fade at the very end avoids a click when the decay has not reached zero.
        tail = count - i
        if tail < attack:
            env *= tail / attack
        value = math.sin(2 * math.pi * freq * t) + bright * math.sin(4 * math.pi * freq * t)
        samples.append(env * value / (1 + bright))
    return int(start * RATE), samples


def mix(notes):
    total = max(offset + len(samples) for offset, samples in notes)
    out = [0.0] * total
    for offset, samples in notes:
        for i, value in enumerate(samples):
            out[offset + i] += value
    loudest = max(abs(v) for v in out) or 1.0
    return [v / loudest * PEAK for v in out]


def sequence(freqs, step, length, **kwargs):
    return [note(f, length, start=i * step, **kwargs) for i, f in enumerate(freqs)]


# Frequencies of the notes used (equal temperament).
C4, D4, F4, A4 = 261.63, 293.66, 349.23, 440.00
C5, D5, E5, G5, A5, B5 = 523.25, 587.33, 659.26, 783.99, 880.00, 987.77
C6, D6, E6, G6 = 1046.50, 1174.66, 1318.51, 1567.98

SOUNDS = {
    # Somebody wrote in the room: one light double blip.
    "public": sequence([A5, E6], 0.055, 0.16, decay=22.0),
    # Presence: a rising triad for a join, the same falling for a leave.
    "join": sequence([C5, E5, G5], 0.08, 0.28, decay=10.0),
    "leave": sequence([G5, E5, C5], 0.08, 0.28, decay=10.0),
    # Silence detected: a low, dull falling fourth.
    "timeout": sequence([A4, D4], 0.16, 0.35, decay=7.0, bright=0.05),
    # Back from a time-out: a quick rising fifth.
    "resurrect": sequence([D5, A5], 0.07, 0.25, decay=12.0),
    # Away and back: a soft falling and rising step, slower than the presence sounds.
    "away": sequence([F4, C4], 0.14, 0.32, decay=8.0, bright=0.1),
    "awayend": sequence([C4, F4], 0.14, 0.32, decay=8.0, bright=0.1),
    # A new topic: a bright chord struck once.
    "topicset": [note(f, 0.5, decay=6.0, bright=0.35) for f in (C6, E6, G6)],
    # A nick change: a short trill.
    "nickchange": sequence([B5, D6, B5, D6], 0.05, 0.12, decay=18.0),
    # A private message: a clear ding-dong.
    "priv": sequence([D6, A5], 0.15, 0.4, decay=6.5, bright=0.35),
}


def write(path, samples):
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", round(v * 32767)) for v in samples))


def main():
    folder = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else (
        pathlib.Path(__file__).resolve().parent.parent / "data" / "sounds")
    folder.mkdir(parents=True, exist_ok=True)
    for name, notes in SOUNDS.items():
        write(folder / f"{name}.wav", mix(notes))
        print(folder / f"{name}.wav")


if __name__ == "__main__":
    main()
