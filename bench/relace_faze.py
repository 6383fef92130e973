#!/usr/bin/env python3
"""Pairs the probe events bench/relace_faze.sh recorded: each change of the bench's square with the
first screen read after it, the next picture handed to the encoder, the next frame out of it, its
sending; the same frame on the receiver (frames keep their order: the n-th sent is the n-th
received), its presentation, and the last look of the bench before the next change (the one that
saw it). Prints the median, mean and 95th percentile of each part."""
import bisect
import re
import statistics
import sys

udalosti = {}
for radek in open(sys.argv[1], encoding="utf-8"):
    m = re.match(r"\s*\S+\s+(\d+)\s+([\d.]+):\s+vlx_\w+:(\w+?)(?:__return)?:", radek)
    if m:
        udalosti.setdefault((m.group(3), int(m.group(1))), []).append(float(m.group(2)) * 1000)


def proces(nazev):
    """The process with the most events of that name (the probes in system libraries see others too)."""
    kandidati = [(len(v), pid) for (n, pid), v in udalosti.items() if n == nazev]
    return max(kandidati)[1] if kandidati else None


vysilac, prijemce, mereni = proces("zakodovano"), proces("prijeti"), proces("zmena")


def casy(nazev, pid):
    return sorted(udalosti.get((nazev, pid), []))


zmeny, pohledy = casy("zmena", mereni), casy("pohled", mereni)
sejmuti, predani = casy("sejmuti", vysilac), casy("predani", vysilac)
zakodovano, odeslani = casy("zakodovano", vysilac), casy("odeslani", vysilac)
prijeti, vykresleni = casy("prijeti", prijemce), casy("vykresleni", prijemce)


def dalsi(rada, t):
    i = bisect.bisect_left(rada, t)
    return rada[i] if i < len(rada) else None


def posledni(rada, t):
    i = bisect.bisect_left(rada, t)
    return rada[i - 1] if i > 0 else None


nazvy = ["čekání na sejmutí", "sejmutí a převod", "kódování", "předání odesílání", "cesta spojením",
         "dekódování a převod", "zobrazení a pohled", "celkem"]
casti = {n: [] for n in nazvy}
# The first change sets the first picture up; the measured ones follow it.
for i, t0 in enumerate(zmeny[1:], 1):
    a = dalsi(sejmuti, t0)
    b = a and dalsi(predani, a)
    c = b and dalsi(zakodovano, b)
    d = c and dalsi(odeslani, c)
    if d is None:
        continue
    n = bisect.bisect_left(odeslani, d)
    e = prijeti[n] if n < len(prijeti) else None
    f = e and dalsi(vykresleni, e)
    g = posledni(pohledy, zmeny[i + 1] if i + 1 < len(zmeny) else float("inf"))
    if not (e and f and g) or g < f:
        continue
    for nazev, hodnota in zip(nazvy, [a - t0, b - a, c - b, d - c, e - d, f - e, g - f, g - t0]):
        casti[nazev].append(hodnota)

print(f"{len(casti['celkem'])} vzorků; snímků odesláno {len(odeslani)}, přijato {len(prijeti)}")
for nazev, v in casti.items():
    if not v:
        continue
    v.sort()
    print(f"  {nazev:20} medián {statistics.median(v):6.1f} ms · průměr {statistics.mean(v):6.1f} ms · "
          f"95. percentil {v[int(0.95 * (len(v) - 1))]:6.1f} ms")
