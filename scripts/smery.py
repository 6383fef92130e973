#!/usr/bin/python3
"""Checks the include lines of internal/ and cmd/ against the package directions recorded in
docs/architecture.md (the ```smery block). Every target sees the whole include path, so the
compiler alone would let any package include any other.

    smery.py [ROOT]     exit 0 when every include keeps the directions, 1 with one line per fault
"""
import os
import re
import sys

ZAHRNUTI = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
ZDROJE = ('.cpp', '.hpp', '.h', '.cc', '.in')


def pravidla(koren):
    """{package: set of packages it may include}; '*' allows any. Test files may also include
    what the block's `zkousky` row lists."""
    with open(os.path.join(koren, 'docs', 'architecture.md'), encoding='utf-8') as f:
        text = f.read()
    blok = re.search(r'```smery\n(.*?)```', text, re.S)
    if not blok:
        raise SystemExit('docs/architecture.md: chybí blok ```smery')
    p = {}
    for radek in blok.group(1).splitlines():
        radek = radek.split('#', 1)[0].strip()
        if not radek:
            continue
        if '->' not in radek:
            raise SystemExit(f'smery: řádek bez „->“: {radek}')
        kdo, komu = radek.split('->', 1)
        p[kdo.strip()] = set(komu.split())
    return p


def balik(cesta, baliky):
    """The longest package path that `cesta` (relative to internal/ or the root) lies in."""
    nejlepsi = None
    for b in baliky:
        if cesta == b or cesta.startswith(b + '/'):
            if nejlepsi is None or len(b) > len(nejlepsi):
                nejlepsi = b
    return nejlepsi


def je_zkouska(jmeno):
    return bool(re.search(r'(_test\.(cpp|hpp)|_test_?[a-z]*\.(cpp|hpp)|zkousky\.hpp|testpeers\.hpp|testchild\.hpp)$', jmeno))


def soubory(koren):
    for horni in ('internal', 'cmd', 'bench', 'fuzz'):
        zacatek = os.path.join(koren, horni)
        for slozka, podslozky, jmena in os.walk(zacatek):
            podslozky[:] = [d for d in podslozky if d not in ('testdata', 'korpus')]
            for j in jmena:
                if j.endswith(ZDROJE):
                    yield os.path.join(slozka, j)


def zkontroluj(koren):
    p = pravidla(koren)
    zkousky = p.pop('zkousky', set())
    baliky = set(p)
    chyby = []
    for soubor in soubory(koren):
        rel = os.path.relpath(soubor, koren)
        uvnitr = rel[len('internal/'):] if rel.startswith('internal/') else rel
        kdo = balik(uvnitr, baliky)
        if kdo is None:
            chyby.append(f'{rel}: balík bez řádku v bloku smery')
            continue
        smi = p[kdo] | {kdo, 'zaklad'}
        if je_zkouska(os.path.basename(soubor)) or kdo in ('bench', 'fuzz'):
            smi |= zkousky
        with open(soubor, encoding='utf-8', errors='replace') as f:
            obsah = f.read()
        for cil in ZAHRNUTI.findall(obsah):
            if '/' not in cil:
                continue  # a file beside it, or a generated header of its own
            kam = balik(cil, baliky)
            if kam is None or kam == kdo or '*' in smi or kam in smi:
                continue
            chyby.append(f'{rel}: {kdo} → {kam} ("{cil}") není dovolený směr')
    return chyby


def main():
    koren = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    chyby = zkontroluj(koren)
    for c in chyby:
        print(c)
    return 1 if chyby else 0


if __name__ == '__main__':
    sys.exit(main())
