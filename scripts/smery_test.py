#!/usr/bin/python3
"""The direction check on a small tree of its own: it must fail on a forbidden include, on rows that
name each other and on a library link against the directions or round a circle."""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import smery  # noqa: E402

BLOK = """# Architecture
```smery
zkousky -> testy
zaklad ->
testy ->
prenos ->
prikazy/spolecne -> prenos
prikazy/prijemce -> prikazy/spolecne
prikazy/vysilac -> prikazy/spolecne
aplikace/spolecne ->
aplikace/technik -> aplikace/spolecne
aplikace/zakaznik -> aplikace/spolecne
aplikace -> aplikace/spolecne aplikace/technik aplikace/zakaznik
cmd -> *
```
"""

# The CMake lists of a small tree whose links keep the directions.
CMAKE = {
    'internal/prikazy/spolecne/CMakeLists.txt': 'add_library(prikazy_spolecne a.cpp)\n'
                                                'target_link_libraries(prikazy_spolecne PUBLIC zaklad prenos)\n',
    'internal/prikazy/vysilac/CMakeLists.txt': '# the transmitter\nadd_library(prikazy_vysilac a.cpp)\n'
                                               'target_link_libraries(prikazy_vysilac PUBLIC zaklad\n'
                                               '  PRIVATE Threads::Threads $<$<BOOL:X>:prikazy_spolecne>)\n'
                                               'vorlanex_test(prikazy_vysilac a_test.cpp LIBS testy prikazy_prijemce)\n',
    'internal/prikazy/prijemce/CMakeLists.txt': 'add_library(prikazy_prijemce a.cpp)\n'
                                                'add_library(prijemce_zkouska b_test.cpp)\n'
                                                'target_link_libraries(prijemce_zkouska PUBLIC prikazy_prijemce testy)\n'
                                                'foreach(d a b)\n  add_executable(p_${d}_test ${d}_test.cpp)\n'
                                                '  target_link_libraries(p_${d}_test PRIVATE prikazy_vysilac)\nendforeach()\n',
    'internal/prenos/CMakeLists.txt': 'add_library(prenos a.cpp)\n',
    'internal/zaklad/CMakeLists.txt': 'add_library(zaklad a.cpp)\n',
    'internal/testy/CMakeLists.txt': 'add_library(testy a.cpp)\n',
}


class Smery(unittest.TestCase):
    def strom(self, soubory, blok=BLOK):
        koren = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, koren)
        soubory = {'docs/architecture.md': blok, **soubory}
        for cesta, obsah in soubory.items():
            plna = os.path.join(koren, cesta)
            os.makedirs(os.path.dirname(plna), exist_ok=True)
            with open(plna, 'w', encoding='utf-8') as f:
                f.write(obsah)
        return koren

    def test_dovolene_smery_projdou(self):
        koren = self.strom({
            'internal/prikazy/vysilac/a.cpp': '#include "prikazy/spolecne/b.hpp"\n#include "zaklad/c.hpp"\n'
                                              '#include "prikazy/vysilac/d.hpp"\n#include <vector>\n',
            'internal/prikazy/vysilac/a_test.cpp': '#include "testy/x.hpp"\n',
            'cmd/vorlanex/main.cpp': '#include "prikazy/vysilac/a.hpp"\n',
        })
        self.assertEqual(smery.zkontroluj(koren), [])

    def test_zakazany_smer_selze(self):
        pripady = {
            'internal/prikazy/vysilac/a.cpp': '#include "prikazy/prijemce/b.hpp"\n',  # role to role
            'internal/prikazy/spolecne/a.hpp': '  #  include "prikazy/vysilac/b.hpp"\n',  # shared to a role
            'internal/prenos/a.cpp': '#include "testy/x.hpp"\n',  # fixtures outside tests
        }
        for soubor, obsah in pripady.items():
            with self.subTest(soubor=soubor):
                chyby = smery.zkontroluj(self.strom({soubor: obsah}))
                self.assertEqual(len(chyby), 1, chyby)
                self.assertIn('není dovolený směr', chyby[0])

    def test_strany_aplikace_se_nezahrnuji(self):
        # The umbrella may wire both sides; the sides never include each other, and the longest
        # package path decides whose the file is.
        koren = self.strom({
            'internal/aplikace/start.cpp': '#include "aplikace/technik/a.hpp"\n#include "aplikace/zakaznik/b.hpp"\n',
            'internal/aplikace/technik/a.hpp': '#include "aplikace/spolecne/c.hpp"\n',
        })
        self.assertEqual(smery.zkontroluj(koren), [])
        pripady = {
            'internal/aplikace/technik/a.cpp': '#include "aplikace/zakaznik/b.hpp"\n',
            'internal/aplikace/zakaznik/b_test.cpp': '#include "aplikace/technik/a.hpp"\n',
            'internal/aplikace/spolecne/c.hpp': '#include "aplikace/aplikace.hpp"\n',
        }
        for soubor, obsah in pripady.items():
            with self.subTest(soubor=soubor):
                chyby = smery.zkontroluj(self.strom({soubor: obsah}))
                self.assertEqual(len(chyby), 1, chyby)
                self.assertTrue(chyby[0].startswith(soubor + ': '), chyby)

    def test_radky_ktere_se_jmenuji_selzou(self):
        # A pair of rows naming each other, or a circle of them, lets two rooms use each other even
        # when every include keeps its row.
        pripady = {
            'aplikace/technik -> aplikace/spolecne aplikace': ['smery: řádky aplikace a aplikace/technik se jmenují navzájem'],
            'prikazy/spolecne -> prenos prikazy/vysilac': [
                'smery: řádky prikazy/spolecne a prikazy/vysilac se jmenují navzájem'],
            'prenos -> prikazy/vysilac': ['smery: řádky se jmenují dokola: prenos → prikazy/vysilac → prikazy/spolecne → prenos'],
        }
        for radek, ocekavane in pripady.items():
            with self.subTest(radek=radek):
                kdo = radek.split('->')[0].strip()
                blok = '\n'.join(radek if r.split('->')[0].strip() == kdo else r for r in BLOK.split('\n'))
                self.assertIn(radek, blok)
                self.assertEqual(smery.zkontroluj(self.strom({}, blok)), ocekavane)

    def test_odkazy_knihoven(self):
        # The link lists keep the rows as the includes do; a test library (only test files)
        # may link the fixtures, a test program and a system library are no library of the tree.
        self.assertEqual(smery.zkontroluj(self.strom(CMAKE)), [])
        spolecne = 'internal/prikazy/spolecne/CMakeLists.txt'
        prijemce = 'internal/prikazy/prijemce/CMakeLists.txt'
        pripady = [
            # against the directions, in a list over several lines
            (spolecne, CMAKE[spolecne] + 'target_link_libraries(prikazy_spolecne\n  PRIVATE prikazy_vysilac)\n', [
                f'{spolecne}: prikazy_spolecne → prikazy_vysilac (prikazy/spolecne → prikazy/vysilac) není dovolený směr',
                f'{spolecne}: knihovny prikazy_spolecne a prikazy_vysilac se odkazují navzájem']),
            # a product library linking the fixtures
            (prijemce, CMAKE[prijemce] + 'target_link_libraries(prikazy_prijemce PUBLIC testy)\n', [
                f'{prijemce}: prikazy_prijemce → testy (prikazy/prijemce → testy) není dovolený směr']),
            # two libraries of one package linking each other
            (prijemce, CMAKE[prijemce] + 'target_link_libraries(prikazy_prijemce PUBLIC prijemce_zkouska)\n', [
                f'{prijemce}: knihovny prijemce_zkouska a prikazy_prijemce se odkazují navzájem']),
            # a circle of three, each link allowed by a row
            ('internal/prenos/CMakeLists.txt', 'add_library(prenos a.cpp)\ntarget_link_libraries(prenos prikazy_vysilac)\n', [
                'internal/prenos/CMakeLists.txt: prenos → prikazy_vysilac (prenos → prikazy/vysilac) není dovolený směr',
                'internal/prenos/CMakeLists.txt: knihovny se odkazují dokola: '
                'prenos → prikazy_vysilac → prikazy_spolecne → prenos']),
            # the same links written as generator expressions, nested and as a list
            ('internal/prenos/CMakeLists.txt', 'add_library(prenos a.cpp)\n'
             'target_link_libraries(prenos PUBLIC $<$<BOOL:ON>:prikazy_vysilac>)\n', [
                'internal/prenos/CMakeLists.txt: prenos → prikazy_vysilac (prenos → prikazy/vysilac) není dovolený směr',
                'internal/prenos/CMakeLists.txt: knihovny se odkazují dokola: '
                'prenos → prikazy_vysilac → prikazy_spolecne → prenos']),
            (prijemce, CMAKE[prijemce] + 'target_link_libraries(prikazy_prijemce PRIVATE '
             '$<$<CONFIG:Debug>:zaklad;$<LINK_ONLY:testy>>)\n', [
                f'{prijemce}: prikazy_prijemce → testy (prikazy/prijemce → testy) není dovolený směr']),
        ]
        for soubor, obsah, ocekavane in pripady:
            with self.subTest(soubor=soubor, obsah=obsah):
                self.assertEqual(smery.zkontroluj(self.strom({**CMAKE, soubor: obsah})), ocekavane)

    def test_volani_proti_odkazum(self):
        # A library links, itself or through its links, the library whose source defines what it
        # includes; a header with no source of its stem needs none.
        prijemce = 'internal/prikazy/prijemce/CMakeLists.txt'
        pripady = [
            ({'internal/prikazy/prijemce/a.cpp': '#include "prikazy/spolecne/a.hpp"\n'}, [
                f'{prijemce}: prikazy_prijemce zahrnuje "prikazy/spolecne/a.hpp", ale neodkazuje na prikazy_spolecne']),
            ({'internal/prikazy/prijemce/a.cpp': '#include "prikazy/spolecne/a.hpp"\n',
              prijemce: CMAKE[prijemce] + 'target_link_libraries(prikazy_prijemce PRIVATE prikazy_spolecne)\n'}, []),
            # through the library it links
            ({'internal/prikazy/prijemce/b_test.cpp': '#include "prikazy/spolecne/a.hpp"\n',
              prijemce: CMAKE[prijemce] + 'target_link_libraries(prikazy_prijemce PRIVATE prikazy_spolecne)\n'}, []),
            ({'internal/prikazy/prijemce/a.cpp': '#include "prikazy/spolecne/jen_hlavicka.hpp"\n'}, []),
        ]
        for soubory, ocekavane in pripady:
            with self.subTest(soubory=soubory):
                self.assertEqual(smery.zkontroluj(self.strom({**CMAKE, **soubory})), ocekavane)

    def test_zkousky_baliku(self):
        # A package's own test row widens what its test files may include, not its product files,
        # and no other package's tests.
        blok = BLOK.replace('cmd -> *', 'zkousky aplikace/technik -> aplikace\ncmd -> *')
        self.assertEqual(smery.zkontroluj(self.strom({
            'internal/aplikace/technik/a_test.cpp': '#include "aplikace/start.hpp"\n',
        }, blok)), [])
        pripady = {
            'internal/aplikace/technik/a.cpp': '#include "aplikace/start.hpp"\n',
            'internal/aplikace/zakaznik/a_test.cpp': '#include "aplikace/start.hpp"\n',
        }
        for soubor, obsah in pripady.items():
            with self.subTest(soubor=soubor):
                chyby = smery.zkontroluj(self.strom({soubor: obsah}, blok))
                self.assertEqual(len(chyby), 1, chyby)
                self.assertIn('není dovolený směr', chyby[0])

    def test_zkousky_poznane_podle_jmena(self):
        # A test file is known by its name alone: `_test` before the extension. Any other helper in
        # a product folder is checked as product, whatever it is called.
        pripady = {
            'internal/prenos/zkousky_test.hpp': [],
            'internal/prenos/pomoc_test.cpp': [],
            'internal/prenos/zkousky.hpp': ['není dovolený směr'],
            'internal/prenos/testpeers.hpp': ['není dovolený směr'],
            'internal/prenos/a_test_b.hpp': ['není dovolený směr'],
        }
        for soubor, ocekavane in pripady.items():
            with self.subTest(soubor=soubor):
                chyby = smery.zkontroluj(self.strom({soubor: '#include "testy/x.hpp"\n'}))
                self.assertEqual([c for c in chyby if ocekavane and ocekavane[0] in c], chyby)
                self.assertEqual(len(chyby), len(ocekavane), chyby)
        # A library of test sources may link the fixtures; one with a product source may not.
        prijemce = 'internal/prikazy/prijemce/CMakeLists.txt'
        for zdroj, ocekavane in (('c_test.cpp', 0), ('c_zkouska.cpp', 1)):
            with self.subTest(zdroj=zdroj):
                cmake = CMAKE[prijemce] + f'add_library(prijemce_pomoc {zdroj})\n' \
                    'target_link_libraries(prijemce_pomoc PUBLIC testy)\n'
                chyby = smery.zkontroluj(self.strom({**CMAKE, prijemce: cmake}))
                self.assertEqual(len(chyby), ocekavane, chyby)

    def test_mapa_proti_stromu(self):
        # What the map says by name holds against the tree: a package's names are in its folder, a
        # record called process-wide is still a static there, a quoted CMake setting is set so.
        mapa = BLOK + """
## Packages

| package | what |
|---|---|
| `prenos`, `zaklad` | Messages (`Zabal…`, `zaklad::Log`, `kanal()`, `zpravy.hpp`, `prenos/a.cpp`, `x y`). |

## Conventions

- Test programs compile in batches of 16 (`UNITY_BUILD_BATCH_SIZE 16`).
- **Process-wide records.** Only for what a process has once. Today they are:
  - the logs (`chyby()`), the channel state (`kanal.cpp`), the settings (`nastaveni`);
  - the window (`OknoAplikace`).

  A new one needs a line here.
"""
        soubory = {
            **CMAKE,
            'CMakeLists.txt': 'set_target_properties(t PROPERTIES UNITY_BUILD ON\n  UNITY_BUILD_BATCH_SIZE 16)\n',
            'internal/prenos/a.cpp': 'int ZabalKanal();\nint kanal() {\n  static std::atomic<int> n{0};\n  return n;\n}\n',
            'internal/prenos/zpravy.hpp': '\n',
            'internal/prenos/kanal.cpp': 'namespace {\nstatic std::map<int, std::string> stav;\n}\n',
            'internal/zaklad/a.hpp': 'struct Log {};\nLog& chyby() {\n  static Log l(2);\n  return l;\n}\n',
            'internal/zaklad/nastaveni.cpp': 'Nastaveni& nastaveni() {\n  static Nastaveni n;\n  return n;\n}\n',
        }
        self.assertEqual(smery.zkontroluj(self.strom(soubory, mapa)), [])
        pripady = [
            # a name the package no longer has
            ({}, ('`kanal()`', '`obsahuje()`'), ['docs/architecture.md:21: `obsahuje()` v balíku prenos, zaklad není']),
            # a name another package has is no name of this row
            ({'internal/testy/b.hpp': 'int obsahuje();\n'}, ('`kanal()`', '`obsahuje`'),
             ['docs/architecture.md:21: `obsahuje` v balíku prenos, zaklad není']),
            # a record that became one per owner
            ({'internal/zaklad/a.hpp': 'struct Log {};\nLog& chyby(Log& l) {\n  return l;\n}\n'}, (), [
                'docs/architecture.md:27: `chyby()` nedrží záznam na celý proces (statickou proměnnou)']),
            ({'internal/prenos/kanal.cpp': 'static int kanal(int a);\nconst int k = 1;\n  static const int j{2};\n'}, (), [
                'docs/architecture.md:27: `kanal.cpp` nedrží záznam na celý proces (statickou proměnnou)']),
            # a setting quoted with a value the build no longer has
            ({'CMakeLists.txt': 'set_target_properties(t PROPERTIES UNITY_BUILD_BATCH_SIZE 8)\n'}, (), [
                'docs/architecture.md:25: `UNITY_BUILD_BATCH_SIZE 16` v CMake není']),
        ]
        for zmena, nahrada, ocekavane in pripady:
            with self.subTest(zmena=zmena, nahrada=nahrada):
                text = mapa.replace(*nahrada) if nahrada else mapa
                self.assertEqual(smery.zkontroluj(self.strom({**soubory, **zmena}, text)), ocekavane)

    def test_balik_bez_radku_selze(self):
        chyby = smery.zkontroluj(self.strom({'internal/novy/a.cpp': '\n'}))
        self.assertEqual(chyby, ['internal/novy/a.cpp: balík bez řádku v bloku smery'])


if __name__ == '__main__':
    unittest.main()
