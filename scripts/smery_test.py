#!/usr/bin/python3
"""The direction check on a small tree of its own: it must fail on a forbidden include."""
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


class Smery(unittest.TestCase):
    def strom(self, soubory):
        koren = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, koren)
        soubory = {'docs/architecture.md': BLOK, **soubory}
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

    def test_balik_bez_radku_selze(self):
        chyby = smery.zkontroluj(self.strom({'internal/novy/a.cpp': '\n'}))
        self.assertEqual(chyby, ['internal/novy/a.cpp: balík bez řádku v bloku smery'])


if __name__ == '__main__':
    unittest.main()
