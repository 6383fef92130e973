#!/usr/bin/python3
"""Checks the include lines of internal/ and cmd/ and the link lists of their CMake libraries
against the package directions recorded in docs/architecture.md (the ```smery block). Every target
sees the whole include path and CMake links static libraries in a circle without a word, so neither
the compiler nor the build would stop a package from using one that uses it.

The block's rows must not name each other, directly or round a circle, nor may the libraries' link
lists. A library links (itself or through its links) every library whose code its sources include.
A row `zkousky -> ...` lists what every test file (its name ends in `_test` before the extension)
may also include; `zkousky PACKAGE -> ...`
what the test files of that package may also include (tests that drive a lower room through the
wiring of the room above it).

It also holds what the document says by name against the tree: the names of each row of its
Packages table are in that row's packages, each record its list of process-wide records names is
still a static variable there, and a CMake setting it quotes with a value (`NAME value`) is set so.

    smery.py [ROOT]     exit 0 when every include and link keeps the directions and the document's
                        names hold, 1 with one line per fault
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
    """A test file, by its name alone: every test source and test helper in a product folder ends
    in `_test` before its extension (`vypis_test.cpp`, `zkousky_test.hpp`)."""
    return os.path.splitext(jmeno)[0].endswith('_test')


def soubory(koren):
    for horni in ('internal', 'cmd', 'bench', 'fuzz'):
        zacatek = os.path.join(koren, horni)
        for slozka, podslozky, jmena in os.walk(zacatek):
            podslozky[:] = [d for d in podslozky if d not in ('testdata', 'korpus')]
            for j in jmena:
                if j.endswith(ZDROJE):
                    yield os.path.join(slozka, j)


def dvojice_a_kruhy(graf):
    """The pairs of nodes of a {node: set of nodes} graph that name each other, and the circles
    that remain without those pairs' edges (each as a path from its first node back to it)."""
    dvojice = sorted((u, v) for u in graf for v in graf[u] if u < v and u in graf.get(v, ()))
    bez = {u: {v for v in vs if (min(u, v), max(u, v)) not in dvojice} for u, vs in graf.items()}
    return dvojice, kruhy(bez)


def kruhy(graf):
    """The circles of a {node: set of nodes} graph, one for each group of nodes that reach each
    other, as a path from its first node (by name) back to it; a node's edge to itself is no circle."""
    index, nizko, zasobnik, na_zasobniku, slozky = {}, {}, [], set(), []

    def navstiv(u):
        index[u] = nizko[u] = len(index)
        zasobnik.append(u)
        na_zasobniku.add(u)
        for v in sorted(graf.get(u, ())):
            if v not in graf:
                continue
            if v not in index:
                navstiv(v)
                nizko[u] = min(nizko[u], nizko[v])
            elif v in na_zasobniku:
                nizko[u] = min(nizko[u], index[v])
        if nizko[u] == index[u]:
            slozka = set()
            while True:
                v = zasobnik.pop()
                na_zasobniku.discard(v)
                slozka.add(v)
                if v == u:
                    break
            if len(slozka) > 1:
                slozky.append(slozka)

    for u in sorted(graf):
        if u not in index:
            navstiv(u)
    vysledek = []
    for slozka in slozky:
        zacatek = min(slozka)
        # The shortest way back to the start inside the circle's nodes.
        cesty, fronta = {zacatek: [zacatek]}, [zacatek]
        while fronta:
            u = fronta.pop(0)
            for v in sorted(graf[u] & slozka):
                if v == zacatek:
                    fronta = []
                    vysledek.append(cesty[u] + [zacatek])
                    break
                if v not in cesty:
                    cesty[v] = cesty[u] + [v]
                    fronta.append(v)
    return sorted(vysledek)


def kruhy_radku(p):
    """Rows that name each other, directly or round a circle."""
    graf = {kdo: {k for k in komu if k != kdo} for kdo, komu in p.items()}
    dvojice, dokola = dvojice_a_kruhy(graf)
    return ([f'smery: řádky {a} a {b} se jmenují navzájem' for a, b in dvojice] +
            [f'smery: řádky se jmenují dokola: {" → ".join(k)}' for k in dokola])


PRIKAZ = re.compile(r'\b(add_library|target_link_libraries)\s*\(([^()]*)\)', re.I)
SLOVA_CMAKE = {'PUBLIC', 'PRIVATE', 'INTERFACE', 'STATIC', 'SHARED', 'OBJECT', 'MODULE', 'EXCLUDE_FROM_ALL'}


def bez_vyrazu(text):
    """`text` with each generator expression `$<...>` replaced by what it may link: the words of its
    value (after its first colon; nested expressions likewise, lists split). A condition links
    nothing, so `$<$<BOOL:ON>:webrtc>` gives `webrtc`, `$<CONFIG>` nothing."""
    vysledek, i = [], 0
    while i < len(text):
        if not text.startswith('$<', i):
            vysledek.append(text[i])
            i += 1
            continue
        j, hloubka = i + 2, 1
        while j < len(text) and hloubka:
            if text.startswith('$<', j):
                hloubka, j = hloubka + 1, j + 2
                continue
            hloubka -= text[j] == '>'
            j += 1
        vnitrek, hloubka = text[i + 2:j - 1], 0
        for k, znak in enumerate(vnitrek):
            if vnitrek.startswith('$<', k):
                hloubka += 1
            elif znak == '>':
                hloubka -= 1
            elif znak == ':' and hloubka == 0:
                vysledek.append(' ' + re.sub(r'[;,"]', ' ', bez_vyrazu(vnitrek[k + 1:])) + ' ')
                break
        i = j
    return ''.join(vysledek)


def knihovny(koren):
    """The CMake libraries of internal/, cmd/, bench/ and fuzz/: {name: (CMakeLists path relative to
    the root, its folder relative to internal/ or the root, sources)} and {name: linked names}."""
    mista, odkazy = {}, {}
    for horni in ('internal', 'cmd', 'bench', 'fuzz'):
        for slozka, podslozky, jmena in os.walk(os.path.join(koren, horni)):
            podslozky[:] = [d for d in podslozky if d not in ('testdata', 'korpus')]
            if 'CMakeLists.txt' not in jmena:
                continue
            soubor = os.path.join(slozka, 'CMakeLists.txt')
            with open(soubor, encoding='utf-8') as f:
                text = re.sub(r'#[^\n]*', '', f.read())
            rel = os.path.relpath(soubor, koren)
            kde = os.path.relpath(slozka, koren)
            kde = kde[len('internal/'):] if kde.startswith('internal/') else kde
            for prikaz, obsah in PRIKAZ.findall(text):
                slova = obsah.split()
                if not slova or '$' in slova[0]:
                    continue  # a target named by a variable: a test program of a loop
                if prikaz.lower() == 'add_library':
                    dalsi = [w for w in slova[1:] if w not in SLOVA_CMAKE and '$' not in w]
                    mista[slova[0]] = (rel, kde, dalsi)
                else:
                    # The words after the target's name, generator expressions read for what they link.
                    zbytek = bez_vyrazu(obsah[obsah.index(slova[0]) + len(slova[0]):]).split()
                    dalsi = [w for w in zbytek if w not in SLOVA_CMAKE and '$' not in w and '::' not in w]
                    odkazy.setdefault(slova[0], []).extend(dalsi)
    return mista, odkazy


def zkontroluj_odkazy(koren, p, baliky, zkousky):
    """Each library links only libraries of packages its row names, and no library links round a
    circle. A test library (it builds only test files) may also link what the tests may include."""
    mista, odkazy = knihovny(koren)
    chyby = []
    graf = {}
    for jmeno, (rel, kde, zdroje) in sorted(mista.items()):
        kdo = balik(kde, baliky)
        if kdo is None:
            chyby.append(f'{rel}: knihovna {jmeno}: balík bez řádku v bloku smery')
            continue
        smi = p[kdo] | {kdo, 'zaklad'}
        if zdroje and all(je_zkouska(os.path.basename(z)) for z in zdroje):
            smi |= zkousky
        graf[jmeno] = set()
        for cil in odkazy.get(jmeno, []):
            if cil not in mista:
                continue  # a system library
            graf[jmeno].add(cil)
            kam = balik(mista[cil][1], baliky)
            if kam is None or kam == kdo or '*' in smi or kam in smi:
                continue
            chyby.append(f'{rel}: {jmeno} → {cil} ({kdo} → {kam}) není dovolený směr')
    dvojice, dokola = dvojice_a_kruhy(graf)
    for a, b in dvojice:
        chyby.append(f'{mista[a][0]}: knihovny {a} a {b} se odkazují navzájem')
    for k in dokola:
        chyby.append(f'{mista[k[0]][0]}: knihovny se odkazují dokola: {" → ".join(k)}')
    return chyby


def zkontroluj_volani(koren):
    """Each library links, itself or through what it links, the library whose source defines what its
    sources include (`pkg/jmeno.hpp` defined in `jmeno.cpp` of a library in `pkg`). A static library
    that leaves one out links only while every program that takes it happens to name that library
    too, after it."""
    mista, odkazy = knihovny(koren)
    definuje = {}
    for jmeno, (rel, kde, zdroje) in mista.items():
        for z in zdroje:
            if z.endswith('.cpp'):
                definuje.setdefault(os.path.normpath(os.path.join(kde, z[:-len('.cpp')])), set()).add(jmeno)

    def dosah(jmeno):
        videno, fronta = set(), [jmeno]
        while fronta:
            for cil in odkazy.get(fronta.pop(), []):
                if cil in mista and cil not in videno:
                    videno.add(cil)
                    fronta.append(cil)
        return videno

    chyby = []
    for jmeno, (rel, kde, zdroje) in sorted(mista.items()):
        dosazene = dosah(jmeno) | {jmeno}
        slozka = os.path.join(koren, os.path.dirname(rel))
        hlaseno = set()
        for z in zdroje:
            cesta = os.path.join(slozka, z)
            if not os.path.exists(cesta):
                continue
            with open(cesta, encoding='utf-8', errors='replace') as f:
                obsah = f.read()
            for cil in ZAHRNUTI.findall(obsah):
                knihovny_cile = definuje.get(os.path.normpath(os.path.splitext(cil)[0]), set())
                if not knihovny_cile or knihovny_cile & dosazene or cil in hlaseno:
                    continue
                hlaseno.add(cil)
                chyby.append(f'{rel}: {jmeno} zahrnuje "{cil}", '
                             f'ale neodkazuje na {" ani ".join(sorted(knihovny_cile))}')
    return chyby


def zkontroluj(koren):
    p = pravidla(koren)
    zkousky = p.pop('zkousky', set())
    zkousky_baliku = {kdo.split(None, 1)[1]: p.pop(kdo) for kdo in list(p) if kdo.startswith('zkousky ')}
    baliky = set(p)
    chyby = kruhy_radku(p)
    for soubor in soubory(koren):
        rel = os.path.relpath(soubor, koren)
        uvnitr = rel[len('internal/'):] if rel.startswith('internal/') else rel
        kdo = balik(uvnitr, baliky)
        if kdo is None:
            chyby.append(f'{rel}: balík bez řádku v bloku smery')
            continue
        smi = p[kdo] | {kdo, 'zaklad'}
        if je_zkouska(os.path.basename(soubor)) or kdo in ('bench', 'fuzz'):
            smi |= zkousky | zkousky_baliku.get(kdo, set())
        with open(soubor, encoding='utf-8', errors='replace') as f:
            obsah = f.read()
        for cil in ZAHRNUTI.findall(obsah):
            if '/' not in cil:
                continue  # a file beside it, or a generated header of its own
            kam = balik(cil, baliky)
            if kam is None or kam == kdo or '*' in smi or kam in smi:
                continue
            chyby.append(f'{rel}: {kdo} → {kam} ("{cil}") není dovolený směr')
    return chyby + zkontroluj_odkazy(koren, p, baliky, zkousky) + zkontroluj_volani(koren) + zkontroluj_mapu(koren)


ZDROJE_NAZVU = ('.cpp', '.hpp', '.h', '.in', '.txt', '.cmake', '.conf', '.py')
NASTAVENI_CMAKE = re.compile(r'^[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+\s+\S+$')


def texty(slozky):
    """{path: text} of the sources under the given folders."""
    vysledek = {}
    for zacatek in slozky:
        for slozka, podslozky, jmena in os.walk(zacatek):
            podslozky[:] = [d for d in podslozky if d not in ('testdata', 'korpus')]
            for j in jmena:
                if j.endswith(ZDROJE_NAZVU):
                    with open(os.path.join(slozka, j), encoding='utf-8', errors='replace') as f:
                        vysledek[os.path.join(slozka, j)] = f.read()
    return vysledek


def bez_sablon(radek):
    """A line without its template arguments (`std::atomic<int>` → `std::atomic`)."""
    while True:
        kratsi = re.sub(r'<[^<>]*>', '', radek)
        if kratsi == radek:
            return radek
        radek = kratsi


STATICKA = r'^[ \t]*static\s+(?:thread_local\s+)?(?!constexpr\b|const\b|inline\b)[\w:]+[\s*&]+(?:const\s+)?\w+\s*[{=;\['


def ma_statickou(text, v_tele=False):
    """Whether a source holds a static variable that is no constant (a record the process has once).
    In a function's body `static Log l(2);` is one too; elsewhere it would be a function."""
    vzor = re.compile(STATICKA + ('(]' if v_tele else ']'))
    return any(vzor.match(bez_sablon(r)) for r in text.split('\n'))


def zkontroluj_jmena_baliku(koren, text):
    """Each backticked name in a row of the Packages table is found in the row's packages: an
    identifier as a word of their sources (`ns::Jmeno` in package `ns` when there is one, `Zabal…`
    as a prefix), a file or pattern as a file of theirs, a path from internal/ or the root."""
    chyby = []
    sekce = re.search(r'^## Packages\n(.*?)^## ', text, re.S | re.M)
    if not sekce:
        return chyby
    zacatek = text[:sekce.start(1)].count('\n') + 1
    for i, radek in enumerate(sekce.group(1).split('\n')):
        if not radek.startswith('| `'):
            continue
        bunky = radek.split('|')
        baliky = [b for b in re.findall(r'`([^`]+)`', bunky[1])
                  if os.path.isdir(os.path.join(koren, 'internal', b))]
        kde = f'docs/architecture.md:{zacatek + i}'
        if not baliky:
            chyby.append(f'{kde}: řádek balíku bez složky v internal/: {bunky[1].strip()}')
            continue
        slozky = [os.path.join(koren, 'internal', b) for b in baliky]
        zdroje = texty(slozky)
        for jmeno in re.findall(r'`([^`]+)`', '|'.join(bunky[2:])):
            if ' ' in jmeno or '=' in jmeno:
                continue  # a phrase or a line of a file, not a name
            if '/' in jmeno:
                mista = [koren, os.path.join(koren, 'internal')] + slozky
                nalezeno = (any(os.path.exists(os.path.join(k, jmeno)) for k in mista) or
                            any(jmeno in z for z in zdroje.values()))
            elif '.' in jmeno or '*' in jmeno:
                vzor = re.compile(re.escape(jmeno).replace(r'\*', '[^/]*') + '$')
                nalezeno = any(vzor.match(os.path.basename(z)) for z in zdroje)
            else:
                cast = jmeno.removesuffix('()').split('::')
                kdeje = zdroje
                if len(cast) > 1 and os.path.isdir(os.path.join(koren, 'internal', cast[0])):
                    kdeje = texty([os.path.join(koren, 'internal', cast[0])])
                slovo = cast[-1]
                konec = r'\w' if slovo.endswith('…') else r'(?!\w)'
                vzor = re.compile(r'(?<!\w)' + re.escape(slovo.rstrip('…')) + konec)
                nalezeno = any(vzor.search(z) for z in kdeje.values())
            if not nalezeno:
                chyby.append(f'{kde}: `{jmeno}` v balíku {", ".join(baliky)} není')
    return chyby


def zkontroluj_zaznamy_procesu(koren, text):
    """Each record the list of process-wide records names by its accessor (`jmeno()`), its source
    (`soubor.cpp`) or its file's or package's name (`nastaveni`) is still a static variable there."""
    chyby = []
    sekce = re.search(r'\*\*Process-wide records\.\*\*(.*?)\n\n', text, re.S)
    if not sekce:
        return chyby
    zacatek = text[:sekce.start(1)].count('\n') + 1
    vse = texty([os.path.join(koren, 'internal')])
    for i, radek in enumerate(sekce.group(1).split('\n')):
        if not radek.lstrip().startswith('- '):
            continue
        for jmeno in re.findall(r'`([^`]+)`', radek):
            if jmeno.endswith('()'):
                slovo = jmeno[:-2].split('::')[-1]
                definice = re.compile(r'(?<![\w.>])' + re.escape(slovo) + r'\(\)\s*(?:noexcept\s*)?\{(.*?)\n\}',
                                      re.S)
                nalezeno = any(ma_statickou(m.group(1), True) for z in vse.values()
                               for m in definice.finditer(z))
            elif jmeno.endswith('.cpp'):
                nalezeno = any(ma_statickou(z) for c, z in vse.items()
                               if c.endswith(os.sep + jmeno) or os.path.basename(c) == jmeno)
            elif re.fullmatch(r'[a-z_]+', jmeno):
                nalezeno = any(ma_statickou(z) for c, z in vse.items()
                               if os.path.basename(c) == jmeno + '.cpp' or
                               c.startswith(os.path.join(koren, 'internal', jmeno) + os.sep))
            else:
                continue  # a type or a folder named for context
            if not nalezeno:
                chyby.append(f'docs/architecture.md:{zacatek + i}: `{jmeno}` nedrží záznam na celý proces '
                             '(statickou proměnnou)')
    return chyby


def zkontroluj_nastaveni_cmake(koren, text):
    """A CMake setting the document quotes with its value (`UNITY_BUILD_BATCH_SIZE 16`) is set so."""
    slozky = [os.path.join(koren, s) for s in ('cmake', 'internal', 'cmd', 'bench', 'fuzz', 'scripts')]
    soubory = [c for c in texty(slozky) if os.path.basename(c) == 'CMakeLists.txt' or c.endswith('.cmake')]
    cmake = ''
    for c in [os.path.join(koren, 'CMakeLists.txt')] + soubory:
        if os.path.exists(c):
            with open(c, encoding='utf-8') as f:
                cmake += ' '.join(f.read().split()) + '\n'
    chyby = []
    for m in re.finditer(r'`([^`\n]+)`', text):
        if NASTAVENI_CMAKE.match(m.group(1)) and ' '.join(m.group(1).split()) not in cmake:
            chyby.append(f'docs/architecture.md:{text[:m.start()].count(chr(10)) + 1}: `{m.group(1)}` '
                         'v CMake není')
    return chyby


def zkontroluj_mapu(koren):
    """What docs/architecture.md says that a script can hold against the tree."""
    with open(os.path.join(koren, 'docs', 'architecture.md'), encoding='utf-8') as f:
        text = f.read()
    return (zkontroluj_jmena_baliku(koren, text) + zkontroluj_zaznamy_procesu(koren, text) +
            zkontroluj_nastaveni_cmake(koren, text))


def main():
    koren = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    chyby = zkontroluj(koren)
    for c in chyby:
        print(c)
    return 1 if chyby else 0


if __name__ == '__main__':
    sys.exit(main())
