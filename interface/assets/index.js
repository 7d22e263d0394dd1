// Entry module: shows the program's version once the bridge answers.
const etat = document.getElementById("etat");
window.velquin.invoke("plugin:app|version")
  .then((v) => { etat.textContent = `Version ${v}`; document.body.dataset.pret = "1"; })
  .catch((e) => { etat.textContent = String(e); });
