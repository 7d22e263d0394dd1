// Injected at document start in every page of the window: the bridge to the
// local side, events, and the page behaviours of the plugins.
(() => {
  "use strict";
  if (window.velquin) return;
  const racine = "velquin://localhost/__ipc__/";

  function versTexte(e) {
    return typeof e === "string" ? e : (e && e.message) ? String(e.message) : String(e);
  }

  async function invoke(commande, args, options) {
    const entetes = new Headers((options && options.headers) || {});
    let corps;
    if (args instanceof ArrayBuffer) args = new Uint8Array(args);
    if (ArrayBuffer.isView(args)) {
      corps = args;
      entetes.set("Velquin-Charge", "brute");
      // Lets the local side read the body into a buffer of its final size.
      entetes.set("Velquin-Taille", String(corps.byteLength));
    } else {
      // Texts go as they are: WebKit encodes them once on the way.
      corps = JSON.stringify(args === undefined ? {} : args);
      entetes.set("Velquin-Charge", "json");
    }
    let reponse, texte;
    try {
      reponse = await fetch(racine + encodeURIComponent(commande), { method: "POST", body: corps, headers: entetes });
      texte = await reponse.text();
    } catch (e) {
      throw versTexte(e);
    }
    if (!reponse.ok) throw texte;
    return texte === "" ? null : JSON.parse(texte);
  }

  // Event listeners live in the page; the local side sends every event to
  // every window and this table picks the listeners. Each name keeps an
  // array that listen and unlisten replace, so an event goes to the
  // listeners present when it arrived without copying them.
  const ecouteurs = new Map();
  const parNom = new Map();
  let prochain = 1;
  function unlisten(nom, id) {
    if (id === undefined) id = nom;
    const e = ecouteurs.get(id);
    if (!e) return;
    ecouteurs.delete(id);
    const reste = parNom.get(e.nom).filter((x) => x !== e);
    if (reste.length) parNom.set(e.nom, reste);
    else parNom.delete(e.nom);
  }
  function listen(nom, rappel) {
    const id = prochain++;
    const e = { id, nom: String(nom), rappel };
    ecouteurs.set(id, e);
    parNom.set(e.nom, (parNom.get(e.nom) || []).concat([e]));
    return Promise.resolve(() => unlisten(nom, id));
  }
  async function once(nom, rappel) {
    let fin = null;
    fin = await listen(nom, (e) => { fin && fin(); rappel(e); });
    return fin;
  }
  function emit(nom, payload) {
    return invoke("plugin:event|emit", { event: String(nom), payload: payload === undefined ? null : payload });
  }
  // A batch is [[name, [payload, …]], …]: one event per payload, in order.
  function recevoir(lot) {
    for (const [nom, charges] of lot) {
      for (const payload of charges) {
        const liste = parNom.get(nom);
        if (liste === undefined) continue;
        for (const e of liste) {
          try { e.rappel({ event: nom, id: e.id, payload }); } catch (err) { console.error(err); }
        }
      }
    }
  }
  Object.defineProperty(window, "__velquin_recevoir", { value: recevoir });

  const dialog = {
    message: (message, o = {}) => invoke("plugin:dialog|message", { message: String(message), ...o }),
    ask: (message, o = {}) => invoke("plugin:dialog|ask", { message: String(message), ...o }),
    confirm: (message, o = {}) => invoke("plugin:dialog|confirm", { message: String(message), ...o }),
    open: (o = {}) => invoke("plugin:dialog|open", o),
    save: (o = {}) => invoke("plugin:dialog|save", o),
  };
  const opener = {
    openUrl: (url) => invoke("plugin:opener|open_url", { url: String(url) }),
    openPath: (path) => invoke("plugin:opener|open_path", { path: String(path) }),
    revealItemInDir: (path) => invoke("plugin:opener|reveal_item_in_dir", { path: String(path) }),
  };
  const notification = {
    isPermissionGranted: () => invoke("plugin:notification|is_permission_granted"),
    requestPermission: () => invoke("plugin:notification|request_permission"),
    sendNotification: (o) => invoke("plugin:notification|notify", typeof o === "string" ? { title: o } : o),
  };
  const updater = {
    check: () => invoke("plugin:updater|check"),
    download: () => invoke("plugin:updater|download"),
    install: () => invoke("plugin:updater|install"),
    downloadAndInstall: () => invoke("plugin:updater|download_and_install"),
  };
  const process = { relaunch: () => invoke("plugin:process|restart") };
  const app = {
    getName: () => invoke("plugin:app|name"),
    getVersion: () => invoke("plugin:app|version"),
    getIdentifier: () => invoke("plugin:app|identifier"),
  };
  const fichierLocal = (chemin) =>
    "asset://localhost" + String(chemin).split("/").map(encodeURIComponent).join("/");

  Object.defineProperty(window, "velquin", {
    value: Object.freeze({
      invoke,
      event: Object.freeze({ listen, unlisten, once, emit }),
      dialog: Object.freeze(dialog),
      opener: Object.freeze(opener),
      notification: Object.freeze(notification),
      updater: Object.freeze(updater),
      process: Object.freeze(process),
      app: Object.freeze(app),
      fichierLocal,
    }),
  });

  // The standard Notification object: its permission comes from the plugin
  // (granted to the embedded content); showing stays WebKit's.
  if (window.Notification) {
    const demande = (rappel) => notification.requestPermission().then((p) => {
      if (typeof rappel === "function") rappel(p);
      return p;
    }, () => "denied");
    Object.defineProperty(window.Notification, "requestPermission", { value: demande, configurable: true });
  }

  // alert shows a native box without waiting; confirm answers a Promise
  // that resolves to true only for OK.
  window.alert = (message) => { dialog.message(message === undefined ? "" : String(message)).catch(() => {}); };
  window.confirm = (message) => dialog.confirm(message === undefined ? "" : String(message)).catch(() => false);

  // Links: main button, no Command or Option, not handled by the page,
  // target "_blank" or Ctrl/Shift, scheme http:, https:, mailto: or tel:
  // open in their default application.
  window.addEventListener("click", (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const lien = e.target instanceof Element ? e.target.closest("a") : null;
    if (!lien || !lien.href) return;
    if (!(lien.target === "_blank" || e.ctrlKey || e.shiftKey)) return;
    let url;
    try { url = new URL(lien.href, location.href); } catch { return; }
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    e.preventDefault();
    opener.openUrl(url.href).catch((err) => console.error(err));
  });
})();
