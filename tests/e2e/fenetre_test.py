"""End to end: the real program under Xvfb, driven through WebKitWebDriver.
   python3 fenetre_test.py <path to build/velquin>"""

import base64
import http.server
import json
import subprocess
import tempfile
import os
import sys
import threading
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webdriver import attendre, ouvrir_session  # noqa: E402

PROGRAMME = None
SOURCE_GLISSER = None
VERSION = None

APPELER = """
window.velquin.invoke(arguments[0], arguments[1], arguments[2])
  .then(v => done({ok: v}), e => done({err: e, type: typeof e}));
"""

APPELER_BRUT = """
const octets = new Uint8Array(arguments[1]);
window.velquin.invoke(arguments[0], octets, {headers: arguments[2]})
  .then(v => done({ok: v}), e => done({err: e, type: typeof e}));
"""

# A raw body of `mio` MiB made in the page (byte i is (i * 7 + i >> 12) & 255),
# sent twice at once: to an unknown session, then to session arguments[1].
GROS_CORPS_BRUT = """
const mio = arguments[0], id = arguments[1];
const octets = new Uint8Array(mio * 1024 * 1024);
for (let i = 0; i < octets.length; i++) octets[i] = (i * 7 + (i >>> 12)) & 255;
const appel = e => window.velquin.invoke('sauvegarde_ajouter', octets, {headers: e})
  .then(v => ({ok: v}), e => ({err: e}));
Promise.all([appel({id: 'inconnue', nom: 'x'}), appel({id, nom: 'gros.bin', compresser: '1'})]).then(done);
"""

# Two tiny bodies, each announced by its Velquin-Taille as arguments[0] bytes.
ANNONCE = """
const taille = String(arguments[0]);
const appel = (nom, corps, entetes) =>
  fetch('velquin://localhost/__ipc__/' + nom, {method: 'POST', body: corps, headers: entetes})
    .then(async r => [r.status, await r.text()]);
Promise.all([
  appel('journal_erreur', '{"texte":"annonce"}', {'Velquin-Charge': 'json', 'Velquin-Taille': taille}),
  appel('ecrire_upload', new Uint8Array([1, 2]),
        {'Velquin-Charge': 'brute', 'Velquin-Taille': taille, marque: 'plm', nom: 'annonce.png'}),
]).then(done, e => done(String(e)));
"""


def memoire_kio(pid, champ):
    """A field of /proc/<pid>/status in KiB (VmRSS, VmHWM)."""
    with open("/proc/%d/status" % pid) as f:
        for ligne in f:
            if ligne.startswith(champ + ":"):
                return int(ligne.split()[1])
    return 0


def pid_programme(session):
    """The program's process: the driver's child running it."""
    for p in session.processus:
        r = subprocess.run(["ps", "-o", "pid=", "--ppid", str(p.pid)], capture_output=True, text=True)
        for e in (int(x) for x in r.stdout.split()):
            try:
                if os.path.realpath("/proc/%d/exe" % e) == os.path.realpath(PROGRAMME):
                    return e
            except OSError:
                pass
    return None


# Two opens on one path at once (a double click), then a large entry of
# incompressible bytes (arguments[1] MiB, made in the page) and, while it is
# written, four claude_statut at once, then a dozen backup commands queued
# behind the entry and four more statuses. Each status is timed, and marked
# with whether the entry had answered by then.
SAUVEGARDES_EN_PARALLELE = """
const v = window.velquin, chemin = arguments[0], mio = arguments[1];
const essai = p => p.then(x => ({ok: x}), e => ({err: e}));
(async () => {
  const ouverts = await Promise.all([0, 1].map(() =>
    essai(v.invoke('sauvegarde_ouvrir', {slug: 'acme', nom: 'x.zip', chemin}))));
  const id = (ouverts.find(o => 'ok' in o) || {}).ok;
  const octets = new Uint8Array(mio * 1024 * 1024);
  let x = 12345;
  for (let i = 0; i < octets.length; i++) { x = (x * 1103515245 + 12345) >>> 0; octets[i] = x >>> 24; }
  let entreeFinie = false;
  const debut = performance.now();
  const entree = essai(v.invoke('sauvegarde_ajouter', octets, {headers: {id, nom: 'gros.bin'}}))
    .then(r => { entreeFinie = true; return {...r, ms: performance.now() - debut}; });
  const statuts = async () => Promise.all([0, 1, 2, 3].map(async () => {
    const t = performance.now();
    const r = await essai(v.invoke('claude_statut'));
    return {ok: 'ok' in r, ms: performance.now() - t, pendant: !entreeFinie};
  }));
  await new Promise(r => setTimeout(r, 300));
  const pendant = await statuts();
  const file = [];
  for (let i = 0; i < 12; i++)
    file.push(essai(v.invoke('sauvegarde_texte', {id, nom: 't' + i + '.txt', contenu: 'x'})));
  const derriere = await statuts();
  done({ouverts, entree: await entree, pendant, derriere, file: await Promise.all(file),
        ferme: await essai(v.invoke('sauvegarde_fermer', {id}))});
})().catch(e => done({echec: String(e)}));
"""

LIRE = """
fetch(arguments[0]).then(async r => done({statut: r.status, texte: await r.text(),
                                          type: r.headers.get('Content-Type')}),
                         e => done({echec: String(e)}));
"""


class PageDistante(http.server.BaseHTTPRequestHandler):
    """A remote page, and the update server (manifest and package)."""
    routes = {}

    def do_GET(self):
        corps, type_ = self.routes.get(self.path, (b"<!doctype html><title>Distante</title><p>ailleurs</p>",
                                                   "text/html"))
        self.send_response(200)
        self.send_header("Content-Type", type_)
        self.send_header("Content-Length", str(len(corps)))
        self.end_headers()
        self.wfile.write(corps)

    def log_message(self, *args):
        pass


class Fenetre(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.serveur = http.server.ThreadingHTTPServer(("127.0.0.1", 0), PageDistante)
        threading.Thread(target=cls.serveur.serve_forever, daemon=True).start()
        cls.adresse = "http://127.0.0.1:%d" % cls.serveur.server_address[1]
        try:
            cls.s = ouvrir_session(PROGRAMME, {"VELQUIN_MAJ_POINT": cls.adresse + "/latest.json", "VELQUIN_MAJ_HTTP_LOCAL": "1"})
        except BaseException:
            cls.serveur.shutdown()
            cls.serveur.server_close()
            raise
        cls.base = os.path.join(cls.s.home, "Documents", "Pelmora")
        os.makedirs(cls.base)

    @classmethod
    def tearDownClass(cls):
        cls.s.fermer()
        cls.serveur.shutdown()
        cls.serveur.server_close()

    def appeler(self, commande, args=None, options=None):
        return self.s.script_async(APPELER, commande, {} if args is None else args, options or {})

    def appeler_brut(self, commande, octets, entetes):
        return self.s.script_async(APPELER_BRUT, commande, list(octets), entetes)

    def lire(self, url):
        return self.s.script_async(LIRE, url)

    def test_page_d_entree_et_fenetre(self):
        self.assertEqual(self.s.titre(), "Velquin")
        self.assertEqual(self.s.url(), "velquin://localhost/")
        self.assertEqual(self.s.script("return document.getElementById('etat').textContent"), "Version " + VERSION)
        taille = self.appeler("plugin:window|inner_size")["ok"]
        self.assertEqual((taille["width"], taille["height"]), (1320, 860))
        self.assertEqual(self.appeler("plugin:window|title"), {"ok": "Velquin"})

    def test_fichiers_deposes_sur_la_fenetre(self):
        fichiers = [os.path.join(self.s.home, n) for n in ("photo 1.png", "légende.txt")]
        for f in fichiers:
            with open(f, "w") as sortie:
                sortie.write("x")
        self.s.script("""
            window.__depot = [];
            for (const n of ['velquin://drag-enter', 'velquin://drag-over', 'velquin://drag-drop',
                             'velquin://drag-leave'])
              window.velquin.event.listen(n, e => window.__depot.push([e.event, e.payload]));
        """)
        env = dict(os.environ, DISPLAY=self.s.affichage, HOME=self.s.home, NO_AT_BRIDGE="1")
        # Away from the centre, where the boxes of other cases may stay open.
        subprocess.run([SOURCE_GLISSER, "200", "200"] + fichiers, env=env, timeout=60, check=True)
        recus = attendre(lambda: self.s.script("return window.__depot"), 20,
                         lambda r: any(n == "velquin://drag-drop" for n, _ in r))
        noms = [n for n, _ in recus]
        self.assertEqual(noms[0], "velquin://drag-enter", noms)
        self.assertIn("velquin://drag-over", noms)
        self.assertEqual(noms[-1], "velquin://drag-drop", noms)
        self.assertNotIn("velquin://drag-leave", noms)
        self.assertEqual(recus[0][1]["paths"], fichiers)
        self.assertEqual(recus[-1][1]["paths"], fichiers)
        self.assertEqual(set(recus[-1][1]["position"]), {"x", "y"})

    def test_glisser_deposer_dans_la_page(self):
        # A drag that starts in the page stays the page's own HTML5 drag.
        self.s.script("""
            window.__page = [];
            const z = document.createElement('div');
            z.id = 'zone-glisser';
            z.style.cssText = 'position:fixed;left:0;top:500px;width:600px;height:120px;display:flex';
            z.innerHTML = '<div id="source-glisser" draggable="true" style="width:150px;background:#aaa">x</div>'
                        + '<div id="cible-glisser" style="flex:1;background:#555"></div>';
            document.body.appendChild(z);
            document.getElementById('source-glisser').addEventListener('dragstart',
              e => e.dataTransfer.setData('text/plain', 'carte'));
            const c = document.getElementById('cible-glisser');
            c.addEventListener('dragover', e => e.preventDefault());
            c.addEventListener('drop', e => { e.preventDefault(); window.__page.push(e.dataTransfer.getData('text/plain')); });
        """)
        env = dict(os.environ, DISPLAY=self.s.affichage)
        try:
            subprocess.run([SOURCE_GLISSER, "souris", "70", "560", "450", "560"], env=env, timeout=60, check=True)
            attendre(lambda: self.s.script("return window.__page.length"), 10)
            self.assertEqual(self.s.script("return window.__page"), ["carte"])
        finally:
            self.s.script("document.getElementById('zone-glisser').remove()")

    def test_taille_minimale(self):
        try:
            r = self.s.rect_fenetre(width=600, height=400)
            self.assertGreaterEqual(r["width"], 1040)
            self.assertGreaterEqual(r["height"], 680)
            taille = self.appeler("plugin:window|inner_size")["ok"]
            self.assertGreaterEqual((taille["width"], taille["height"]), (1040, 680))
        finally:
            self.s.rect_fenetre(width=1320, height=860)

    def test_commande_sync(self):
        r = self.appeler("maintenant")
        self.assertIn("ok", r)
        self.assertLessEqual(abs(r["ok"] - time.time()), 5)
        # A command without arguments takes any payload.
        self.assertIn("ok", self.appeler("maintenant", {"n'importe": [1, 2]}))

    def test_erreurs_du_pont(self):
        cas = [
            ("lire_fichier", {}, "invalid args `chemin` for command `lire_fichier`: "
                                 "command lire_fichier missing required key chemin"),
            ("lire_fichier", {"chemin": None}, "invalid args `chemin` for command `lire_fichier`: "
                                               "invalid type: null, expected a string"),
            ("x", {}, "Command x not found"),
            ("Maintenant", {}, "Command Maintenant not found"),
        ]
        for commande, args, attendu in cas:
            with self.subTest(commande=commande, args=args):
                self.assertEqual(self.appeler(commande, args), {"err": attendu, "type": "string"})
        # The bridge goes on serving after failures.
        self.assertIn("ok", self.appeler("maintenant"))

    def test_mail_envoyer_sans_boite(self):
        envoi = {"a": ["a@exemple.test"], "cc": [], "objet": "", "texte": "", "pieces": []}
        self.assertEqual(self.appeler("mail_envoyer", {"entreprise": "sans-boite", "envoi": envoi}),
                         {"err": "Aucune boîte mail branchée.", "type": "string"})
        del envoi["pieces"]
        self.assertEqual(self.appeler("mail_envoyer", {"entreprise": "sans-boite", "envoi": envoi}),
                         {"err": "invalid args `envoi` for command `mail_envoyer`: missing field `pieces`",
                          "type": "string"})

    def test_ecrire_puis_lire_un_fichier(self):
        chemin = os.path.join(self.s.home, "Documents", "export é.bin")
        octets = bytes(range(256)) * 3
        b64 = base64.b64encode(octets).decode()
        self.assertEqual(self.appeler("ecrire_fichier", {"chemin": chemin, "base64": b64}), {"ok": None})
        with open(chemin, "rb") as f:
            self.assertEqual(f.read(), octets)
        self.assertEqual(self.appeler("lire_fichier", {"chemin": chemin}), {"ok": b64})

    def test_gros_corps_dans_l_ordre_des_appels(self):
        # A large JSON body is parsed off the window's thread; the calls made
        # after it still run after it, and its bytes arrive whole.
        chemin = os.path.join(self.s.home, "Documents", "gros.bin")
        octets = os.urandom(3 * 1024 * 1024)
        b64 = base64.b64encode(octets).decode()
        r = self.s.script_async("""
const chemin = arguments[0], b64 = arguments[1];
const v = window.velquin;
Promise.all([v.invoke('ecrire_fichier', {chemin, base64: b64}),
             v.invoke('lire_fichier', {chemin}),
             v.invoke('ecrire_fichier', {chemin, base64: 'eA=='})])
  .then(r => done({ok: [r[0], r[1] === b64, r[2]]}), e => done({err: String(e)}));
""", chemin, b64)
        self.assertEqual(r, {"ok": [None, True, None]})
        with open(chemin, "rb") as f:
            self.assertEqual(f.read(), b"x")

    def test_fichiers_de_l_interface(self):
        cas = [
            ("/", "text/html", "<title>Velquin</title>"),
            ("/index.html", "text/html", "<title>Velquin</title>"),
            ("/assets/inconnu-1234abcd.js", "text/html", "<title>Velquin</title>"),
            ("/une/route/de/l/interface/", "text/html", "<title>Velquin</title>"),
            ("/assets/index.css", "text/css", "#08090B"),
            ("/assets/index%2Ecss", "text/css", "#08090B"),
            ("/assets/index.js", "text/javascript", "window.velquin.invoke"),
        ]
        for chemin, type_, contenu in cas:
            with self.subTest(chemin=chemin):
                r = self.lire("velquin://localhost" + chemin)
                self.assertEqual(r["statut"], 200)
                self.assertTrue(r["type"].startswith(type_), r["type"])
                self.assertIn(contenu, r["texte"])

    def test_schema_des_fichiers_locaux(self):
        dedans = os.path.join(self.base, "marques", "plm", "sorties")
        os.makedirs(dedans, exist_ok=True)
        with open(os.path.join(dedans, "légende.txt"), "w") as f:
            f.write("bonjour")
        dehors = os.path.join(self.s.home, "secret.txt")
        with open(dehors, "w") as f:
            f.write("secret")
        lien = os.path.join(dedans, "lien.txt")
        if not os.path.islink(lien):
            os.symlink(dehors, lien)

        def url(chemin):
            return self.s.script("return window.velquin.fichierLocal(arguments[0])", chemin)

        r = self.lire(url(os.path.join(dedans, "légende.txt")))
        self.assertEqual((r["statut"], r["texte"]), (200, "bonjour"))
        # Byte ranges, as the media player asks for them.
        r = self.s.script_async("""
            fetch(arguments[0], {headers: {Range: 'bytes=2-4'}})
              .then(async r => done([r.status, await r.text()]), e => done(String(e)));
        """, url(os.path.join(dedans, "légende.txt")))
        self.assertEqual(r, [206, "njo"])
        for refuse in [dehors, lien, os.path.join(dedans, "..", "..", "..", "..", "..", "secret.txt"), "/etc/passwd"]:
            with self.subTest(chemin=refuse):
                r = self.lire(url(refuse))
                self.assertEqual(r.get("statut"), 403, r)
                self.assertNotIn("secret", r.get("texte", ""))
        # A FIFO in the folder is refused at once; the window is not held.
        tube = os.path.join(dedans, "tube.png")
        if not os.path.exists(tube):
            os.mkfifo(tube)
        r = self.lire(url(tube))
        self.assertEqual((r.get("statut"), r.get("texte")), (404, "Ce chemin ne désigne pas un fichier ordinaire."))
        self.assertEqual(self.appeler("lire_fichier", {"chemin": tube}),
                         {"err": "Ce chemin ne désigne pas un fichier ordinaire.", "type": "string"})
        self.assertIn("ok", self.appeler("maintenant"))

    def test_dossiers_qui_bouclent_et_grande_legende(self):
        """Links back up a walk's path are not walked again, and a caption
        file above 1 MiB gives way to the next one: small, quick answers."""
        sorties = os.path.join(self.base, "marques", "boucles", "sorties")
        post = os.path.join(sorties, "post")
        os.makedirs(os.path.join(post, "sous"))
        for f in ("a.png", os.path.join("sous", "b.png")):
            open(os.path.join(post, f), "w").close()
        for i in range(300):
            os.symlink(".", os.path.join(post, "lien-%d" % i))
        for i in range(32):
            os.symlink(".", os.path.join(sorties, "lien-%d" % i))
        os.symlink(os.path.join("..", ".."), os.path.join(post, "sous", "boucle"))
        with open(os.path.join(post, "Description.txt"), "w") as f:
            f.truncate(64 << 20)
        with open(os.path.join(post, "Légende.txt"), "w", encoding="utf-8") as f:
            f.write("la suivante")
        images = [os.path.join(post, "a.png"), os.path.join(post, "sous", "b.png")]

        debut = time.monotonic()
        r = self.appeler("livraisons", {"marque": "boucles"})
        self.assertIn("ok", r, str(r)[:200])
        self.assertLess(len(json.dumps(r["ok"])), 64 << 10)
        (livraison,) = [l for l in r["ok"] if l["nom"] == "post"]
        self.assertEqual(livraison["images"], images)
        self.assertEqual(livraison["legende"], "la suivante")
        self.assertEqual(self.appeler("images_recentes", {"marque": "boucles", "depuis": 0}), {"ok": images})
        self.assertLess(time.monotonic() - debut, 10)

    def test_urls_lues_comme_le_navigateur(self):
        """The URL matcher's reading (the shared table its unit test checks)
        is the page's own new URL() reading."""
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plateforme",
                               "urls_navigateur.json"), encoding="utf-8") as f:
            cas = json.load(f)
        lus = self.s.script("""
            return arguments[0].map(t => {
              try { const u = new URL(t); return [u.hostname, u.port, u.pathname]; }
              catch (e) { return null; }
            });
        """, [c["url"] for c in cas])
        for c, lu in zip(cas, lus):
            with self.subTest(url=c["url"]):
                if c.get("refus"):
                    self.assertIsNone(lu)
                else:
                    port = "" if c["port"] is None else str(c["port"])
                    self.assertEqual(lu, [c["hote"] or "", port, c["chemin"]])

    def test_permissions_des_greffons(self):
        self.assertEqual(self.appeler("plugin:process|exit")["err"],
                         "plugin:process|exit not allowed on window main")
        self.assertIn("err", self.appeler("plugin:menu|new"))
        self.assertEqual(self.appeler("plugin:opener|open_url", {"url": "ftp://exemple.fr/x"})["err"],
                         "Adresse non autorisée : ftp://exemple.fr/x")
        dehors = os.path.join(self.s.home, "ailleurs.txt")
        with open(dehors, "w") as f:
            f.write("x")
        self.assertEqual(self.appeler("plugin:opener|open_path", {"path": dehors})["err"],
                         "Chemin non autorisé : " + dehors)
        self.assertEqual(self.appeler("plugin:app|version"), {"ok": VERSION})
        self.assertEqual(self.appeler("plugin:app|identifier"), {"ok": "fr.pelmora.app"})
        # A mistyped option is answered as an error; the program goes on.
        for option in ["directory", "multiple"]:
            with self.subTest(option=option):
                r = self.appeler("plugin:dialog|open", {option: "oui"})
                self.assertEqual(r.get("type"), "string", r)
        self.assertIn("ok", self.appeler("maintenant"))

    def test_evenements_de_la_page(self):
        r = self.s.script_async("""
            const recus = [];
            window.velquin.event.listen('essai', e => {
              recus.push(e.payload);
              if (recus.length === 3) { fin(); done(recus); }
            }).then(async f => {
              window.fin = f;
              for (const n of [1, 2, 3]) await window.velquin.event.emit('essai', {n});
            });
        """.replace("fin()", "window.fin()"))
        self.assertEqual(r, [{"n": 1}, {"n": 2}, {"n": 3}])

    def test_boites_de_la_page(self):
        r = self.s.script("""
            window.__reponses = [];
            const a = window.alert('Bonjour');
            const c = window.confirm('Sûr ?');
            c.then(v => window.__reponses.push(v));
            return [a === undefined, c instanceof Promise];
        """)
        self.assertEqual(r, [True, True])
        # The boxes sit over the window's centre: OK with Return, then a
        # second confirm closed with Escape, then the alert.
        env = dict(os.environ, DISPLAY=self.s.affichage)

        def touche(nom):
            subprocess.run([SOURCE_GLISSER, "touche", "660", "430", nom], env=env, timeout=30, check=True)

        def reponses(n):
            return attendre(lambda: self.s.script("return window.__reponses"), 20, lambda r: len(r) >= n)

        touche("Return")
        self.assertEqual(reponses(1), [True])
        self.s.script("window.confirm('Encore ?').then(v => window.__reponses.push(v))")
        time.sleep(0.5)
        touche("Escape")
        self.assertEqual(reponses(2), [True, False])
        touche("Return")

    def test_notifications(self):
        r = self.s.script_async("""
            Notification.requestPermission().then(p => {
              const n = new Notification('Velquin', {body: 'Essai'});
              done([Notification.permission, p, n instanceof Notification]);
            }, e => done(String(e)));
        """)
        self.assertEqual(r, ["granted", "granted", True])
        self.assertEqual(self.appeler("plugin:notification|is_permission_granted"), {"ok": True})
        self.assertEqual(self.appeler("plugin:notification|notify", {"title": "Velquin", "body": "x"}), {"ok": None})

    def test_commandes_async_et_corps_brut(self):
        ouvert = self.appeler("sauvegarde_ouvrir", {"slug": "acme", "nom": "essai.zip"})
        self.assertIn("ok", ouvert, ouvert)
        ident = ouvert["ok"]
        contenu = bytes(range(256)) * 40
        r = self.appeler_brut("sauvegarde_ajouter", contenu,
                              {"id": ident, "nom": "pi%C3%A8ces/donn%C3%A9es.bin", "compresser": "true"})
        self.assertIn("ok", r, r)
        # A body of many pieces, beside one refused before it is read.
        gros = self.s.script_async(GROS_CORPS_BRUT, 24, ident)
        self.assertEqual(gros, [{"err": "Sauvegarde introuvable"}, {"ok": "gros.bin"}])
        # Raw-body rules through the page: JSON payload, missing header.
        self.assertEqual(self.appeler("sauvegarde_ajouter", {"id": ident}, {"headers": {"id": ident, "nom": "x"}}),
                         {"err": "Fichier vide", "type": "string"})
        self.assertEqual(self.appeler_brut("sauvegarde_ajouter", b"x", {"id": ident}),
                         {"err": "nom manquant", "type": "string"})
        # Record keys in their field order, as the page's JSON.parse sees them.
        texte = self.s.script_async("window.velquin.invoke('sauvegarde_fermer', {id: arguments[0]})"
                                    ".then(v => done(JSON.stringify(v)), e => done(String(e)));", ident)
        ferme = json.loads(texte)
        self.assertEqual(list(ferme), ["chemin", "nom", "taille"], texte)
        with zipfile.ZipFile(ferme["chemin"]) as z:
            self.assertEqual(z.read("pièces/données.bin"), contenu)
            attendu = bytes(((i * 7 + (i >> 12)) & 255) for i in range(24 << 20))
            self.assertEqual(z.read("gros.bin"), attendu)

        # A sync raw-body command, with its headers.
        self.assertEqual(self.appeler("preparer_marque", {"marque": "plm", "nom": "PLM", "description": "x"}),
                         {"ok": None})
        r = self.appeler_brut("ecrire_upload", b"\x89PNG-octets", {"marque": "plm", "nom": "photo.png"})
        self.assertIn("ok", r, r)
        with open(r["ok"], "rb") as f:
            self.assertEqual(f.read(), b"\x89PNG-octets")

    def test_taille_annoncee_sans_reserve(self):
        # A size the page announces is only a hint: tiny bodies announced as
        # 1 GiB are answered as usual and the window's process never holds
        # anything near that much.
        pid = pid_programme(self.s)
        self.assertIsNotNone(pid)
        self.assertEqual(self.appeler("preparer_marque", {"marque": "plm", "nom": "PLM", "description": "x"}),
                         {"ok": None})
        with open("/proc/%d/clear_refs" % pid, "w") as f:
            f.write("5")  # the peak starts again from the present level
        avant = memoire_kio(pid, "VmRSS")
        r = self.s.script_async(ANNONCE, 1 << 30)
        self.assertEqual(r[0], [200, "null"], r)
        self.assertEqual(r[1][0], 200, r)
        with open(json.loads(r[1][1]), "rb") as f:
            self.assertEqual(f.read(), b"\x01\x02")
        self.assertLess(memoire_kio(pid, "VmHWM") - avant, 256 * 1024)

    def test_sauvegardes_en_parallele(self):
        chemin = os.path.join(self.s.home, "double.zip")
        r = self.s.script_async(SAUVEGARDES_EN_PARALLELE, chemin, 128)
        self.assertNotIn("echec", r, r)
        # One of the two opens is refused; the other's archive is whole.
        self.assertEqual(sorted(list(o) for o in r["ouverts"]), [["err"], ["ok"]], r["ouverts"])
        self.assertIn({"err": "Une sauvegarde vers ce fichier est déjà en cours"}, r["ouverts"])
        self.assertEqual(r["entree"]["ok"], "gros.bin", r["entree"])
        self.assertEqual(r["file"], [{"ok": "t%d.txt" % i} for i in range(12)])
        self.assertEqual(r["ferme"]["ok"]["chemin"], chemin, r["ferme"])
        with zipfile.ZipFile(chemin) as z:
            self.assertIsNone(z.testzip())
            self.assertEqual(len(z.namelist()), 13)
        # Every status answered. (Their wait through the window is the
        # transport's: a sync call sent during a large raw body waits as long.)
        print("claude_statut during a 128 MiB entry (%.0f ms): %s ms" %
              (r["entree"]["ms"], [round(s["ms"]) for s in r["pendant"] + r["derriere"]]), file=sys.stderr)
        self.assertTrue(all(s["ok"] for s in r["pendant"] + r["derriere"]), r)

    def test_evenements_du_cote_local(self):
        bin_ = os.path.join(self.s.home, ".local", "bin")
        os.makedirs(bin_, exist_ok=True)
        moteur = os.path.join(bin_, "claude")
        with open(moteur, "w") as f:
            f.write("#!/bin/bash\nfor i in $(seq 1 200); do echo \"{\\\"n\\\":$i}\"; done\n"
                    "echo 'erreur de test' >&2\nexit 3\n")
        os.chmod(moteur, 0o755)
        self.assertEqual(self.appeler("preparer_marque", {"marque": "plm", "nom": "PLM", "description": "x"}),
                         {"ok": None})
        r = self.s.script_async("""
            const v = window.velquin, evts = [], errs = [];
            let run = null, fin = null;
            // The error stream has its own reader: its line may come after the end.
            const voir = () => { if (run && fin && errs.length) done({run, evts, errs, fin}); };
            (async () => {
              await v.event.listen('claude-evt', e => evts.push(e.payload));
              await v.event.listen('claude-err', e => { errs.push(e.payload); voir(); });
              await v.event.listen('claude-fin', e => { fin = e.payload; voir(); });
              run = await v.invoke('lancer', {marque: 'plm', message: 'Bonjour'});
              voir();
            })().catch(e => done({echec: String(e)}));
        """)
        self.assertNotIn("echec", r, r)
        self.assertEqual(r["fin"], {"run": r["run"], "ligne": "3"})
        self.assertEqual([e["ligne"] for e in r["evts"] if e["run"] == r["run"]],
                         ['{"n":%d}' % i for i in range(1, 201)])
        self.assertIn({"run": r["run"], "ligne": "erreur de test"}, r["errs"])

    def test_page_distante_refusee(self):
        cible = os.path.join(self.s.home, "distante.txt")
        try:
            self.s.aller(self.adresse + "/")
            self.assertEqual(self.s.titre(), "Distante")
            for commande, args in [("ecrire_fichier", {"chemin": cible, "base64": "eA=="}),
                                   ("plugin:app|version", {})]:
                with self.subTest(commande=commande):
                    r = self.s.script_async("""
                        fetch('velquin://localhost/__ipc__/' + encodeURIComponent(arguments[0]),
                              {method: 'POST', body: JSON.stringify(arguments[1]),
                               headers: {'Velquin-Charge': 'json'}})
                          .then(r => done({statut: r.status}), e => done({echec: String(e)}));
                    """, commande, args)
                    self.assertNotEqual(r.get("statut"), 200, r)
            self.assertFalse(os.path.exists(cible))
        finally:
            self.s.aller("velquin://localhost/")

    def test_cadre_distant_dans_la_page_refuse(self):
        cible = os.path.join(self.s.home, "cadre.txt")
        self.s.script_async("""
            const f = document.createElement('iframe');
            f.onload = () => done(true);
            f.src = arguments[0] + '/';
            document.body.appendChild(f);
        """, self.adresse)
        try:
            self.s.cadre(0)
            for mode in ["cors", "no-cors"]:
                with self.subTest(mode=mode):
                    r = self.s.script_async("""
                        fetch('velquin://localhost/__ipc__/ecrire_fichier',
                              {method: 'POST', mode: arguments[1], headers: {'Velquin-Charge': 'json'},
                               body: JSON.stringify({chemin: arguments[0], base64: 'eA=='})})
                          .then(r => done({statut: r.status, type: r.type}), e => done({echec: String(e)}));
                    """, cible, mode)
                    self.assertNotEqual(r.get("statut"), 200, r)
        finally:
            self.s.cadre(None)
            self.s.script("document.querySelectorAll('iframe').forEach(f => f.remove())")
        time.sleep(0.5)
        self.assertFalse(os.path.exists(cible))

    def test_clics_sur_les_liens(self):
        # Whether the page's link rule took the click (default prevented);
        # the test's own listener then stops any navigation.
        r = self.s.script("""
            const cas = arguments[0], res = [];
            for (const [href, cible, mods] of cas) {
              const a = document.createElement('a');
              a.href = href;
              if (cible) a.target = cible;
              document.body.appendChild(a);
              let pris = null;
              const voir = e => { pris = e.defaultPrevented; e.preventDefault(); };
              window.addEventListener('click', voir);
              a.dispatchEvent(new MouseEvent('click', Object.assign({bubbles: true, cancelable: true, button: 0}, mods)));
              window.removeEventListener('click', voir);
              a.remove();
              res.push(pris);
            }
            return res;
        """, [
            ["tel:+33100000000", "_blank", {}],
            ["tel:+33100000000", None, {"ctrlKey": True}],
            ["tel:+33100000000", None, {"shiftKey": True}],
            ["tel:+33100000000", None, {}],
            ["tel:+33100000000", "_blank", {"metaKey": True}],
            ["tel:+33100000000", "_blank", {"altKey": True}],
            ["ftp://exemple.invalid/", "_blank", {}],
            ["velquin://localhost/autre", "_blank", {}],
        ])
        self.assertEqual(r, [True, True, True, False, False, False, False, False])

    def test_mise_a_jour_jamais_installee_sans_signature_valide(self):
        with open(PROGRAMME, "rb") as f:
            avant = f.read()
        paquet = b"pas le programme"
        # Well formed, signed by a key that is not the configured one.
        ligne = base64.b64encode(b"ED" + bytes(8 * [7]) + bytes(64 * [1])).decode()
        globale = base64.b64encode(bytes(64 * [2])).decode()
        signature = "untrusted comment: x\n%s\ntrusted comment: t\n%s\n" % (ligne, globale)

        def manifeste(version):
            return json.dumps({"version": version, "notes": "Nouveautés", "pub_date": "2026-01-01T00:00:00Z",
                               "url": self.adresse + "/paquet",
                               "signature": base64.b64encode(signature.encode()).decode()}).encode()

        PageDistante.routes["/paquet"] = (paquet, "application/octet-stream")
        plus_recente = "%d.0.0" % (int(VERSION.split(".")[0]) + 1)
        PageDistante.routes["/latest.json"] = (manifeste("0.0.1"), "application/json")
        self.assertEqual(self.appeler("plugin:updater|check"), {"ok": None})
        PageDistante.routes["/latest.json"] = (manifeste(plus_recente), "application/json")
        offre = self.appeler("plugin:updater|check")["ok"]
        self.assertEqual((offre["currentVersion"], offre["version"], offre["body"]), (VERSION, plus_recente, "Nouveautés"))
        r = self.appeler("plugin:updater|download_and_install")
        self.assertEqual(r, {"err": "La mise à jour est signée par une autre clé", "type": "string"})
        self.assertEqual(self.appeler("plugin:updater|install")["err"], "Aucune mise à jour téléchargée")
        with open(PROGRAMME, "rb") as f:
            self.assertEqual(f.read(), avant)


def programmes(groupe):
    """Pids of the program's processes in a process group."""
    r = subprocess.run(["ps", "-e", "-o", "pid=,pgid=,comm="], capture_output=True, text=True)
    return {int(p) for p, g, c in (l.split(None, 2) for l in r.stdout.splitlines())
            if int(g) == groupe and c.strip() == "velquin"}


class Relance(unittest.TestCase):
    def test_relance_du_programme(self):
        s = ouvrir_session(PROGRAMME, {})
        try:
            groupe = s.processus[-1].pid
            avant = programmes(groupe)
            self.assertEqual(len(avant), 1)
            s.script("setTimeout(() => window.velquin.process.relaunch().catch(() => {}), 300); return 1")
            apres = attendre(lambda: programmes(groupe), 30, lambda a: a and not (a & avant))
            self.assertTrue(apres and not (apres & avant), (avant, apres))
        finally:
            s.id = None  # the session went with the first process
            s.fermer()


class Demarrage(unittest.TestCase):
    def test_sans_affichage(self):
        with tempfile.TemporaryDirectory() as home:
            env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
            env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "donnees"), GDK_BACKEND="x11")
            r = subprocess.run([PROGRAMME], env=env, capture_output=True, timeout=60)
        self.assertEqual(r.returncode, 101)
        self.assertTrue(r.stderr.decode().startswith("Velquin n'a pas pu démarrer: "), r.stderr)


if __name__ == "__main__":
    PROGRAMME = os.path.abspath(sys.argv.pop(1))
    SOURCE_GLISSER = os.path.abspath(sys.argv.pop(1))
    VERSION = sys.argv.pop(1)
    unittest.main(verbosity=2)
