#!/usr/bin/env python3
"""Writes the incoming-call ringtone, resources/sounds/ringtone.wav: two soft bell chimes and a pause,
3 s in all, mono 16-bit PCM at 16 kHz, made to be played in a loop.

Usage: tools/ringtone/make_ringtone.py [output path]
"""
import math
import os
import struct
import sys
import wave

RATE = 16000
LENGTH_S = 3.0
# (start in seconds, fundamental in Hz) of each chime.
CHIMES = [(0.0, 784.0), (0.35, 1046.5), (1.0, 784.0), (1.35, 1046.5)]
CHIME_S = 0.6
DECAY_PER_S = 7.0
ATTACK_S = 0.004
# Partials of a small bell: (ratio to the fundamental, relative level).
PARTIALS = [(1.0, 1.0), (2.0, 0.35), (3.01, 0.12), (4.2, 0.05)]
PEAK = 0.45


def sample(t):
    value = 0.0
    for start, freq in CHIMES:
        local = t - start
        if 0 <= local < CHIME_S:
            envelope = min(1.0, local / ATTACK_S) * math.exp(-DECAY_PER_S * local)
            # A short fade at the chime's end, so the cut is never heard.
            envelope *= min(1.0, (CHIME_S - local) / 0.05)
            for ratio, level in PARTIALS:
                value += level * envelope * math.sin(2 * math.pi * freq * ratio * local)
    return value


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "resources", "sounds", "ringtone.wav")
    samples = [sample(i / RATE) for i in range(int(RATE * LENGTH_S))]
    scale = PEAK / max(abs(s) for s in samples)
    with wave.open(out, "wb") as wav:
        wav.setnchannels(1)
        wav.setsampwidth(2)
        wav.setframerate(RATE)
        wav.writeframes(b"".join(struct.pack("<h", int(s * scale * 32767)) for s in samples))


if __name__ == "__main__":
    main()
